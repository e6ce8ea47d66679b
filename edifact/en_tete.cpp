#include "edifact/en_tete.hpp"

#include "edifact/segments.hpp"

namespace {

// The data elements of the headers read here: the parties, and the
// control reference (UNB) or the group reference (UNG).
constexpr std::size_t EMETTEUR = 2, DESTINATAIRE = 3, REFERENCE = 5;

Partie partie(const SegmentDecoupe& segment, std::size_t element)
{
    return {std::string(segment.composant(element, 0)), std::string(segment.composant(element, 1))};
}

} // namespace

Parties lire_parties(std::string_view segment)
{
    const SegmentDecoupe decoupe = decouper_segment(segment);
    Parties parties{partie(decoupe, EMETTEUR), partie(decoupe, DESTINATAIRE), false};
    // Whole once the recipient's element ends: at the terminator, or at
    // the separator of a next element.
    parties.entieres = decoupe.entier || decoupe.elements.size() > DESTINATAIRE + 1;
    return parties;
}

EnTetes lire_en_tetes(std::string_view unb, std::string_view ung)
{
    EnTetes en_tetes{lire_parties(ung), std::nullopt, {}, std::string(decouper_segment(ung).composant(REFERENCE, 0))};
    if (!unb.empty()) {
        en_tetes.interchange = lire_parties(unb);
        en_tetes.reference = decouper_segment(unb).composant(REFERENCE, 0);
    }
    return en_tetes;
}

std::string texte_partie(const Partie& partie)
{
    if (partie.qualifiant.empty()) return partie.identification;
    return partie.identification + ':' + partie.qualifiant;
}

std::string element_partie(const Partie& partie)
{
    std::string element = texte_libere(partie.identification);
    if (!partie.qualifiant.empty()) element += ':' + texte_libere(partie.qualifiant);
    return element;
}
