#include "edifact/en_tete.hpp"

#include "edifact/segments.hpp"

namespace {

constexpr std::size_t ETIQUETTE = 3;

// A header's data elements start at the separator that ends its tag: '+'
// as the syntax writes it, or ':', where the segment searches end a tag
// too (UNB:UNOA:1+...), which every reader of the header then takes as
// the same first element.
bool elements_apres_etiquette(std::string_view segment)
{
    return segment.size() > ETIQUETTE &&
           (segment[ETIQUETTE] == SEPARATEUR_ELEMENTS || segment[ETIQUETTE] == SEPARATEUR_COMPOSANTS);
}

} // namespace

EnTeteUnb lire_en_tete_unb(std::string_view unb)
{
    // The first component of each of the first five data elements after
    // the tag.
    constexpr std::size_t ELEMENTS = 5;
    std::string elements[ELEMENTS + 1];
    std::size_t element = 1;
    bool composant_suivant = false;
    if (!elements_apres_etiquette(unb)) return {};
    for (std::size_t i = ETIQUETTE + 1; i < unb.size() && element <= ELEMENTS; ++i) {
        const char c = unb[i];
        if (c == CARACTERE_LIBERATION && i + 1 < unb.size()) {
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
    Parties parties;
    if (!elements_apres_etiquette(segment)) return parties;
    std::size_t element = 1, composant = 0;
    for (std::size_t i = ETIQUETTE + 1; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == CARACTERE_LIBERATION) {
            if (i + 1 >= segment.size()) return parties; // the released character is not there
            c = segment[++i];
        } else if (c == FIN_DE_SEGMENT || (c == SEPARATEUR_ELEMENTS && element == 3)) {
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
