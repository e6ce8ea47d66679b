// The AUTACK that carries a group's signature elements, in the one layout
// the verifier reads: each field at a fixed distance from the segment
// before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where each field lies: the date counted from the terminator that ends
// the group's UNE, the key and the signature from their segment's tag.
inline constexpr std::uint64_t DECALAGE_DATE = 28;     // after the apostrophe ending UNE
inline constexpr std::uint64_t DECALAGE_CLE = 78;      // after the U of USR
inline constexpr std::uint64_t DECALAGE_SIGNATURE = 8; // after the U of USY
inline constexpr std::size_t TAILLE_DATE_AUTACK = 6;   // AAMMJJ
inline constexpr std::size_t TAILLE_HEURE_AUTACK = 4;  // hhmm

struct ValeursAutack {
    std::string date_heure;     // AAAAMMJJhhmm, as the signer prints it
    std::string cle_hexa;       // accreditation key text (USR segment)
    std::string signature_hexa; // signature text (USY segment)
};

// The AUTACK message, from UNH through UNT, to be placed right after the
// apostrophe that ends the group's UNE: UNH, USB with the date and time and
// the two parties, USH, USR with the key text, USY with the signature, UNT.
// The date has its 12 characters (the caller checks what it did not make);
// the other texts are placed unchanged.
std::string construire_autack(const ValeursAutack& valeurs, std::string_view emetteur = "EMETTEUR",
                              std::string_view destinataire = "DESTINATAIRE");
