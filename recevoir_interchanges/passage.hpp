// The passes of a receiver over its deposit: each finishes what
// en_cours/ holds, then takes what the arrival folders hold (the deposit's
// arrivee/, or each lane's), committing the claims by groups; what it did
// is summed up. Reception owns what a pass remembers from one to the next
// (the back-off of a failed claim, what was said once); watching runs
// passes at each change of the arrival folders until SIGTERM or SIGINT.
#pragma once

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "commun/echec.hpp"
#include "partenaires/en_vigueur.hpp"
#include "recevoir_interchanges/depot.hpp"
#include "recevoir_interchanges/en_cours.hpp"
#include "recevoir_interchanges/journal.hpp"
#include "recevoir_interchanges/traitement.hpp"

struct Options {
    bool une_fois = false;
    double stabilite = 2.0;    // seconds
    unsigned long alerte = 30; // days before a partner's last valid key ends
};

// Set by SIGTERM or SIGINT (the file in hand is finished, then the
// program stops), and by SIGHUP (the partner file is read again before the
// next file), once attendre_les_signaux() has put their handlers.
extern volatile std::sig_atomic_t arret_demande;
extern volatile std::sig_atomic_t relecture_demandee;
void attendre_les_signaux();

// What was said on standard error, in the journal too.
void noter(Journal& journal, std::string_view evenement, const std::string& texte);

// The names in a folder, sorted, without . and ..; fails, with the cause
// of the call that failed, when it cannot be listed: never an empty folder
// for one that could not be read.
Resultat<std::vector<std::string>> lister(const Dossier& dossier);

// Files a transfer is still writing under a name of its own.
bool en_cours_de_transfert(std::string_view nom);

// One receiver's passes over its deposit, and what they remember.
class Reception {
public:
    Reception(Depot& depot, Journal& journal, ReglesDeReception& regles, const Options& options,
              PartenairesEnVigueur* partenaires)
        : depot_(depot), journal_(journal), regles_(regles), options_(options), partenaires_(partenaires),
          lot_(depot, journal)
    {
    }

    // One pass: what a previous run left in en_cours/, then arrivee/; its
    // summary when it did something, or, run once, in any case.
    void passer();
    // What the start found in en_cours/, which the first pass handles in
    // place of a listing of its own: nothing has changed there since, the
    // deposit being locked and nothing claimed before that pass.
    void partir_de(InventaireEnCours en_cours) { en_cours_au_depart_ = std::move(en_cours); }

    // Records written since the start.
    unsigned long enregistres() const { return enregistres_; }
    bool tout_traite() const { return tout_traite_; }

    // A failure that no file of its own caused (a disk full, an I/O error,
    // the journal out of order): nothing more can be handled until it is
    // mended, so the program stops, non-zero, for its supervisor.
    bool panne_du_depot() const { return panne_du_depot_; }

    // The lanes' folder looked at again: each folder that is no lane in
    // service said once for its cause; with dire, each lane put in or out
    // of service said too.
    void regarder_les_voies(bool dire);

private:
    void passer_sans_bilan();
    // What en_cours/ holds to be handled: the start's stock the first
    // time, else the folder listed now.
    Resultat<InventaireEnCours> inventaire_en_cours();

    // A failure of the deposit, whatever met it: said, and nothing more is
    // handled until it is mended.
    void arreter_le_passage(const Echec& panne);

    // The arrival folders, with the account of each: the deposit's own
    // arrivee/, or each lane's, in the order of their accounts.
    std::vector<std::pair<const Dossier*, std::string>> arrivees() const;
    // Whether the partner file in force allows a decision now: looked at
    // before each file. When it does not, the file waits where it is.
    bool decision_permise();

    // The partner file in force, read again first when SIGHUP asked.
    bool en_vigueur();

    using Horloge = std::chrono::steady_clock;

    // A claim that failed for a cause of its own is tried again after a
    // delay that doubles, up to a ceiling; the cause is said once.
    struct Attente {
        Horloge::time_point prochain;
        Horloge::duration delai;
    };

