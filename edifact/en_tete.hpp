// What the interchange header (UNB) says of the exchange: who sends, to
// whom, under which control reference.
#pragma once

#include <string>
#include <string_view>

struct EnTeteUnb {
    std::string emetteur;     // first component of the second data element
    std::string destinataire; // first component of the third
    std::string reference;    // the fifth: the interchange control reference
};

// From the bytes that start at the UNB tag, up to the segment's unreleased
// terminator (or the end of what is given), release characters taken away
// as in every segment read; an element that is absent is empty.
EnTeteUnb lire_en_tete_unb(std::string_view unb);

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

// A party as people write it: IDENTIFICATION or IDENTIFICATION:QUALIFIANT.
std::string texte_partie(const Partie& partie);
