// What the headers (UNB, UNG) say of the exchange: who sends, to whom,
// under which control reference.
#pragma once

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

// A party as people write it: IDENTIFICATION or IDENTIFICATION:QUALIFIANT.
std::string texte_partie(const Partie& partie);
// The same as a composite data element holds it: each component with its
// service characters released.
std::string element_partie(const Partie& partie);
