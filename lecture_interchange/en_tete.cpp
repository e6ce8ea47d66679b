/*
 * Pulls sender, recipient and reference texts out of a segment in a single scan, counting
 * unreleased separators to know which element and component each character belongs to. One scan
 * keeps release characters as written and the other removes them, so the two can give different
 * texts for the same bytes.
 */
#include "en_tete.hpp"

#include "segments.hpp"

EnTeteUnb lire_en_tete_unb(std::string_view unb)
{
    // The first component of each of the first five data elements after
    // the tag.
    constexpr std::size_t ELEMENTS = 5;
    std::string elements[ELEMENTS + 1];
    std::size_t element = 0;
    bool composant_suivant = false;
    constexpr std::size_t ETIQUETTE = 3;
    if (unb.size() <= ETIQUETTE || unb[ETIQUETTE] != SEPARATEUR_ELEMENTS) return {};
    // Starting on the separator after the tag makes the first element number 1 and leaves
    // elements[0] empty: UNB+UNOA:1+A:14+B:14+250101:1200+R7' gives A, B and R7.
    for (std::size_t i = ETIQUETTE; i < unb.size() && element <= ELEMENTS; ++i) {
        const char c = unb[i];
        if (c == CARACTERE_LIBERATION && i + 1 < unb.size()) {
            // Both characters are kept, so a released separator joins the text without ending the
            // element.
            if (!composant_suivant) elements[element] += unb.substr(i, 2);
            ++i;
        } else if (c == FIN_DE_SEGMENT) {
            break;
        } else if (c == SEPARATEUR_ELEMENTS) {
            ++element;
            composant_suivant = false;
        } else if (c == SEPARATEUR_COMPOSANTS) {
            composant_suivant = true;
        } else if (!composant_suivant) {
            elements[element] += c;
        }
    }
    return {elements[2], elements[3], elements[5]};
}

Parties lire_parties(std::string_view segment)
{
    constexpr std::size_t ETIQUETTE = 3;
    Parties parties;
    if (segment.size() <= ETIQUETTE || segment[ETIQUETTE] != SEPARATEUR_ELEMENTS) return parties;
    std::size_t element = 0, composant = 0;
    for (std::size_t i = ETIQUETTE; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == CARACTERE_LIBERATION) {
            if (i + 1 >= segment.size()) return parties; // the released character is not there
            c = segment[++i];
        } else if (c == FIN_DE_SEGMENT || (c == SEPARATEUR_ELEMENTS && element == 3)) {
            // Reached on an unreleased terminator, in whichever element, or on the separator that
            // closes the third; running out of bytes does not set it.
            parties.entieres = true;
            return parties;
        } else if (c == SEPARATEUR_ELEMENTS) {
            ++element;
            composant = 0;
            continue;
        } else if (c == SEPARATEUR_COMPOSANTS) {
            ++composant;
            continue;
        }
        Partie* const partie = element == 2 ? &parties.emetteur : element == 3 ? &parties.destinataire : nullptr;
        // Components after the second are dropped: A:14:X gives identification A and qualifiant
        // 14.
        if (partie == nullptr || composant > 1) continue;
        (composant == 0 ? partie->identification : partie->qualifiant) += c;
    }
    return parties;
}

std::string texte_partie(const Partie& partie)
{
    if (partie.qualifiant.empty()) return partie.identification;
    return partie.identification + ':' + partie.qualifiant;
}
