#include "recevoir_interchanges/depot.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recevoir_interchanges/messages.hpp"

namespace {

// The path from the root, so that the journal's destinations do not depend
// on the directory the program was started in; the path as given when the
// system cannot say.
std::string absolu(const std::string& chemin)
{
    char* const resolu = ::realpath(chemin.c_str(), nullptr);
    if (resolu == nullptr) return chemin;
    std::string texte = resolu;
    std::free(resolu);
    return texte;
}

} // namespace

Resultat<> Depot::ouvrir(const char* chemin_depot, const std::map<std::string, std::string>& ailleurs, bool accuses)
{
    chemin = chemin_depot;
    dossier = Descripteur(::open(chemin_depot, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dossier.valide()) return echec_fichier(MSG_DEPOT_INUTILISABLE_DEBUT, chemin_depot, MSG_FIN_LIGNE);
    // Root on another account's deposit would leave folders and a journal
    // that account can no longer use: refused before anything is made.
    struct stat proprietaire {};
    if (::geteuid() == 0 && ::fstat(dossier.get(), &proprietaire) == 0 && proprietaire.st_uid != 0) {
        const passwd* compte = ::getpwuid(proprietaire.st_uid);
        const std::string nom = compte != nullptr ? compte->pw_name : std::to_string(proprietaire.st_uid);
        return std::move(Echec(MSG_ROOT_DEBUT, chemin_depot, MSG_ROOT_MILIEU)
                             .exterieur(nom)
                             .texte(MSG_ROOT_LANCER)
                             .exterieur(nom)
                             .texte(MSG_ROOT_FIN));
    }
    // The lock is the deposit directory's own: nothing to leave behind.
    if (::flock(dossier.get(), LOCK_EX | LOCK_NB) != 0)
        return Echec(MSG_DEPOT_VERROUILLE_DEBUT, chemin_depot, MSG_DEPOT_VERROUILLE_FIN);
    struct stat deja {};
    const std::string nom_accuses(DOSSIER_ACCUSES);
    avec_accuses = accuses || ailleurs.contains(nom_accuses) ||
                   ::fstatat(dossier.get(), nom_accuses.c_str(), &deja, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat etats[NOMBRE_DE_DOSSIERS + 1] = {};
    for (std::size_t i = 0; i < nombre_de_dossiers(); ++i) {
        const std::string nom(nom_de_dossier(i));
        const auto place = ailleurs.find(nom);
        const std::string sous_chemin = place != ailleurs.end() ? place->second : chemin + "/" + nom;
        if (::mkdir(sous_chemin.c_str(), 0750) != 0 && errno != EEXIST)
            return echec_fichier(MSG_DEPOT_INUTILISABLE_DEBUT, sous_chemin, MSG_FIN_LIGNE);
        // A folder of the deposit itself is never followed elsewhere by a
        // link that whoever can write in the deposit could have put there;
        // a place given on the command line is the administrator's choice.
        struct stat lien {};
        if (place == ailleurs.end() && ::lstat(sous_chemin.c_str(), &lien) == 0 && S_ISLNK(lien.st_mode))
            return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, sous_chemin, MSG_DOSSIER_LIEN);
        Dossier& sous_dossier = dossier_numero(i);
        if (!sous_dossier.ouvrir(absolu(sous_chemin).c_str()) || ::fstat(sous_dossier.descripteur(), &etats[i]) != 0)
            return echec_fichier(MSG_DEPOT_INUTILISABLE_DEBUT, sous_chemin, MSG_FIN_LIGNE);
        // Files move between the folders by renaming alone: one file
        // system, and as many folders as names, or a file would be taken
        // for another's.
        for (std::size_t j = 0; j < i; ++j) {
            if (etats[i].st_dev != etats[j].st_dev)
                return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, sous_dossier.chemin(), MSG_AUTRE_SYSTEME_DE_FICHIERS);
            if (etats[i].st_ino == etats[j].st_ino)
                return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, sous_dossier.chemin(), MSG_DOSSIER_EN_DOUBLE);
        }
    }
    // Files are taken out of these two: held by this instance alone, even
    // when another deposit names them too.
    for (const Dossier* source : {&arrivee, &en_cours}) {
        if (::flock(source->descripteur(), LOCK_EX | LOCK_NB) != 0)
            return Echec(MSG_DEPOT_VERROUILLE_DEBUT, source->chemin(), MSG_DEPOT_VERROUILLE_FIN);
    }
    return {};
}

bool Depot::rendre_durable() const
{
    return ::syncfs(en_cours.descripteur()) == 0;
}

std::optional<std::string> Depot::dossier_deplace() const
{
    for (std::size_t i = 0; i < nombre_de_dossiers(); ++i) {
        const Dossier* d = &dossier_numero(i);
        struct stat par_le_nom {
        }, tenu{};
        if (::fstat(d->descripteur(), &tenu) != 0 || ::stat(d->chemin().c_str(), &par_le_nom) != 0 ||
            par_le_nom.st_dev != tenu.st_dev || par_le_nom.st_ino != tenu.st_ino)
            return d->chemin();
    }
    return std::nullopt;
}
