/*
 * Runs a receiver's passes: passer() wraps passer_sans_bilan() and sums up what the journal's
 * counts gained. A pass first handles the claims and lone copies already in en_cours/, then goes
 * through the arrival folders, and last commits the batch still open. The outcome of a claim comes
 * back through constater(), which clears or lengthens its retry delay. The loops stop between two
 * files when a signal has set arret_demande or a deposit failure has set panne_du_depot_.
 */
#include "recevoir_interchanges/passage.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commun/fichier.hpp"
#include "commun/ligne_de_commande.hpp"
#include "recevoir_interchanges/messages.hpp"
#include "recevoir_interchanges/pin_refuse.hpp"
#include "commun/sortie_atomique.hpp"
#include "commun/sortie_erreur.hpp"
#include "partenaires/en_vigueur.hpp"
#include "signature/messages_signature.hpp"
#include "signature/phrase_secrete.hpp"
#include "signature/signature_bloc.hpp"
#include "recevoir_interchanges/traitement.hpp"
#include "verification/verification.hpp"

namespace {

// The handlers only store into a sig_atomic_t, which a signal handler may do at any moment; the
// work itself is done by the passes when they look at the flags.
void demander_arret(int)
{
    arret_demande = 1;
}

void demander_relecture(int)
{
    relecture_demandee = 1;
}

} // namespace

volatile std::sig_atomic_t arret_demande = 0;
volatile std::sig_atomic_t relecture_demandee = 0;

void attendre_les_signaux()
{
    struct sigaction action {};
    action.sa_handler = demander_arret;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns at once.
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
    action.sa_handler = demander_relecture;
    ::sigaction(SIGHUP, &action, nullptr);
}

// What was said on standard error, in the journal too.
void noter(Journal& journal, std::string_view evenement, const std::string& texte)
{
    std::string message = texte;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // A note the journal refuses is reported on standard error and goes no further: the caller is
    // not told.
    if (auto note = journal.noter(evenement, message); !note) note.echec().ecrire();
}

// The names in a folder, sorted, without . and ..; fails, with the cause
// of the call that failed, when it cannot be listed: never an empty folder
// for one that could not be read.
Resultat<std::vector<std::string>> lister(const Dossier& dossier)
{
    // Builds the failure from the errno of the moment, so it has to be called before any other
    // system call.
    const auto illisible = [&] { return echec_fichier(MSG_DOSSIER_ILLISIBLE_DEBUT, dossier.chemin(), MSG_FIN_LIGNE); };
    // closedir() closes the descriptor its stream was given, so the stream gets a duplicate and
    // the folder keeps its own. Both share one read position, hence the rewind: without it a
    // second listing would start where the last one ended.
    const int lecture = ::dup(dossier.descripteur());
    if (lecture < 0) return illisible();
    DIR* flux = ::fdopendir(lecture);
    if (flux == nullptr) {
        // Built before close(), which could replace errno.
        Echec echec = illisible();
        ::close(lecture);
        return echec;
    }
    ::rewinddir(flux);
    std::vector<std::string> noms;
    // readdir() returns null both at the end and on an error; only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    while (const dirent* entree = ::readdir(flux)) {
        const std::string_view nom = entree->d_name;
        if (nom != "." && nom != "..") noms.emplace_back(nom);
    }
    if (errno != 0) {
        Echec echec = illisible();
        ::closedir(flux);
        return echec;
    }
    ::closedir(flux);
    std::sort(noms.begin(), noms.end());
    return noms;
}

void Reception::passer()
{
    const auto avant = journal_.enregistres();
    laisses_ = 0;
    passer_sans_bilan();
    const auto apres = journal_.enregistres();
    unsigned long enregistres_du_passage = 0;
    for (std::size_t i = 0; i < apres.size(); ++i) enregistres_du_passage += apres[i] - avant[i];
    enregistres_ += enregistres_du_passage;
    // A watcher says a pass that placed something, or after which
    // what waits is not what waited: never the same line every second
    // while a file settles.
    const bool nouveau = enregistres_du_passage > 0 || laisses_ != laisses_au_passage_precedent_;
    // Stored before the early return below, so that each pass is compared with the one just before
    // it, even a silent one.
    laisses_au_passage_precedent_ = laisses_;
    // A single run always gets its summary. For a watcher, 2 files left after 2 left, with nothing
    // recorded, is silent, and so is going from 2 left to none without a record.
    if (!options_.une_fois && (!nouveau || (enregistres_du_passage == 0 && laisses_ == 0))) return;
    dire_d_un_seul_appel([&] {
        if (enregistres_du_passage == 0 && laisses_ == 0) {
            ecrire_message(MSG_PASSAGE_RIEN);
            return;
        }
        ecrire_message(MSG_PASSAGE);
        for (const DescriptionIssue& d : ISSUES) {
            // The value of the issue is also its index in the journal's counts, and the issue of
            // value 0 is the one written without a separator before it.
            const auto i = static_cast<std::size_t>(d.issue);
            if (i > 0) ecrire_message(MSG_BILAN_SEPARATEUR);
            std::fputs(std::to_string(apres[i] - avant[i]).c_str(), flux_des_messages());
            ecrire_message(d.bilan);
        }
        if (laisses_ > 0) {
            ecrire_message(MSG_BILAN_LAISSES);
            std::fputs(std::to_string(laisses_).c_str(), flux_des_messages());
        }
        ecrire_message(MSG_FIN_LIGNE);
    });
}

