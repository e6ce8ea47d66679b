#include "accuse/accuse.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <charconv>

#include "accuse/messages_accuse.hpp"
#include "commun/hexa.hpp"
#include "edifact/autack.hpp"
#include "edifact/segments.hpp"
#include "lecture_interchange/empreinte.hpp"
#include "signature/signature_bloc.hpp"

namespace {

// The AUTACK's message identifier, and the sub-function (data element
// 0113) that makes it an acknowledgement of receipt.
constexpr std::string_view TYPE_AUTACK = "AUTACK";
constexpr std::string_view SOUS_FONCTION_ACCUSE = "SECACK";
// The qualifiers (0563) of the two validation results the USY carries.
constexpr std::string_view QUALIFIANT_GROUPE = "1";
constexpr std::string_view QUALIFIANT_SIGNATURE = "2";
constexpr std::size_t TAILLE_REFERENCE = 14; // an..14, for the UNB and the UNG
constexpr std::size_t TAILLE_EMPREINTE_HEXA = 2 * TAILLE_EMPREINTE;

// A security date and time (S501): qualifier 1, the date CCYYMMDD, the
// time hhmm; empty for a date that is not 12 digits.
std::string element_date(std::string_view date)
{
    const bool chiffres = date.size() == TAILLE_DATE_HEURE &&
                          std::all_of(date.begin(), date.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!chiffres) return {};
    return "1:" + std::string(date.substr(0, 8)) + ':' + std::string(date.substr(8, 4));
}

// The date and time of a UNB or a UNG (S004): AAMMJJ:hhmm.
std::string date_d_en_tete(std::string_view date)
{
    return std::string(date.substr(2, 6)) + ':' + std::string(date.substr(8, 4));
}

// The acknowledgement's control reference, for its UNB and its UNG: from
// what it answers and when, so that two answers differ, and an answer
// made again the same minute is the same. Nothing when the library fails.
std::optional<std::string> reference_de(const Accuse& accuse)
{
    const auto empreinte = empreinte_sha256(accuse.empreintes.signature + accuse.date_accuse);
    if (!empreinte) return std::nullopt;
    return texte_hexa(*empreinte).substr(0, TAILLE_REFERENCE);
}

// The parties the acknowledgement goes between: back from the recipient
// received to the sender received, as the headers received name them.
const Parties& parties_recues(const Accuse& accuse)
{
    return parties_de_l_echange(accuse.interchange, accuse.groupe);
}

// The SECACK message, UNH through UNT.
std::string message_secack(const Accuse& a)
{
    const Parties& recues = parties_recues(a);
    const std::string date_accuse = element_date(a.date_accuse);
    std::string m = "UNH+1+AUTACK:4:1:UN:SECACK'";
    // USH: security service 5 (non-repudiation of receipt), reference 1,
    // scope 3, response type 1 (no answer expected), filter 2, character
    // set 1, then the security date and time.
    m += "USH+5+1+3+1+2+1++++" + date_accuse + '\'';
    // USB: no answer expected; when; from whom, to whom.
    m += "USB+1+" + date_accuse + '+' + element_partie(recues.destinataire) + '+' + element_partie(recues.emetteur) +
         '\'';
    // USX: the interchange acknowledged, its group, and when it was signed.
    m += "USX+" + texte_libere(a.reference) + '+' + element_partie(a.interchange.emetteur) + '+' +
         element_partie(a.interchange.destinataire) + '+' + texte_libere(a.reference_groupe) + '+' +
         element_partie(a.groupe.emetteur) + '+' + element_partie(a.groupe.destinataire) + "++" +
         element_date(a.date_signee) + '\'';
    // USY: tied to the header (1); the two digests; the error of a refusal.
    m += "USY+1+" + std::string(QUALIFIANT_GROUPE) + ':' + a.empreintes.groupe + '+' +
         std::string(QUALIFIANT_SIGNATURE) + ':' + a.empreintes.signature;
    if (a.erreur) m += '+' + std::to_string(*a.erreur);
    m += '\'';
    // UST: reference 1, five security segments (USH, USB, USX, USY, UST).
    m += "UST+1+5'";
    m += "UNT+7+1'";
    return m;
}

bool syntaxe_ordinaire(std::string_view syntaxe)
{
    return !syntaxe.empty() && syntaxe.size() <= 8 && std::all_of(syntaxe.begin(), syntaxe.end(), [](unsigned char c) {
        return std::isupper(c) != 0 || std::isdigit(c) != 0 || c == ':';
    });
}

Echec pas_un_accuse(const char* quoi, std::string_view segment)
{
    return std::move(Echec(MSG_PAS_UN_ACCUSE).texte(quoi).exterieur(segment).texte(MSG_FIN_LIGNE_ACCUSE));
}

Partie partie(const SegmentDecoupe& segment, std::size_t element)
{
    return {std::string(segment.composant(element, 0)), std::string(segment.composant(element, 1))};
}

// A security date and time (S501) read back: AAAAMMJJhhmm, or empty.
std::string date_lue(const SegmentDecoupe& segment, std::size_t element)
{
    std::string date(segment.composant(element, 1));
    date += segment.composant(element, 2);
    return element_date(date).empty() ? std::string() : date;
}

bool empreinte_hexa(std::string_view texte)
{
    return texte.size() == TAILLE_EMPREINTE_HEXA && std::all_of(texte.begin(), texte.end(), [](unsigned char c) {
               return std::isdigit(c) != 0 || (c >= 'A' && c <= 'F');
           });
}

} // namespace

