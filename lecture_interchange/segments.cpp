#include "segments.hpp"

#include <cstring>

namespace {

bool est_saut_de_ligne(unsigned char c)
{
    return c == '\r' || c == '\n';
}

bool est_separateur(unsigned char c)
{
    return c == SEPARATEUR_ELEMENTS || c == SEPARATEUR_COMPOSANTS || c == FIN_DE_SEGMENT;
}

// The run of release characters that ends at fin; when it reaches debut,
// the avant that ran before debut count too.
std::size_t liberations_avant(const unsigned char* debut, const unsigned char* fin, std::size_t avant)
{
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
                    minimum = entete;
                    break;
                }
                if (std::memcmp(octets + i, etiquette.data(), etiquette.size()) == 0 &&
                    est_separateur(octets[i + etiquette.size()])) {
                    trouve = lecteur.position() + i;
                    lecteur.consommer(i);
                    return true;
                }
                curseur.debut_de_segment = false;
                curseur.liberations = 0;
            }
            const void* terminateur = std::memchr(octets + i, FIN_DE_SEGMENT, taille - i);
            if (terminateur == nullptr) {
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

bool passer_una(LecteurFichier& lecteur, CurseurSegments& curseur, Separateurs& declares)
{
    constexpr std::string_view UNA = "UNA";
    constexpr std::size_t TAILLE_UNA = 9;
    for (;;) {
        if (!lecteur.assurer(1)) return true;
        const auto fenetre = lecteur.disponibles();
        std::size_t sauts = 0;
        while (sauts < fenetre.size() && est_saut_de_ligne(fenetre[sauts])) ++sauts;
        if (sauts == 0) break;
        lecteur.consommer(sauts);
    }
    const bool entier = lecteur.assurer(TAILLE_UNA);
    const auto una = lecteur.disponibles();
    if (una.size() < UNA.size() || std::memcmp(una.data(), UNA.data(), UNA.size()) != 0) return true;
    // Cut short, it is only the start of a file with no group in it.
    if (!entier) return true;
    declares = {static_cast<char>(una[3]), static_cast<char>(una[4]), static_cast<char>(una[6]),
                static_cast<char>(una[8])};
    if (declares != SEPARATEURS_ORDINAIRES) return false;
    lecteur.consommer(TAILLE_UNA);
    curseur = CurseurSegments::debut_du_fichier();
    return true;
}
