#include "edifact/en_tete.hpp"

#include "edifact/segments.hpp"

namespace {

// The first component of each of the UNB's data elements used here.
constexpr std::size_t EMETTEUR = 2, DESTINATAIRE = 3, REFERENCE = 5;

Partie partie(const SegmentDecoupe& segment, std::size_t element)
{
    return {std::string(segment.composant(element, 0)), std::string(segment.composant(element, 1))};
}

} // namespace

EnTeteUnb lire_en_tete_unb(std::string_view unb)
{
    const SegmentDecoupe segment = decouper_segment(unb);
    return {std::string(segment.composant(EMETTEUR, 0)), std::string(segment.composant(DESTINATAIRE, 0)),
            std::string(segment.composant(REFERENCE, 0))};
}

Parties lire_parties(std::string_view segment)
{
    const SegmentDecoupe decoupe = decouper_segment(segment);
    Parties parties{partie(decoupe, EMETTEUR), partie(decoupe, DESTINATAIRE), false};
    // Whole once the recipient's element ends: at the terminator, or at
    // the separator of a next element.
    parties.entieres = decoupe.entier || decoupe.elements.size() > DESTINATAIRE + 1;
    return parties;
}

std::string texte_partie(const Partie& partie)
{
    if (partie.qualifiant.empty()) return partie.identification;
    return partie.identification + ':' + partie.qualifiant;
}
