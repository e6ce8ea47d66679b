#include "edifact/groupe.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commun/fichier.hpp"
#include "commun/messages_communs.hpp"
#include "edifact/messages_edifact.hpp"

namespace {

constexpr std::string_view UNA = "UNA";
constexpr std::string_view UNB = "UNB";
constexpr std::string_view UNG = "UNG";
constexpr std::size_t TAILLE_UNA = 9;
constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";
// How much of the UNB and of the UNG is kept for their first data elements.
constexpr std::size_t TAILLE_EN_TETE_GARDEE = 512;
// How many of the unexpected bytes the message shows.
constexpr std::size_t OCTETS_MONTRES = 12;

void passer_sauts_de_ligne(LecteurFichier& lecteur)
{
    while (lecteur.assurer(1)) {
        const auto fenetre = lecteur.disponibles();
        std::size_t sauts = 0;
        while (sauts < fenetre.size() && est_saut_de_ligne(fenetre[sauts])) ++sauts;
        lecteur.consommer(sauts);
        if (sauts < fenetre.size()) return;
    }
}

// What the position holds, as text: at least n bytes unless the file ends
// first.
std::string_view devant(LecteurFichier& lecteur, std::size_t n)
{
    lecteur.assurer(n);
    const auto fenetre = lecteur.disponibles();
    return {reinterpret_cast<const char*>(fenetre.data()), fenetre.size()};
}

// Whether a segment with this tag starts at the position.
bool segment_ici(LecteurFichier& lecteur, std::string_view etiquette)
{
    const std::string_view texte = devant(lecteur, etiquette.size() + 1);
    return texte.size() > etiquette.size() && texte.starts_with(etiquette) &&
           est_separateur(static_cast<unsigned char>(texte[etiquette.size()]));
}

Echec una_refusee(const Separateurs& declares)
{
    return Echec(MSG_UNA_DEBUT, {declares.data(), declares.size()}, MSG_UNA_FIN);
}

// Bytes of the input, shown so that every one can be told apart: a blank,
// a control byte, a byte above ASCII and the backslash as \xNN.
std::string octets_lisibles(std::string_view octets)
{
    std::string texte;
    for (const char c : octets) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet > 0x20 && octet < 0x7F && octet != '\\') {
            texte += c;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", octet);
            texte += code;
        }
    }
    return texte;
}

// Where the group should start, something else: said with its place and
// its first bytes.
Echec octets_inattendus(std::uint64_t position, std::string_view octets)
{
    std::string montres = octets_lisibles(octets.substr(0, OCTETS_MONTRES));
    if (octets.size() > OCTETS_MONTRES) montres += "...";
    return std::move(Echec(MSG_AVANT_UNG_DEBUT)
                         .exterieur(std::to_string(position))
                         .texte(MSG_AVANT_UNG_OCTETS)
                         .exterieur(montres)
                         .texte(octets.starts_with(BOM_UTF8) ? MSG_AVANT_UNG_BOM : MSG_AVANT_UNG_FIN));
}

// The header did not lead to a group. When a UNG segment comes later, what
// stands before it is refused; when none does, there is no group to sign
// or verify, which is said as such.
Echec refuser_ce_qui_precede(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin)
{
    const std::uint64_t position = lecteur.position();
    const std::string octets(devant(lecteur, OCTETS_MONTRES + 1));
    lecteur.abandonner_copie();
    std::uint64_t plus_loin = 0;
    if (!octets.empty() && trouver_segment(lecteur, curseur, UNG, plus_loin))
        return octets_inattendus(position, octets);
    return echec_de_recherche(lecteur, chemin, MSG_UNG_ABSENT);
}

// The header refused at the position, where a control byte stands.
Echec controle_refuse(LecteurFichier& lecteur)
{
    const std::string octets(devant(lecteur, OCTETS_MONTRES + 1));
    lecteur.abandonner_copie();
    return octets_inattendus(lecteur.position(), octets);
}

