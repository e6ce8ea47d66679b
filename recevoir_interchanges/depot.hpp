// The deposit directory and the layout this program owns below it:
// arrivee/ (where the partner writes), en_cours/, acceptes/, refuses/,
// erreurs/, doublons/, accuses/ when acknowledgements of receipt are sent,
// and the journal (journal.jsonl, the files its rotation leaves, and its
// index, journal.index); each folder may be placed elsewhere on the same
// file system. One instance at a time. Under --entrees, the partners write
// into lanes instead, one per account, each with its own arrival and
// acknowledgements' folders.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "commun/fichier.hpp"
#include "recevoir_interchanges/index_acceptes.hpp"
#include "recevoir_interchanges/issue.hpp"
#include "commun/sortie_atomique.hpp"

// The lane of one partner account, DOSSIER/COMPTE/: its arrivee/, where
// the account uploads, and its accuses/, where its acknowledgements go.
// Both are the administrator's to make (the lane is the account's SFTP
// root, which root owns): the program only opens them.
struct Voie {
    std::string compte;
    Dossier arrivee;
    Dossier accuses;
    bool avec_accuses = false; // accuses/ open
    // The group of accuses/, given to each acknowledgement before it goes
    // there: the lane's account reads it through that group.
    gid_t groupe_accuses = 0;
};

// What a look at the lanes' folder found changed.
struct ChangementDesVoies {
    std::vector<std::string> ouvertes, fermees; // accounts
    // The folders that are no lane in service, said when their cause is
    // new: path, and why.
    std::vector<Echec> refus;
};

struct Depot {
    std::string chemin;
    Descripteur dossier; // locked for the program's lifetime
    Dossier arrivee, en_cours;
    // One for each outcome, in the order of the outcomes' table.
    std::array<Dossier, std::size(ISSUES)> sorties;
    // Where the acknowledgements of receipt go, when they are in use: the
    // last of the folders, numbered NOMBRE_DE_DOSSIERS.
    Dossier accuses;
    bool avec_accuses = false;
    // Under --entrees: the lanes' folder, and the lanes in service, by
    // account.
    std::string chemin_entrees;
    Dossier entrees;
    std::map<std::string, Voie> voies;
    bool accuses_demandes = false;
    // Why each folder of the lanes' folder is no lane, as last said.
    std::map<std::string, std::string> refus_des_voies;

    // Opens the deposit, takes its lock, and creates the folders that are
    // missing (arrivee/ included), each at its place in the deposit unless
    // ailleurs gives another path for its name ("acceptes"...). The
    // acknowledgements' folder is opened (created) when accuses says so,
    // or when ailleurs names it, or when it is there already: what a
    // killed run left to deliver into it is delivered. Fails when the
    // deposit cannot be used or another instance holds it.
    // With entrees, the folder of the lanes, held like the deposit's own
    // folders (it must not move), and no arrivee/ nor accuses/ of the
    // deposit's own unless a killed run left an acknowledgement there.
    Resultat<> ouvrir(const char* chemin_depot, const std::map<std::string, std::string>& ailleurs = {},
                      bool accuses = false, const char* entrees = nullptr);

    bool avec_voies() const { return !chemin_entrees.empty(); }
    // Looks at the lanes' folder: a folder named like an account, with an
    // arrivee/ (and, when acknowledgements are sent, an accuses/), on the
    // deposit's file system, is a lane in service; one that was and is no
    // longer (removed, moved, replaced) is dropped. Its arrivee/ is locked
    // as the deposit's own is.
    ChangementDesVoies actualiser_les_voies();
    // The lane in service of that account; none when there is none.
    const Voie* voie(const std::string& compte) const;

    // The folder where a file of that outcome goes.
    const Dossier& dossier_de(Issue issue) const { return sorties[static_cast<std::size_t>(issue)]; }
    // A folder whose path no longer leads to the directory held (moved,
    // removed, replaced): the journal would name places the files are not
    // in, and the partner would write where nobody looks.
    std::optional<std::string> dossier_deplace() const;
    // The folders in use: those of the table, and the acknowledgements'.
    std::size_t nombre_de_dossiers() const { return NOMBRE_DE_DOSSIERS + (avec_accuses ? 1 : 0); }
    // The folder named nom_de_dossier(i).
    const Dossier& dossier_numero(std::size_t i) const
    {
        return i == 0 ? arrivee : i == 1 ? en_cours : i < NOMBRE_DE_DOSSIERS ? sorties[i - 2] : accuses;
    }
    Dossier& dossier_numero(std::size_t i) { return const_cast<Dossier&>(std::as_const(*this).dossier_numero(i)); }
    // Where the journal's index is, for the messages.
    std::string chemin_de_l_index() const { return chemin + "/" + IndexDesAcceptes::NOM; }
    // Puts on the disk all that the folders hold, names and files: they
    // are on one file system, synced at once. Fails with the sync's cause.
    Resultat<> rendre_durable() const;
};
