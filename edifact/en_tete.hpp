// What the headers (UNB, UNG) say of the exchange: who sends, to whom,
// under which control reference.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A party as a UNB or a UNG names it: its identification and the code
// qualifier after it, release characters taken away.
struct Partie {
    std::string identification;
    std::string qualifiant; // empty when the segment gives none
    bool operator==(const Partie&) const = default;
};

// The sender and the recipient, which the UNB and the UNG both give as
// their second and third data elements. Whole only when the bytes given
// reach past the third element: a segment cut short names nobody.
struct Parties {
    Partie emetteur;
    Partie destinataire;
    bool entieres = false;
};

// From the bytes that start at a UNB or UNG tag.
Parties lire_parties(std::string_view segment);

// What the headers say of the exchange, read once and decided on: the
// group's parties and reference (UNG), and, when the interchange has a
// UNB, its parties and its control reference.
struct EnTetes {
    Parties groupe;
    std::optional<Parties> interchange;
    std::string reference;
    std::string reference_groupe;
};

// From the bytes that start at the UNB tag (empty when there is none) and
// at the UNG tag.
EnTetes lire_en_tetes(std::string_view unb, std::string_view ung);

// Whether a header says who sends and to whom: read whole, it names both.
bool nomme_les_parties(const Parties& parties);

// Who sent an interchange and to whom: its UNB's parties when it has a UNB
// that names both, else its UNG's. The partner check, the AUTACK, the
// acknowledgement and its control all take the parties from here, so that
// none answers or signs for a party that another did not check.
const Parties& parties_de_l_echange(const EnTetes& en_tetes);
// The same from the two headers' parties (an interchange without a UNB
// names none).
const Parties& parties_de_l_echange(const Parties& interchange, const Parties& groupe);

// The count of messages or groups a UNZ gives (its first data element), as
// written: its value and its number of digits, leading zeros included.
struct CompteUnz {
    unsigned long valeur = 0;
    std::size_t chiffres = 0;
};
// From the bytes that start at the UNZ tag: nothing unless "UNZ+" is
// followed by one to six digits, none released, then the separator or the
// terminator that ends the element.
std::optional<CompteUnz> lire_compte_unz(std::string_view segment);

// A party as people write it: IDENTIFICATION or IDENTIFICATION:QUALIFIANT.
std::string texte_partie(const Partie& partie);
// The same as a composite data element holds it: each component with its
// service characters released.
std::string element_partie(const Partie& partie);