const char* texte_erreur_de_securite(int code)
{
    switch (code) {
    case static_cast<int>(ErreurDeSecurite::signature_ko):
        return MSG_ERREUR_SIGNATURE_KO;
    case static_cast<int>(ErreurDeSecurite::cle_refusee):
        return MSG_ERREUR_CLE_REFUSEE;
    case static_cast<int>(ErreurDeSecurite::date_hors_du_temps):
        return MSG_ERREUR_DATE;
    case static_cast<int>(ErreurDeSecurite::contenu_non_couvert):
        return MSG_ERREUR_NON_COUVERT;
    default:
        return nullptr;
    }
}

std::optional<EmpreintesSignees> empreintes_signees(const ElementsSignature& elements)
{
    std::array<unsigned char, TAILLE_SIGNATURE> signature{};
    const std::string_view texte = elements.signature_hexa.data();
    if (texte.size() != 2 * TAILLE_SIGNATURE ||
        !hexa_vers_binaire(elements.signature_hexa, TAILLE_SIGNATURE, signature.data()))
        return std::nullopt;
    const auto de_la_signature = empreinte_sha256(signature);
    if (!de_la_signature) return std::nullopt;
    return EmpreintesSignees{texte_hexa(elements.empreinte_groupe), texte_hexa(*de_la_signature)};
}

Accuse accuse_de(const ElementsSignature& recu, const EmpreintesSignees& empreintes, std::optional<int> erreur,
                 std::string date_accuse)
{
    Accuse accuse;
    const EnTetes& en_tetes = recu.en_tetes;
    if (en_tetes.interchange) accuse.interchange = *en_tetes.interchange;
    accuse.reference = en_tetes.reference;
    accuse.groupe = en_tetes.groupe;
    accuse.reference_groupe = en_tetes.reference_groupe;
    accuse.date_signee = recu.date_heure.data();
    accuse.empreintes = empreintes;
    accuse.erreur = erreur;
    accuse.date_accuse = std::move(date_accuse);
    return accuse;
}

std::string syntaxe_de(std::string_view unb)
{
    if (unb.empty()) return {};
    const SegmentDecoupe decoupe = decouper_segment(unb);
    if (decoupe.elements.size() < 2) return {};
    std::string syntaxe;
    for (const std::string& composant : decoupe.elements[1]) {
        if (!syntaxe.empty()) syntaxe += ':';
        syntaxe += composant;
    }
    return syntaxe;
}

