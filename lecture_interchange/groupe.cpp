/*
 * Locates the bounds of an interchange's first group by chaining segment searches on one reader
 * and one cursor. Each search goes on from where the previous one left them, so the start must be
 * found before the end.
 */
#include "groupe.hpp"

#include "fichier.hpp"
#include "messages_communs.hpp"
#include "sortie_erreur.hpp"

namespace {

void signaler_una_refusee(const Separateurs& declares)
{
    ecrire_message(MSG_UNA_DEBUT);
    ecrire_texte_echappe({declares.data(), declares.size()});
    ecrire_message(MSG_UNA_FIN);
}

} // namespace

bool trouver_debut_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin, std::uint64_t& g)
{
    Separateurs declares{};
    if (!passer_una(lecteur, curseur, declares)) {
        signaler_una_refusee(declares);
        return false;
    }
    if (!trouver_segment(lecteur, curseur, "UNG", g)) return signaler_echec(lecteur, chemin, MSG_UNG_ABSENT);
    return true;
}

const char* trouver_fin_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t& e)
{
    std::uint64_t u = 0;
    if (!trouver_segment(lecteur, curseur, "UNE", u)) return MSG_UNE_ABSENT;
    // Searches on from the UNE just found; a terminator met earlier would belong to another
    // segment.
    if (!trouver_fin_de_segment(lecteur, curseur, e)) return MSG_FIN_UNE_ABSENTE;
    return nullptr;
}

bool signaler_echec(const LecteurFichier& lecteur, const char* chemin, const char* message)
{
    // A search fails in the same way for an absent segment and for a failed read, so the reader's
    // flag decides which message is true.
    if (lecteur.erreur_lecture()) {
        ecrire_message_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE);
    } else {
        ecrire_message(message);
    }
    return false;
}
