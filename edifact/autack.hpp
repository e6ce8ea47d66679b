// The AUTACK that carries a group's signature elements, in the one layout
// the verifier reads: each field at a fixed distance from the segment
// before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "edifact/en_tete.hpp"
#include "edifact/segments.hpp"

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
// the two parties (as parties_de_l_echange() gives them), USH, USR with the
// key text, USY with the signature, UNT.
// The date has its 12 characters (the caller checks what it did not make);
// the key and signature texts are placed unchanged; the parties'
// identifications, as data, with their service characters released.
std::string construire_autack(const ValeursAutack& valeurs, std::string_view emetteur, std::string_view destinataire);

// Whether a segment, split, is the UNH of an AUTACK: its message type (the
// first component of its second data element) is AUTACK.
bool est_unh_d_autack(const SegmentDecoupe& segment);

// Whether the bytes, from where a segment starts (line breaks may come
// first), open with the UNH of an AUTACK, as a reader splits it: release
// characters honoured, a message reference UNH+0?+1+AUTACK included.
bool commence_par_un_autack(std::string_view octets);

// A whole interchange: the UNB given (and what comes before it), the group
// as it is, the AUTACK that signs it, then the UNZ that counts both and
// repeats the UNB's reference. The date must have 12 characters; the other
// texts are placed unchanged.
std::string assembler_interchange(std::string_view entete_unb, std::string_view groupe, const ValeursAutack& valeurs);
