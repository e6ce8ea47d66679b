// Naming in en_cours/: a claim is the partner's file under its
// identifier, "_", then the name it arrived under (the identifier alone,
// that name kept beside it in <id>.nom, when both would not fit); beside
// it, its copy <id>.copie and its acknowledgement <id>.accuse. This file
// owns those names, the claim's identifier (a lane's carries its account),
// the claim itself (taken from its arrival folder, given back there, done
// with), and what a restart finds in en_cours/.
#pragma once

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commun/echec.hpp"
#include "recevoir_interchanges/depot.hpp"

inline constexpr std::string_view SUFFIXE_COPIE = ".copie";

// The acknowledgement of receipt written beside the copy.
inline constexpr std::string_view SUFFIXE_ACCUSE = ".accuse";

// After the name received, the acknowledgement's name in accuses/.
inline constexpr std::string_view SUFFIXE_NOM_D_ACCUSE = ".accuse.edi";

// Beside a claim whose arrival name is too long to go into its own name:
// that name.
inline constexpr std::string_view SUFFIXE_NOM = ".nom";

inline constexpr std::size_t LONGUEUR_NOM_MAXIMALE = NAME_MAX;

// In a lane's claim identifier, what comes before the account, and what
// stands for the account's "_", which ends an identifier in a claim's name
// (no account name has a "+").
inline constexpr char SEPARATEUR_DE_COMPTE = '@';

inline constexpr char SOULIGNE_DANS_L_IDENTIFIANT = '+';

struct Reclamation {
    std::string identifiant; // the identifier
    std::string nom;         // the name it arrived under
};

Reclamation lire_reclamation(const std::string& nom_en_cours);

// A file kept beside a claim (its copy, its long name): the identifier
// alone, which has no '_', then the suffix.
bool est_annexe(std::string_view nom, std::string_view suffixe);

// For a file kept beside a claim with that suffix, the claim's identifier.
std::optional<std::string> identifiant_d_annexe(std::string_view nom, std::string_view suffixe);

// Whether a name in en_cours/ is a claim, rather than a claim's copy, a
// name kept beside one, or a hidden name being written.
bool est_reclamation(std::string_view nom);

// The identifier of a claim, from its name in en_cours/.
std::string identifiant_de_reclamation(const std::string& nom_en_cours);

std::string nom_de_copie(const std::string& identifiant);

std::string nom_d_accuse(const std::string& identifiant);

std::string nom_garde(const std::string& identifiant);

// The name it arrived under: in the claim's own name, or, when that was
// too long, in the file kept beside it.
std::string nom_arrive(const Depot& depot, const std::string& nom_en_cours);

// The claim is done with: its file, and the name kept beside it.
bool oublier_reclamation(const Depot& depot, const std::string& nom_en_cours);

// The path of a name in a folder, for the messages.
std::string chemin_dans(const Dossier& dossier, const std::string& nom);

bool existe(const Dossier& dossier, const std::string& nom);

// The claimed file cannot be read: its own failure, tried again later.
Echec reclamation_illisible(const Depot& depot, const std::string& nom_en_cours);

Echec echec_de_rangement(const Dossier& dossier, const std::string& nom);

// An acknowledgement waits in en_cours/ for a folder that is not in
// service: the deposit's, or its lane's.
Echec accuses_hors_service(const Depot& depot, const std::string& nom_accuse);

std::string nouvel_identifiant();

// The identifier of a claim from the lane of compte.
std::string identifiant_de_voie(const std::string& compte);

// The arrival folder a claim was taken from: the deposit's arrivee/, or
// its lane's; none when that lane is no longer served.
const Dossier* arrivee_de(const Depot& depot, const std::string& identifiant);

// Gives a claim back to the arrival folder it was taken from (its lane's,
// for a lane's claim), under the name it arrived with, what was written
// for it dropped: as if it had never been claimed. Nothing when it cannot
// go back (a new upload has the name, its lane is gone), and stays
// claimed; else the name it is under again.
std::optional<std::string> rendre_a_l_arrivee(const Depot& depot, const std::string& nom_en_cours);

// Claims the file nom of the arrival folder (the deposit's arrivee/, or
// that of the lane of compte) by one rename into en_cours/, under a unique
// identifier, "_", then the name it arrived under; a name too long for
// that is kept in en_cours/<identifier>.nom, on the disk first, and the
// file claimed under its identifier alone. A lane's claim carries the
// lane's account in its identifier, after an "@". Gives the claim's name.
Resultat<std::string> reclamer(const Depot& depot, const Dossier& arrivee, const std::string& compte,
                               const std::string& nom);
// The name a claim arrived under, from its name in en_cours/.
std::string nom_arrive_de_reclamation(const std::string& nom_en_cours);
// The path of the arrival folder the claim was taken from: the deposit's
// arrivee/, or its lane's (empty when that lane is no longer served).
std::string chemin_d_arrivee(const Depot& depot, const std::string& nom_en_cours);
// The account of the lane a claim, or a file kept beside one, came from,
// by its identifier; empty for one of the deposit's own arrivee/.
std::string compte_de_l_identifiant(const std::string& identifiant);

// What en_cours/ holds that is to be handled: the claims, and the copies
// and acknowledgements whose claim is gone (the first one's name, and
// their claim's identifier, once for both), names in the order given.
struct InventaireEnCours {
    std::vector<std::string> reclamations;
    std::vector<std::pair<std::string, std::string>> copies_orphelines; // name, identifier
};
InventaireEnCours inventorier_en_cours(const std::vector<std::string>& noms);

// What a restart finds in en_cours/, from its one listing: the identifiers
// whose records the journal is to find (those of the claims and of the
// lone copies and acknowledgements), and what the first pass is to handle
// there, which it takes in place of a listing of its own.
struct RepriseEnCours {
    std::set<std::string> identifiants;
    InventaireEnCours inventaire;
};
// The start of a restart, before the journal is read: what a killed run
// left in en_cours/ that belongs to no claim (a copy being written under a
// hidden name, a name kept for a claim never made) is removed, and what
// is left is taken stock of. en_cours: the folder's names, sorted.
RepriseEnCours preparer_la_reprise(const Depot& depot, const std::vector<std::string>& en_cours);
