// The deposit directory and the layout this program owns below it:
// arrivee/ (where the partner writes), en_cours/, acceptes/, refuses/,
// erreurs/, doublons/ and journal.jsonl. One instance at a time.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "commun/fichier.hpp"
#include "recevoir_interchanges/index_acceptes.hpp"
#include "recevoir_interchanges/issue.hpp"
#include "commun/sortie_atomique.hpp"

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

    // Opens the deposit, takes its lock, and creates the folders that are
    // missing (arrivee/ included), each at its place in the deposit unless
    // ailleurs gives another path for its name ("acceptes"...). The
    // acknowledgements' folder is opened (created) when accuses says so,
    // or when ailleurs names it, or when it is there already: what a
    // killed run left to deliver into it is delivered. Fails when the
    // deposit cannot be used or another instance holds it.
    Resultat<> ouvrir(const char* chemin_depot, const std::map<std::string, std::string>& ailleurs = {},
                      bool accuses = false);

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
    // are on one file system, synced at once.
    bool rendre_durable() const;
};