// Consumes the UNB segment through its unreleased terminator. No UNB holds
// a control byte, a line break among them: a reader that ends segments at
// line ends would see a segment start there that this one does not, so the
// header is refused at the first one.
Resultat<> passer_unb(LecteurFichier& lecteur, const char* chemin)
{
    // The release rule is the searches' own: the cursor says when a
    // terminator ended the segment.
    CurseurSegments curseur = CurseurSegments::dans_un_segment();
    while (lecteur.assurer(1)) {
        const auto fenetre = lecteur.disponibles();
        for (std::size_t i = 0; i < fenetre.size(); ++i) {
            if (est_controle(fenetre[i])) {
                lecteur.consommer(i);
                return controle_refuse(lecteur);
            }
            suivre_octets(curseur, fenetre.subspan(i, 1));
            if (curseur.debut_de_segment) {
                lecteur.consommer(i + 1);
                return {};
            }
        }
        lecteur.consommer(fenetre.size());
    }
    return echec_de_recherche(lecteur, chemin, MSG_UNG_ABSENT);
}

} // namespace

Resultat<> trouver_debut_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin,
                                   std::string* unb, std::string* ung)
{
    curseur = CurseurSegments::en_debut_de_segment();
    passer_sauts_de_ligne(lecteur);
    if (const std::string_view una = devant(lecteur, TAILLE_UNA); una.starts_with(UNA)) {
        // Cut short, it is only the start of a file with no group in it.
        if (una.size() < TAILLE_UNA) return echec_de_recherche(lecteur, chemin, MSG_UNG_ABSENT);
        const Separateurs declares = {una[3], una[4], una[6], una[8]};
        if (declares != SEPARATEURS_ORDINAIRES) return una_refusee(declares);
        // The reserved (repetition) character, the sixth: one that is also
        // a separator or the decimal mark makes readers split the segments
        // differently.
        const char reserve = una[7], decimale = una[5];
        if (std::string_view(":+?'").find(reserve) != std::string_view::npos || reserve == decimale)
            return Echec(MSG_UNA_RESERVE_DEBUT, std::string(1, reserve), MSG_UNA_RESERVE_FIN);
        for (std::size_t i = UNA.size(); i < TAILLE_UNA; ++i) {
            if (!est_controle(static_cast<unsigned char>(una[i]))) continue;
            lecteur.consommer(i);
            return controle_refuse(lecteur);
        }
        lecteur.consommer(TAILLE_UNA);
        passer_sauts_de_ligne(lecteur);
    }
    if (segment_ici(lecteur, UNB)) {
        if (unb != nullptr) *unb = devant(lecteur, TAILLE_EN_TETE_GARDEE);
        if (auto passe = passer_unb(lecteur, chemin); !passe) return passe;
        passer_sauts_de_ligne(lecteur);
    }
    curseur = CurseurSegments::en_debut_de_segment();
    if (!segment_ici(lecteur, UNG)) return refuser_ce_qui_precede(lecteur, curseur, chemin);
    if (ung != nullptr) *ung = devant(lecteur, TAILLE_EN_TETE_GARDEE);
    return {};
}

Resultat<> trouver_fin_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin)
{
    std::uint64_t u = 0, e = 0;
    if (!trouver_segment(lecteur, curseur, "UNE", u)) return echec_de_recherche(lecteur, chemin, MSG_UNE_ABSENT);
    if (!trouver_fin_de_segment(lecteur, curseur, e)) return echec_de_recherche(lecteur, chemin, MSG_FIN_UNE_ABSENTE);
    return {};
}

Echec echec_de_recherche(const LecteurFichier& lecteur, const char* chemin, const char* message)
{
    if (!lecteur.erreur_lecture()) return Echec(message);
    return echec_lecture_fichier(lecteur, chemin);
}

Echec echec_lecture_fichier(const LecteurFichier& lecteur, const char* chemin)
{
    return std::move(Echec(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE).cause(lecteur.cause_erreur_lecture()));
}
