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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lecture_interchange/lecteur_fichier.hpp"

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

    // Where a segment starts: the start of the file, or the place where a
    // search already found one.
    static CurseurSegments en_debut_de_segment() { return {}; }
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

// Moves the cursor over bytes taken by a read rather than a search, as the
// search would have passed them: a terminator among them, unless released,
// puts the position at a segment's start, and a run of release characters
// at their end carries over to the next byte.
void suivre_octets(CurseurSegments& curseur, std::span<const unsigned char> octets);

// Consumes up to n bytes from the position, fewer when the file ends
// first, the cursor following them; false when a read fails.
bool passer_octets(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t n);

// The service characters this system reads: component separator, data
// element separator, release character, segment terminator.
using Separateurs = std::array<char, 4>;
inline constexpr Separateurs SEPARATEURS_ORDINAIRES = {SEPARATEUR_COMPOSANTS, SEPARATEUR_ELEMENTS, CARACTERE_LIBERATION,
                                                       FIN_DE_SEGMENT};

// Whether a byte is a line break, which may stand between segments.
inline bool est_saut_de_ligne(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Whether a byte is a control byte, a line break among them: none may
// stand inside a segment of the header or of the AUTACK, where a reader
// that ends segments at line ends would see one start that this one does
// not.
inline bool est_controle(unsigned char octet)
{
    return octet < 0x20 || octet == 0x7F;
}

// Whether a byte ends a segment's tag.
inline bool est_separateur(unsigned char c)
{
    return c == SEPARATEUR_ELEMENTS || c == SEPARATEUR_COMPOSANTS || c == FIN_DE_SEGMENT;
}

// A segment's data elements, each as its components, release characters
// taken away; elements[0] holds the tag. A tag's three letters may be
// followed by ':' as by '+': the first element starts there, as the
// searches take it (UNB:UNOA:1+...). entier: the segment's unreleased
// terminator came within the bytes given; else it is cut short, and its
// last element may lack bytes.
struct SegmentDecoupe {
    std::vector<std::vector<std::string>> elements;
    bool entier = false;

    // The component, or empty when the segment does not have it.
    std::string_view composant(std::size_t element, std::size_t composant) const;
};

// From the bytes that start at the segment's tag.
SegmentDecoupe decouper_segment(std::string_view octets);

// The segments of a text held in memory, each from its tag through its
// unreleased terminator, as the searches find them (line breaks between
// segments passed over); a last segment without its terminator is given
// as it is.
std::vector<std::string_view> segments_du_texte(std::string_view texte);

// The segment that starts at the text's first byte, through its unreleased
// terminator; the whole text when no such terminator comes in it.
std::string_view segment_en_tete(std::string_view texte);

// The text from its first byte that is not a line break: where the next
// segment starts when the text starts between two.
std::string_view sans_sauts_de_ligne(std::string_view texte);

// A segment's tag as the searches match it: its bytes up to the first
// separator (data element, component or terminator), none released.
std::string_view etiquette_de(std::string_view segment);

// A text as a data element holds it: each service character (the
// separators, the terminator, the release character) released.
std::string texte_libere(std::string_view texte);
