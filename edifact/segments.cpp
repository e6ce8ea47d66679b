/*
 * Finds segment boundaries under one release rule, both in a file read window by window and in
 * text held in memory. The file searches share a single pass, and the cursor carries its state
 * from one window or call to the next: whether a segment starts here, and how many release
 * characters have just run. Bytes consumed outside a search must therefore be fed to the cursor
 * too, or the next search misjudges where it stands. The in-memory functions split, cut and escape
 * segments without a cursor.
 */
#include "edifact/segments.hpp"

#include <algorithm>
#include <cstring>

namespace {

// The run of release characters that ends at fin; when it reaches debut,
// the avant that ran before debut count too.
std::size_t liberations_avant(const unsigned char* debut, const unsigned char* fin, std::size_t avant)
{
    // If one window ends in "?" and the next opens with "?'", the run reaches debut and counts 1 +
    // 1 = 2: the apostrophe is not released.
    const unsigned char* p = fin;
    while (p != debut && p[-1] == CARACTERE_LIBERATION) --p;
    const auto course = static_cast<std::size_t>(fin - p);
    return p == debut ? avant + course : course;
}

// One pass for both searches: with a tag, up to the start of the first
// segment that has it; without one, through the first unreleased
// terminator. The bytes passed are consumed one window at a time, so that
// the digest and the copy that follow the reader get them in large pieces.
bool parcourir(LecteurFichier& lecteur, CurseurSegments& curseur, std::string_view etiquette, std::uint64_t& trouve)
{
    const bool fin_cherchee = etiquette.empty();
    // The search for a terminator starts inside a segment; clearing the flag also keeps the tag
    // comparison below from running with an empty tag. The release count is kept, as a run may end
    // just before the position.
    if (fin_cherchee) curseur.debut_de_segment = false;
    // At a segment's start: the tag and the separator after it.
    const std::size_t entete = etiquette.size() + 1;
    std::size_t minimum = 1;
    while (lecteur.assurer(minimum)) {
        const std::span<const unsigned char> fenetre = lecteur.disponibles();
        const unsigned char* const octets = fenetre.data();
        const std::size_t taille = fenetre.size();
        std::size_t i = 0;
        minimum = 1;
        while (i < taille) {
            if (curseur.debut_de_segment) {
                while (i < taille && est_saut_de_ligne(octets[i])) ++i;
                if (i == taille) break;
                if (taille - i < entete) {
                    // The tag may straddle two windows. Asking for all of it, 4 bytes for "UNE"
                    // and its separator, makes the next pass compare it whole; if the file ends
                    // sooner, the loop stops and nothing is found.
                    minimum = entete;
                    break;
                }
                if (std::memcmp(octets + i, etiquette.data(), etiquette.size()) == 0 &&
                    est_separateur(octets[i + etiquette.size()])) {
                    // position() still stands for the window's first byte here, so the offset has
                    // to be computed before the bytes are consumed.
                    trouve = lecteur.position() + i;
                    lecteur.consommer(i);
                    return true;
                }
                // Another tag: i stays on its first byte, so the terminator search covers the tag
                // as well.
                curseur.debut_de_segment = false;
                curseur.liberations = 0;
            }
            const void* terminateur = std::memchr(octets + i, FIN_DE_SEGMENT, taille - i);
            if (terminateur == nullptr) {
                // No terminator in the rest of the window: only a release run touching its end
                // matters to the next byte, so that run is what is carried over.
                curseur.liberations = liberations_avant(octets + i, octets + taille, curseur.liberations);
                i = taille;
                break;
            }
            const auto j = static_cast<std::size_t>(static_cast<const unsigned char*>(terminateur) - octets);
            const bool libere = liberations_avant(octets + i, octets + j, curseur.liberations) % 2 == 1;
            curseur.liberations = 0;
            i = j + 1;
            if (libere) continue;
            curseur.debut_de_segment = true;
            if (fin_cherchee) {
                trouve = lecteur.position() + j;
                lecteur.consommer(i);
                return true;
            }
        }
        // Takes the window up to i, which leaves the start of a straddling tag unconsumed for the
        // next pass.
        lecteur.consommer(i);
    }
    return false;
}

} // namespace

bool trouver_segment(LecteurFichier& lecteur, CurseurSegments& curseur, std::string_view etiquette,
                     std::uint64_t& debut)
{
    return parcourir(lecteur, curseur, etiquette, debut);
}

bool trouver_fin_de_segment(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t& fin)
{
    return parcourir(lecteur, curseur, {}, fin);
}