Resultat<std::string> signer_accuse(const Accuse& accuse, std::string_view syntaxe, const CleDeSignature& cle,
                                    const std::string& cle_hexa)
{
    assert(accuse.date_accuse.size() == TAILLE_DATE_HEURE);
    const Parties& recues = parties_recues(accuse);
    const auto calculee = reference_de(accuse);
    if (!calculee) return echec_openssl(MSG_EMPREINTE_IMPOSSIBLE);
    const std::string& reference = *calculee;
    const std::string date = date_d_en_tete(accuse.date_accuse);
    const std::string unb = "UNB+" + std::string(syntaxe_ordinaire(syntaxe) ? syntaxe : "UNOC:3") + '+' +
                            element_partie(recues.destinataire) + '+' + element_partie(recues.emetteur) + '+' + date +
                            '+' + reference + '\'';
    std::string groupe = "UNG+AUTACK+" + element_partie(accuse.groupe.destinataire) + '+' +
                         element_partie(accuse.groupe.emetteur) + '+' + date + '+' + reference + "+UN+4:1'";
    groupe += message_secack(accuse);
    groupe += "UNE+1+" + reference + '\'';

    const auto empreinte = empreinte_sha256(groupe);
    if (!empreinte) return echec_openssl(MSG_EMPREINTE_IMPOSSIBLE);
    DateHeure date_heure{};
    std::copy_n(accuse.date_accuse.begin(), TAILLE_DATE_HEURE, date_heure.begin());
    auto signature = cle.signer(former_bloc(*empreinte, date_heure));
    if (!signature) return std::move(signature.echec());
    return assembler_interchange(
        unb, groupe, {accuse.date_accuse, cle_hexa, texte_hexa({signature->octets.get(), signature->taille})});
}

Resultat<Accuse> lire_accuse(std::string_view groupe)
{
    const std::vector<std::string_view> segments = segments_du_texte(groupe);
    std::vector<SegmentDecoupe> decoupes;
    for (const std::string_view segment : segments) decoupes.push_back(decouper_segment(segment));
    // Each segment of the message, once, in its place.
    constexpr std::array<std::string_view, 9> ORDRE = {"UNG", "UNH", "USH", "USB", "USX", "USY", "UST", "UNT", "UNE"};
    for (std::size_t i = 0; i < ORDRE.size(); ++i) {
        if (i >= decoupes.size() || !decoupes[i].entier || decoupes[i].composant(0, 0) != ORDRE[i])
            return pas_un_accuse(MSG_SEGMENT_ABSENT, ORDRE[i]);
    }
    if (decoupes.size() != ORDRE.size()) return pas_un_accuse(MSG_SEGMENT_ABSENT, segments[ORDRE.size()]);
    const SegmentDecoupe& unh = decoupes[1];
    if (unh.composant(2, 0) != TYPE_AUTACK || unh.composant(2, 4) != SOUS_FONCTION_ACCUSE)
        return pas_un_accuse(MSG_SEGMENT_ABSENT, segments[1]);
    Accuse accuse;
    const SegmentDecoupe& usb = decoupes[3];
    accuse.date_accuse = date_lue(usb, 2);
    const SegmentDecoupe& usx = decoupes[4];
    accuse.reference = usx.composant(1, 0);
    accuse.interchange = {partie(usx, 2), partie(usx, 3), true};
    accuse.reference_groupe = usx.composant(4, 0);
    accuse.groupe = {partie(usx, 5), partie(usx, 6), true};
    accuse.date_signee = date_lue(usx, 8);
    const SegmentDecoupe& usy = decoupes[5];
    for (const std::size_t element : {std::size_t{2}, std::size_t{3}}) {
        const std::string_view qualifiant = usy.composant(element, 0);
        const std::string_view valeur = usy.composant(element, 1);
        if (qualifiant == QUALIFIANT_GROUPE) accuse.empreintes.groupe = valeur;
        if (qualifiant == QUALIFIANT_SIGNATURE) accuse.empreintes.signature = valeur;
    }
    if (!empreinte_hexa(accuse.empreintes.groupe) || !empreinte_hexa(accuse.empreintes.signature))
        return pas_un_accuse(MSG_EMPREINTE_ABSENTE, segments[5]);
    // The security error: a code of up to three digits, or none.
    const std::string_view erreur = usy.composant(4, 0);
    if (!erreur.empty()) {
        int code = 0;
        const auto [fin, probleme] = std::from_chars(erreur.data(), erreur.data() + erreur.size(), code);
        if (probleme != std::errc() || fin != erreur.data() + erreur.size() || erreur.size() > 3 || code <= 0)
            return pas_un_accuse(MSG_SEGMENT_ABSENT, segments[5]);
        accuse.erreur = code;
    }
    if (accuse.date_accuse.empty()) return pas_un_accuse(MSG_SEGMENT_ABSENT, segments[3]);
    return accuse;
}