Resultat<InventaireEnCours> Reception::inventaire_en_cours()
{
    // The exchange empties the member, so the start's inventory serves once and later passes list
    // the folder.
    if (en_cours_au_depart_) return *std::exchange(en_cours_au_depart_, std::nullopt);
    auto noms = lister(depot_.en_cours);
    if (!noms) return std::move(noms.echec());
    return inventorier_en_cours(*noms);
}

void Reception::passer_sans_bilan()
{
    if (partenaires_ != nullptr && en_vigueur())
        partenaires_->alerter_des_expirations(options_.alerte, depot_.dossier.get());
    // Checked before anything is claimed or delivered: if the deposit's folder has moved, the pass
    // ends here and the failure flag is raised.
    if (const auto deplace = depot_.dossier_deplace()) {
        ecrire_message_fichier(MSG_DOSSIER_DEPLACE_DEBUT, deplace->c_str(), MSG_DOSSIER_DEPLACE_FIN);
        tout_traite_ = false;
        panne_du_depot_ = true;
        return;
    }
    // The lanes are refreshed before arrivees() is called, because that list holds pointers into
    // them.
    if (depot_.avec_voies()) regarder_les_voies(!options_.une_fois);
    auto inventaire = inventaire_en_cours();
    if (!inventaire) {
        arreter_le_passage(inventaire.echec());
        return;
    }
    const InventaireEnCours& en_cours = *inventaire;
    for (const std::string& nom : en_cours.reclamations) {
        if (arret_demande || panne_du_depot_) break;
        // A claim not allowed now stays in en_cours/, where the next listing finds it again.
        if (decision_permise()) traiter_reclame(nom);
    }
    // Not subject to decision_permise(), unlike claims: a lone copy is delivered according to its
    // record.
    for (const auto& [nom, identifiant] : en_cours.copies_orphelines) {
        if (arret_demande || panne_du_depot_) break;
        traiter_copie_orpheline(nom, identifiant);
    }
    std::set<std::string> ignores;
    for (const auto& [arrivee, compte] : arrivees()) {
        if (arret_demande || panne_du_depot_) break;
        auto noms = lister(*arrivee);
        if (!noms) {
            // One unreadable arrival folder counts as a failure of the deposit and stops the pass
            // for the other lanes too.
            arreter_le_passage(noms.echec());
            break;
        }
        for (const std::string& nom : *noms) {
            if (arret_demande || panne_du_depot_) break;
            if (!en_cours_de_transfert(nom)) {
                prendre(*arrivee, compte, nom);
            } else if (ignore_longtemps(*arrivee, nom)) {
                const std::string chemin = arrivee->chemin() + "/" + nom;
                if (!ignores_dits_.contains(chemin)) {
                    dire_d_un_seul_appel([&] {
                        // With lanes, the same name can wait in several folders, so the whole path
                        // is said.
                        ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
                        ecrire_message(MSG_IGNORE_LONGTEMPS);
                    });
                }
                ignores.insert(chemin);
            }
        }
    }
    // Said once while it stays; again if it comes back.
    ignores_dits_ = std::move(ignores);
    sans_place_dits_ = std::move(sans_place_);
    sans_place_.clear();
    // The files in hand are committed, whatever stopped the pass.
    valider_le_lot();
    // deplaces_ is set when a claim or a lone copy is handled; without it there is no
    // consolidation. It is cleared even after a failure, so another attempt waits until it is set
    // again.
    if (auto consolide = deplaces_ ? journal_.consolider() : Resultat<>(); !consolide) {
        consolide.echec().ecrire();
        tout_traite_ = false;
    }
    deplaces_ = false;
}

void Reception::arreter_le_passage(const Echec& panne)
{
    // Only raises the flags: the caller must leave its loop itself, and loops that test
    // panne_du_depot_ end before their next file.
    panne.ecrire();
    tout_traite_ = false;
    panne_du_depot_ = true;
}

std::vector<std::pair<const Dossier*, std::string>> Reception::arrivees() const
{
    // An empty account stands for the deposit's own arrivee/. The pointers lead into depot_, so
    // the lanes must not be refreshed while the list is in use.
    if (!depot_.avec_voies()) return {{&depot_.arrivee, std::string()}};
    std::vector<std::pair<const Dossier*, std::string>> dossiers;
    for (const auto& [compte, voie] : depot_.voies) dossiers.emplace_back(&voie.arrivee, compte);
    return dossiers;
}