void suivre_octets(CurseurSegments& curseur, std::span<const unsigned char> octets)
{
    for (const unsigned char octet : octets) {
        if (curseur.debut_de_segment) {
            if (est_saut_de_ligne(octet)) continue;
            curseur.debut_de_segment = false;
            curseur.liberations = 0;
        }
        if (octet == CARACTERE_LIBERATION) {
            ++curseur.liberations;
            continue;
        }
        // Any byte other than a release character ends the run, so the count is tested before it
        // is reset.
        curseur.debut_de_segment = octet == FIN_DE_SEGMENT && curseur.liberations % 2 == 0;
        curseur.liberations = 0;
    }
}

bool passer_octets(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t n)
{
    while (n > 0 && lecteur.assurer(1)) {
        const auto fenetre = lecteur.disponibles();
        // The minimum is taken in 64 bits and narrowed afterwards; it cannot exceed the window's
        // size, so a very large n is not truncated.
        const auto pas = static_cast<std::size_t>(std::min<std::uint64_t>(fenetre.size(), n));
        suivre_octets(curseur, fenetre.first(pas));
        lecteur.consommer(pas);
        n -= pas;
    }
    // A file that ends before n bytes still gives true; a caller that needs all n must check that
    // separately.
    return !lecteur.erreur_lecture();
}

// The view points into this object's strings and must not outlive it.
std::string_view SegmentDecoupe::composant(std::size_t element, std::size_t composant) const
{
    if (element >= elements.size() || composant >= elements[element].size()) return {};
    return elements[element][composant];
}

SegmentDecoupe decouper_segment(std::string_view octets)
{
    constexpr std::size_t ETIQUETTE = 3;
    SegmentDecoupe segment;
    // One element with one empty component exists from the start, so back().back() is valid from
    // the first byte and even empty input has an elements[0].
    segment.elements.assign(1, std::vector<std::string>(1));
    for (std::size_t i = 0; i < octets.size(); ++i) {
        char c = octets[i];
        if (c == CARACTERE_LIBERATION) {
            if (i + 1 >= octets.size()) return segment; // the released byte is not there
            // The released byte skips the separator tests and is appended as data: "A?+B" stays
            // one component, "A+B".
            c = octets[++i];
        } else if (c == FIN_DE_SEGMENT) {
            segment.entier = true;
            return segment;
        } else if (c == SEPARATEUR_ELEMENTS || (c == SEPARATEUR_COMPOSANTS && i == ETIQUETTE)) {
            segment.elements.emplace_back(1);
            continue;
        } else if (c == SEPARATEUR_COMPOSANTS) {
            segment.elements.back().emplace_back();
            continue;
        }
        segment.elements.back().back() += c;
    }
    return segment;
}

std::string texte_libere(std::string_view texte)
{
    std::string libere;
    libere.reserve(texte.size());
    for (const char c : texte) {
        if (c == CARACTERE_LIBERATION || c == FIN_DE_SEGMENT || c == SEPARATEUR_ELEMENTS || c == SEPARATEUR_COMPOSANTS)
            libere += CARACTERE_LIBERATION;
        libere += c;
    }
    return libere;
}

std::string_view segment_en_tete(std::string_view texte)
{
    std::size_t i = 0;
    // A release character takes the byte after it, whatever it is.
    while (i < texte.size() && texte[i] != FIN_DE_SEGMENT) i += texte[i] == CARACTERE_LIBERATION ? 2 : 1;
    // A release character as the last byte takes i one past the size, hence a comparison with <
    // before substr.
    return texte.substr(0, i < texte.size() ? i + 1 : texte.size());
}

std::string_view sans_sauts_de_ligne(std::string_view texte)
{
    std::size_t i = 0;
    while (i < texte.size() && est_saut_de_ligne(static_cast<unsigned char>(texte[i]))) ++i;
    return texte.substr(i);
}

std::string_view etiquette_de(std::string_view segment)
{
    std::size_t fin = 0;
    while (fin < segment.size() && !est_separateur(static_cast<unsigned char>(segment[fin]))) ++fin;
    return segment.substr(0, fin);
}

std::vector<std::string_view> segments_du_texte(std::string_view texte)
{
    std::vector<std::string_view> segments;
    // segment_en_tete() returns at least one byte of a text that is not empty, so each turn
    // shortens the text and the loop ends. The views point into the caller's text.
    for (texte = sans_sauts_de_ligne(texte); !texte.empty(); texte = sans_sauts_de_ligne(texte)) {
        segments.push_back(segment_en_tete(texte));
        texte.remove_prefix(segments.back().size());
    }
    return segments;
}
