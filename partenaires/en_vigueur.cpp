/*
 * Answers, before a decision, whether the partner file may be used, and warns of keys about to
 * end. en_vigueur() returns the remembered verdict while the tracker sees no change; otherwise
 * relire() asks the tracker again and sets the verdict and, on refusal, the text and the clock
 * that rappeler() works from. The expiry warnings run apart: they go through the partners the
 * tracker holds, and look for the last day warned in memory first, then in the folder.
 */
#include "partenaires/en_vigueur.hpp"

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "commun/fichier.hpp"
#include "commun/sortie_erreur.hpp"
#include "edifact/en_tete.hpp"
#include "partenaires/messages_partenaires.hpp"

namespace {

// The day the expiry warnings were last given, in the folder; -1 when none
// is known.
constexpr char JOUR_D_ALERTE[] = "alerte_expiration";
constexpr char JOUR_D_ALERTE_NOUVEAU[] = ".alerte_expiration.nouveau";

// Gives -1 for a missing, short or malformed note alike; today never equals -1, so doubt leads to
// a warning, not to silence.
Jour jour_d_alerte_du_dossier(int dossier)
{
    const Descripteur fichier(::openat(dossier, JOUR_D_ALERTE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char texte[16];
    const ssize_t lus = fichier.valide() ? lire(fichier.get(), texte, sizeof texte) : -1;
    if (lus < 10) return -1;
    return lire_jour(std::string_view(texte, 10)).value_or(-1);
}

// Replaced whole, through the folder's descriptor, unsynced: a crash loses
// at most one day's "once".
void noter_jour_d_alerte(int dossier, Jour jour)
{
    const std::string texte = texte_jour(jour) + "\n";
    const Descripteur fichier(
        ::openat(dossier, JOUR_D_ALERTE_NOUVEAU, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!fichier.valide()) return;
    // Renamed only once fully written, so a reader finds the old day or the new one, not half a
    // line; either failure removes the temporary file.
    if (!ecrire_tout(fichier.get(), texte.data(), texte.size()) ||
        ::renameat(dossier, JOUR_D_ALERTE_NOUVEAU, dossier, JOUR_D_ALERTE) != 0)
        ::unlinkat(dossier, JOUR_D_ALERTE_NOUVEAU, 0);
}

} // namespace

bool PartenairesEnVigueur::en_vigueur(bool relecture_demandee)
{
    if (!relecture_demandee && suivi_.inchange()) {
        if (!en_vigueur_) rappeler();
        return en_vigueur_;
    }
    // Not settled yet: read again after a pause, not before each of the
    // files that wait meanwhile.
    const auto maintenant = std::chrono::steady_clock::now();
    if (!relecture_demandee && !premiere_ && maintenant < prochaine_lecture_) return false;
    // The first look, at the start, waits a little for the file to settle.
    for (int essai = 0;; ++essai) {
        // At the start, 31 readings at most with 30 pauses of 100 ms between them, about 3
        // seconds; later, one reading per call.
        if (relire() != SuiviDesPartenaires::Issue::instable) break;
        prochaine_lecture_ = std::chrono::steady_clock::now() + PAUSE;
        if (!premiere_ || essai >= ESSAIS_AU_DEMARRAGE) break;
        std::this_thread::sleep_for(PAUSE);
    }
    // Cleared after the readings, since relire() uses it to keep the first taking quiet.
    premiere_ = false;
    return en_vigueur_;
}

void PartenairesEnVigueur::alerter_des_expirations(unsigned long jours, int dossier)
{
    const Jour jour = aujourd_hui();
    if (jour == jour_alerte_) return;
    // Once a day for the folder, not for each run: cron may start one
    // every minute.
    if (jour_alerte_ < 0) jour_alerte_ = jour_d_alerte_du_dossier(dossier);
    if (jour == jour_alerte_) return;
    jour_alerte_ = jour;
    // Noted before anything is said: once the note is kept, a run stopped halfway through the
    // partners does not begin again that day.
    noter_jour_d_alerte(dossier, jour);
    for (const Partie& partenaire : suivi_.partenaires().noms()) {
        const auto fin = suivi_.partenaires().fin_de_validite(partenaire, jour);
        const std::string nom = texte_partie(partenaire);
        // No end at all means nothing to warn of. With 30 days given, a key ending in 29 is told,
        // one ending in 30 is not. The cast keeps the comparison signed: a partner without a valid
        // key gives -1, which as unsigned would pass for a far end.
        if (!fin || *fin - jour >= static_cast<Jour>(jours)) continue;
        noter_("expiration_cle", dire_d_un_seul_appel([&] {
                   ecrire_message(MSG_EXPIRATION_DEBUT);
                   ecrire_texte_echappe(nom);
                   if (*fin < jour) {
                       ecrire_message(MSG_EXPIRATION_AUCUNE);
                       return;
                   }
                   ecrire_message(MSG_EXPIRATION_LE);
                   std::fputs((texte_jour(*fin) + " (" + std::to_string(*fin - jour)).c_str(), flux_des_messages());
                   ecrire_message(MSG_EXPIRATION_FIN);
               }));
    }
}

SuiviDesPartenaires::Issue PartenairesEnVigueur::relire()
{
    auto relecture = suivi_.relire();
    // A file not settled yet also ends the previous verdict: decisions stop until a reading is
    // taken.
    en_vigueur_ = relecture.issue == SuiviDesPartenaires::Issue::prise;
    if (relecture.issue == SuiviDesPartenaires::Issue::refusee) {
        refus_ = dire_d_un_seul_appel([&] {
            relecture.refus->ecrire();
            ecrire_message(MSG_PARTENAIRES_EN_ATTENTE);
        });
        noter_("partenaires_refuse", refus_);
        dernier_rappel_ = std::chrono::steady_clock::now();
    }
    if (en_vigueur_ && !premiere_) {
        const Partenaires& partenaires = suivi_.partenaires();
        noter_("partenaires_relu", dire_d_un_seul_appel([&] {
                   ecrire_message(MSG_PARTENAIRES_RELU_DEBUT);
                   ecrire_texte_echappe(suivi_.chemin());
                   std::fputs((" : " + std::to_string(partenaires.noms().size()) + " partenaire(s), " +
                               std::to_string(partenaires.cles().size()))
                                  .c_str(),
                              flux_des_messages());
                   ecrire_message(MSG_PARTENAIRES_RELU_FIN);
               }));
    }
    return relecture.issue;
}

void PartenairesEnVigueur::rappeler()
{
    const auto maintenant = std::chrono::steady_clock::now();
    if (maintenant - dernier_rappel_ < RAPPEL) return;
    dernier_rappel_ = maintenant;
    // Not passed to noter_: the caller records a refusal when it is read, not at each reminder.
    dire_d_un_seul_appel([&] { std::fputs(refus_.c_str(), flux_des_messages()); });
}