void Reception::regarder_les_voies(bool dire)
{
    // The refresh takes place and refusals are said whatever dire is; it silences only the lanes
    // opened and closed.
    const ChangementDesVoies changement = depot_.actualiser_les_voies();
    for (const Echec& refus : changement.refus) refus.ecrire();
    if (!dire) return;
    const auto annoncer = [](const std::vector<std::string>& comptes, const char* message) {
        for (const std::string& compte : comptes) {
            dire_d_un_seul_appel([&] {
                ecrire_message(MSG_VOIE_DU_COMPTE);
                ecrire_texte_echappe(compte);
                ecrire_message(message);
            });
        }
    };
    annoncer(changement.ouvertes, MSG_VOIE_OUVERTE);
    annoncer(changement.fermees, MSG_VOIE_FERMEE);
}

bool Reception::decision_permise()
{
    // Without a partner file, every decision is allowed.
    if (partenaires_ == nullptr || en_vigueur()) return true;
    // A watcher decides it later; a single run leaves it, and says so.
    if (options_.une_fois) {
        ++laisses_;
        tout_traite_ = false;
    }
    return false;
}

// Uses partenaires_ without testing it, so a caller checks for null first, as decision_permise()
// does.
bool Reception::en_vigueur()
{
    const bool demandee = relecture_demandee != 0;
    relecture_demandee = 0;
    return partenaires_->en_vigueur(demandee);
}

void Reception::traiter_reclame(const std::string& nom_en_cours)
{
    deplaces_ = true;
    annoncer_accuses_non_demandes();
    const auto attente = en_attente_.find(nom_en_cours);
    // The claim is still within its retry delay: it is not tried, but the run can no longer say
    // that everything was handled.
    if (attente != en_attente_.end() && Horloge::now() < attente->second.prochain) {
        tout_traite_ = false;
        return;
    }
    // Success here only means the claim has joined the batch; its final outcome comes from
    // valider_le_lot(). A failure goes to constater() at once, and a full batch is committed
    // without waiting for the end of the pass.
    if (auto traite = lot_.traiter(regles_, nom_en_cours); !traite) {
        constater(nom_en_cours, std::move(traite));
    } else if (lot_.plein()) {
        valider_le_lot();
    }
}

void Reception::annoncer_accuses_non_demandes()
{
    if (accuses_non_demandes_dits_ || regles_.accusation != nullptr || !depot_.avec_accuses) return;
    // Set before anything is written, so that a journal that refuses the note does not cause a
    // repeat at the next claim.
    accuses_non_demandes_dits_ = true;
    const std::string texte = dire_d_un_seul_appel([] { ecrire_message(MSG_ACCUSES_NON_DEMANDES.c_str()); });
    noter(journal_, "accuses_non_demandes", texte);
}

void Reception::traiter_copie_orpheline(const std::string& nom, const std::string& identifiant)
{
    deplaces_ = true;
    if (lot_.livrer_copie_orpheline(identifiant)) {
        if (lot_.plein()) valider_le_lot();
        return;
    }
    const std::string chemin = depot_.en_cours.chemin() + "/" + nom;
    laisser_en_le_disant(chemin,
                         [&] { ecrire_message_fichier(MSG_ORPHELINE_DEBUT, chemin.c_str(), MSG_ORPHELINE_FIN); });
}

void Reception::valider_le_lot()
{
    // Runs both in mid-pass, when the batch is full, and at the end of the pass; each claim's own
    // result is passed on, so one may fail while others succeed.
    for (auto& [nom_en_cours, issue] : lot_.valider()) constater(nom_en_cours, std::move(issue));
}

void Reception::constater(const std::string& nom_en_cours, Resultat<> issue)
{
    const auto attente = en_attente_.find(nom_en_cours);
    if (issue) {
        if (attente != en_attente_.end()) en_attente_.erase(attente);
        // Two delays can concern one file: en_attente_ goes by the claim's name, rendus_ by the
        // path in the arrival folder. Success forgets both, so a later file of that name starts
        // afresh.
        rendus_.erase(chemin_d_arrivee(depot_, nom_en_cours) + "/" + nom_arrive_de_reclamation(nom_en_cours));
        return;
    }
    tout_traite_ = false;
    ++laisses_;
    if (issue.echec().portee() == Portee::tout) panne_du_depot_ = true;
    // The claim has gone back to its arrival folder, so its entry in en_attente_ is dropped and
    // rendre() takes over with the path there.
    if (const auto rendue = lot_.rendue(nom_en_cours)) {
        if (attente != en_attente_.end()) en_attente_.erase(attente);
        rendre(chemin_d_arrivee(depot_, nom_en_cours) + "/" + *rendue, *rendue, issue.echec());
        return;
    }
    // The cause is said only at the first failure; later ones just lengthen the delay, until a
    // success or a return to the arrival folder removes the entry.
    if (attente == en_attente_.end()) {
        ecrire_texte_echappe(nom_arrive_de_reclamation(nom_en_cours));
        ecrire_message(MSG_NON_TRAITE);
        issue.echec().ecrire();
        en_attente_[nom_en_cours] = {Horloge::now() + DELAI_INITIAL, DELAI_INITIAL};
    } else {
        // The delays run 1 s, 2 s, 4 s and so on to 256 s at the ninth failure; the tenth would
        // give 512 s and is held to 300 s.
        attente->second.delai = std::min<Horloge::duration>(attente->second.delai * 2, DELAI_MAXIMAL);
        attente->second.prochain = Horloge::now() + attente->second.delai;
    }
}
