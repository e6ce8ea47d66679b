/*
 * Turns the first bytes of the UNB and UNG headers into sender, recipient and reference, and
 * settles which header speaks for the exchange. Both headers go through the same split, and a
 * header cut short stays usable but marked as not whole. The choice between them rests on that
 * mark, so the parties must be read before they are chosen.
 */
#include "edifact/en_tete.hpp"

#include <algorithm>
#include <charconv>

#include "edifact/segments.hpp"

namespace {

// The data elements of the headers read here: the parties, and the
// control reference (UNB) or the group reference (UNG).
constexpr std::size_t EMETTEUR = 2, DESTINATAIRE = 3, REFERENCE = 5;

Partie partie(const SegmentDecoupe& segment, std::size_t element)
{
    // Copies are taken because composant() returns views into the split segment, which is gone
    // once lire_parties() returns.
    return {std::string(segment.composant(element, 0)), std::string(segment.composant(element, 1))};
}

} // namespace

Parties lire_parties(std::string_view segment)
{
    const SegmentDecoupe decoupe = decouper_segment(segment);
    // With "UNG+F+A+B" cut there, four elements are present and B may lack bytes, so the parties
    // are not whole; one more '+' makes five and proves B complete.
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

bool nomme_les_parties(const Parties& parties)
{
    return parties.entieres && !parties.emetteur.identification.empty() && !parties.destinataire.identification.empty();
}

// The pair is taken from one header as a block, without mixing a sender from one with a recipient
// from the other. The group's pair is returned unchecked. The result refers to an argument, which
// must outlive it.
const Parties& parties_de_l_echange(const Parties& interchange, const Parties& groupe)
{
    return nomme_les_parties(interchange) ? interchange : groupe;
}

const Parties& parties_de_l_echange(const EnTetes& en_tetes)
{
    if (en_tetes.interchange) return parties_de_l_echange(*en_tetes.interchange, en_tetes.groupe);
    return en_tetes.groupe;
}

std::optional<CompteUnz> lire_compte_unz(std::string_view segment)
{
    constexpr std::string_view DEBUT = "UNZ+";
    constexpr std::size_t CHIFFRES_MAXIMUM = 6;
    if (!segment.starts_with(DEBUT)) return std::nullopt;
    const std::string_view suite = segment.substr(DEBUT.size());
    // When digits run to the end, find_first_not_of gives npos, brought down to the size; the test
    // below then refuses "UNZ+2", whose number might go on.
    const std::size_t chiffres = std::min(suite.find_first_not_of("0123456789"), suite.size());
    if (chiffres == 0 || chiffres > CHIFFRES_MAXIMUM || chiffres == suite.size() ||
        (suite[chiffres] != SEPARATEUR_ELEMENTS && suite[chiffres] != FIN_DE_SEGMENT))
        return std::nullopt;
    CompteUnz compte{0, chiffres};
    // Six digits at most fit an unsigned long, so the conversion cannot overflow: "UNZ+02+1'"
    // gives value 2 with 2 digits.
    std::from_chars(suite.data(), suite.data() + chiffres, compte.valeur);
    return compte;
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
