// The secure acknowledgement of receipt. The receiving site answers an
// interchange with an interchange of its own, from the recipient to the
// sender, whose one group holds one AUTACK of sub-function SECACK: it
// names the interchange received (references, parties, signed date) and
// carries the SHA-256 of its signed group and of its signature, and, when
// it was refused, why, coded. That group is then signed under the site's
// key as the signers sign any group, so that the sender checks it as it
// checks any signed interchange.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commun/echec.hpp"
#include "edifact/en_tete.hpp"
#include "signature/cle_de_signature.hpp"
#include "verification/extraction.hpp"

// The codes written in the security error (data element 0571) of a
// refusal; an acceptance writes none.
enum class ErreurDeSecurite {
    signature_ko = 1,        // the signature is not that of the group
    cle_refusee = 2,         // the key is not trusted for the sender that day
    date_hors_du_temps = 3,  // the signed date is no date, is ahead of ours, or before its key's days
    contenu_non_couvert = 4, // content that the signature does not cover
};
// What a code means, in ISO-8859-1; nothing for a code this system does
// not write.
const char* texte_erreur_de_securite(int code);

// What identifies a signed interchange to its acknowledgement: the
// SHA-256 of its signed group and of the 256 bytes of its signature, in
// upper-case hexadecimal.
struct EmpreintesSignees {
    std::string groupe;
    std::string signature;
    bool operator==(const EmpreintesSignees&) const = default;
};
// Nothing when the signature text is not 256 bytes of hexadecimal, or the
// library fails.
std::optional<EmpreintesSignees> empreintes_signees(const ElementsSignature& elements);

// What an acknowledgement says.
struct Accuse {
    // Of the interchange received: its UNB's parties and control reference
    // (empty when it had no UNB), its group's parties and reference.
    Parties interchange;
    std::string reference;
    Parties groupe;
    std::string reference_groupe;
    std::string date_signee; // AAAAMMJJhhmm, as its AUTACK gives it
    EmpreintesSignees empreintes;
    std::optional<int> erreur; // the security error of a refusal
    // Of the acknowledgement: when the receiving site decided
    // (AAAAMMJJhhmm, its local time).
    std::string date_accuse;
};

// What an acknowledgement of the interchange received says, with its
// elements and the time of the decision.
Accuse accuse_de(const ElementsSignature& recu, const EmpreintesSignees& empreintes, std::optional<int> erreur,
                 std::string date_accuse);

// The acknowledgement interchange, signed under the site's key (cle_hexa:
// its accreditation text): its UNB from the recipient received to the
// sender received, in the received syntax (syntaxe, "UNOC:3" when empty),
// under a control reference of its own, then its group, its AUTACK and its
// UNZ. Fails when the key cannot sign.
Resultat<std::string> signer_accuse(const Accuse& accuse, std::string_view syntaxe, const CleDeSignature& cle,
                                    const std::string& cle_hexa);

// The UNB's syntax identifier (UNOC:3...) from the first bytes of a UNB;
// empty when there is none.
std::string syntaxe_de(std::string_view unb);

// Reads the SECACK that a signed group holds (its bytes, from the tag of
// UNG through the terminator of UNE): fails, saying why, when the group is
// no acknowledgement as this system writes them.
Resultat<Accuse> lire_accuse(std::string_view groupe);
