// One interchange claimed into en_cours/: copied once into a file of our
// own, verified on that copy, its outcome decided and journalled, then
// handed over by one rename into exactly one of acceptes/, refuses/,
// erreurs/ or doublons/, under a name nothing had.
//
// The life of a claim, and where a crash can fall:
//   1. en_cours/<id>_<name>        the partner's file, claimed
//   2. en_cours/<id>.copie          our copy, whole, synced and named
//   3. the journal's record         synced: the decision, the copy's size
//                                   and SHA-256
//   4. rename of <id>.copie into its folder: the commit
//   5. unlink of the claim
// A restart finds the claim and, by its identifier, the record: without a
// record the copy is dropped and the claim handled anew (1, 2); with one,
// a copy still there is renamed once its bytes are checked against the
// record (3), and a copy gone was handed over (4). Nothing is read again
// from the partner's file after step 2, which a partner who kept it open
// could still change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "depot.hpp"
#include "journal.hpp"
#include "verification.hpp"

struct ReglesDeReception {
    Confiance confiance; // the partners in force, or the key fixed at the build
    bool accepter_non_couvert = false;
};

// Claims the file arrivee/nom by one rename into en_cours/, under a unique
// identifier, "_", then the name it arrived under; a name too long for
// that is kept in en_cours/<identifier>.nom, on the disk first, and the
// file claimed under its identifier alone. Gives the claim's name.
Resultat<std::string> reclamer(const Depot& depot, const std::string& nom);
// Whether a name in en_cours/ is a claim, rather than a claim's copy, a
// name kept beside one, or a hidden name being written.
bool est_reclamation(std::string_view nom);
// For a name kept beside a claim, the claim's identifier.
std::optional<std::string> reclamation_d_un_nom_garde(std::string_view nom);
// The identifier of a claim, from its name in en_cours/.
std::string identifiant_de_reclamation(const std::string& nom_en_cours);
// The name it arrived under.
std::string nom_arrive_de_reclamation(const std::string& nom_en_cours);

// Why a claim was left as it is: a failure of this machine (a disk full, an
// I/O error, a journal out of order), never a verdict on the file. Of the
// file's own (it cannot be read), or of the deposit (then nothing else can
// be handled either).
struct PanneLocale {
    Echec echec;
    bool propre_au_fichier = false;
};

// Handles the file en_cours/nom_en_cours, or finishes what a crash left of
// it. Nothing when it is placed; otherwise the claim stays in en_cours/ for
// a later pass.
std::optional<PanneLocale> traiter(const Depot& depot, Journal& journal, const ReglesDeReception& regles,
                                   const std::string& nom_en_cours);
