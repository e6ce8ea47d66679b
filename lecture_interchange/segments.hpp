// Finding segments in an interchange as any EDIFACT reader finds them.
//
// A segment starts at the beginning of the file, or after an unreleased
// segment terminator, in both cases after any line breaks (CR, LF); its tag
// runs to the first separator (data element, component, or terminator). A
// character is released only by an odd run of release characters before
// it: in ?' the apostrophe is released, in ??' it is not (?? is a literal
// question mark), in ???' it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lecteur_fichier.hpp"

inline constexpr char CARACTERE_LIBERATION = '?';
inline constexpr char FIN_DE_SEGMENT = '\'';
inline constexpr char SEPARATEUR_ELEMENTS = '+';
inline constexpr char SEPARATEUR_COMPOSANTS = ':';

// Where a pass over the segments stands, between two searches.
struct CurseurSegments {
    // The position is where a segment starts (line breaks may come first).
    bool debut_de_segment = true;
    // Release characters that run just before the position.
    std::size_t liberations = 0;

    // At the start of the file.
    static CurseurSegments debut_du_fichier() { return {}; }
    // Inside a segment, after a field read at a fixed place: no release
    // character is counted before the position.
    static CurseurSegments dans_un_segment() { return {false, 0}; }
};

// Finds, from the position on, the first segment whose tag is etiquette,
// the segment at the position included when one starts there. Found:
// debut receives the offset of the tag's first byte, where the reader then
// stands. Not found: false, the file having ended (or failed) before.
bool trouver_segment(LecteurFichier& lecteur, CurseurSegments& curseur, std::string_view etiquette,
                     std::uint64_t& debut);

// Finds the unreleased terminator that ends the segment the position is
// in; fin receives its offset, and the reader stands just after it, where
// the next segment starts.
bool trouver_fin_de_segment(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t& fin);

// The service characters this system reads: component separator, data
// element separator, release character, segment terminator.
using Separateurs = std::array<char, 4>;
inline constexpr Separateurs SEPARATEURS_ORDINAIRES = {SEPARATEUR_COMPOSANTS, SEPARATEUR_ELEMENTS, CARACTERE_LIBERATION,
                                                       FIN_DE_SEGMENT};

// At the start of the file: passes the line breaks and a UNA service string
// advice, if there is one (nine bytes, whatever they hold). False when the
// UNA declares separators other than the ordinary ones, which declares
// receive; its decimal mark and reserved character are not looked at.
bool passer_una(LecteurFichier& lecteur, CurseurSegments& curseur, Separateurs& declares);
