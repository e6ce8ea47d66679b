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
// terminator (or the end of what is given). The texts keep their release
// characters, as they stand in the interchange; an element that is absent
// is empty.
EnTeteUnb lire_en_tete_unb(std::string_view unb);