    static constexpr auto DELAI_INITIAL = std::chrono::seconds(1);
    static constexpr auto DELAI_MAXIMAL = std::chrono::minutes(5);

    void traiter_reclame(const std::string& nom_en_cours);

    // A deposit that has answered with acknowledgements, run without them
    // (a cron line or a unit given other options): said once, before the
    // first file this run decides, on standard error and in the journal.
    void annoncer_accuses_non_demandes();

    // A copy with no claim: delivered when its record describes it, else
    // left where it is, said once, and counted as left.
    void traiter_copie_orpheline(const std::string& nom, const std::string& identifiant);

    // A file left where it is, never in silence: counted as left, and said
    // once while it stays.
    template <class Dire> void laisser_en_le_disant(const std::string& chemin, Dire dire)
    {
        ++laisses_;
        tout_traite_ = false;
        if (laisses_dits_.insert(chemin).second) dire();
    }

    void valider_le_lot();

    // What came of a claim: placed, or left, its cause said once and the
    // next try delayed.
    void constater(const std::string& nom_en_cours, Resultat<> issue);

    // A claim given back to its arrival folder (chemin, the name nom in
    // it): said, with its cause, and claimed again after a delay that
    // doubles while it comes back.
    void rendre(const std::string& chemin, const std::string& nom, const Echec& cause);

    // A name of a transfer still running whose content has not changed for
    // an hour: most likely a transfer that ended without its final rename.
    bool ignore_longtemps(const Dossier& arrivee, const std::string& nom) const;

    // Whether the copy of the file fits in the free space of the deposit,
    // beside the margin its journal needs; a file that goes to erreurs/
    // uncopied always does. One that does not waits in arrivee/, said once
    // while it waits, while the others go on.
    bool place_pour(const std::string& chemin, const std::string& nom, const struct stat& etat);

    // Whether a file given back to arrivee/ for want of space waits still
    // before it is claimed again: the delay doubles at each return.
    bool rendu_en_attente(const std::string& chemin);

    // A file that waits in arrivee/ for something that will come (room):
    // a watcher takes it later; a single run leaves it, counted.
    void laisser_pour_plus_tard();

    // A file that could not be claimed: left in its arrival folder (by its
    // path), its cause said once and the next try delayed as for a claim
    // that failed; a failure of the deposit stops the pass.
    void non_pris(const std::string& chemin, const std::string& nom, const Echec& cause);

    // Claims a settled file by one rename into en_cours/, then handles it.
    // A link, a FIFO or a device is claimed as it is, never opened.
    void prendre(const Dossier& arrivee, const std::string& compte, const std::string& nom);

    Depot& depot_;
    Journal& journal_;
    ReglesDeReception& regles_;
    const Options& options_;
    PartenairesEnVigueur* partenaires_;
    bool tout_traite_ = true;
    bool deplaces_ = false;
    bool panne_du_depot_ = false;
    bool accuses_non_demandes_dits_ = false;
    std::map<std::string, Attente> en_attente_;
    // In this pass, the files left for a later one: not settled, waiting
    // for room, for the partner file or for the delay after a failure, a
    // claim that failed, a lone copy no record describes.
    unsigned long laisses_ = 0;
    unsigned long laisses_au_passage_precedent_ = 0;
    unsigned long enregistres_ = 0;      // since the start
    std::set<std::string> ignores_dits_; // paths
    // Files that wait in an arrival folder for room, by path: said in an
    // earlier pass, and seen in this one.
    std::set<std::string> sans_place_dits_, sans_place_;
    std::map<std::string, Attente> rendus_; // by path in its arrival folder
    std::set<std::string> laisses_dits_;    // paths of files left and said: an arrival whose stat failed, a lone copy
    Lot lot_;
    std::optional<InventaireEnCours> en_cours_au_depart_; // until the first pass takes it
};

// Watches the arrival folders until SIGTERM or SIGINT: a pass at each
// change, and at least every second (files settling, changes inotify did
// not report).
void surveiller(const Depot& depot, Reception& reception);
