#include "recevoir_interchanges/depot.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "partenaires/partenaires.hpp"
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

Resultat<> Depot::ouvrir(const char* chemin_depot, const std::map<std::string, std::string>& ailleurs, bool accuses,
                         const char* chemin_des_entrees)
{
    chemin = chemin_depot;
    if (chemin_des_entrees != nullptr) chemin_entrees = absolu(chemin_des_entrees);
    accuses_demandes = accuses;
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
    // With lanes, the acknowledgements go to theirs: the deposit's own is
    // only what an earlier run without lanes left.
    avec_accuses = (accuses && !avec_voies()) || ailleurs.contains(nom_accuses) ||
                   ::fstatat(dossier.get(), nom_accuses.c_str(), &deja, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat etats[NOMBRE_DE_DOSSIERS + 1] = {};
    // With lanes, no arrivee/ of the deposit's own: its stat is en_cours/'s.
    for (std::size_t i = avec_voies() ? 1 : 0; i < nombre_de_dossiers(); ++i) {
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
        for (std::size_t j = avec_voies() ? 1 : 0; j < i; ++j) {
            if (etats[i].st_dev != etats[j].st_dev)
                return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, sous_dossier.chemin(), MSG_AUTRE_SYSTEME_DE_FICHIERS);
            if (etats[i].st_ino == etats[j].st_ino)
                return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, sous_dossier.chemin(), MSG_DOSSIER_EN_DOUBLE);
        }
    }
    // Files are taken out of these two: held by this instance alone, even
    // when another deposit names them too.
    for (const Dossier* source : {&arrivee, &en_cours}) {
        if (source == &arrivee && avec_voies()) continue;
        if (::flock(source->descripteur(), LOCK_EX | LOCK_NB) != 0)
            return Echec(MSG_DEPOT_VERROUILLE_DEBUT, source->chemin(), MSG_DEPOT_VERROUILLE_FIN);
    }
    if (!avec_voies()) return {};
    struct stat etat {};
    if (!entrees.ouvrir(chemin_entrees.c_str()) || ::fstat(entrees.descripteur(), &etat) != 0)
        return echec_fichier(MSG_DEPOT_INUTILISABLE_DEBUT, chemin_entrees, MSG_FIN_LIGNE);
    if (etat.st_dev != etats[1].st_dev)
        return Echec(MSG_DEPOT_INUTILISABLE_DEBUT, chemin_entrees, MSG_AUTRE_SYSTEME_DE_FICHIERS);
    return {};
}

namespace {

// The names in a folder, without . and ..; empty when it cannot be read.
std::vector<std::string> noms_dans(const Dossier& dossier)
{
    std::vector<std::string> noms;
    DIR* flux = ::fdopendir(::dup(dossier.descripteur()));
    if (flux == nullptr) return noms;
    ::rewinddir(flux);
    while (const dirent* entree = ::readdir(flux)) {
        const std::string_view nom = entree->d_name;
        if (nom != "." && nom != "..") noms.emplace_back(nom);
    }
    ::closedir(flux);
    return noms;
}

// Whether the path still leads to the directory held.
bool toujours_la(const Dossier& dossier)
{
    struct stat par_le_nom {
    }, tenu{};
    return ::fstat(dossier.descripteur(), &tenu) == 0 && ::stat(dossier.chemin().c_str(), &par_le_nom) == 0 &&
           par_le_nom.st_dev == tenu.st_dev && par_le_nom.st_ino == tenu.st_ino;
}

// A folder of a lane, a directory itself (never followed through a link,
// which only root could put there, but which would lead out of the lane),
// on the deposit's file system. Fails with why it is no lane's folder.
Resultat<> ouvrir_dossier_de_voie(Dossier& dossier, const std::string& chemin, dev_t systeme)
{
    struct stat etat {};
    if (::lstat(chemin.c_str(), &etat) != 0) return echec_fichier(MSG_VOIE_DEBUT, chemin, MSG_FIN_LIGNE);
    if (S_ISLNK(etat.st_mode)) return Echec(MSG_VOIE_DEBUT, chemin, MSG_VOIE_LIEN);
    if (!S_ISDIR(etat.st_mode)) return Echec(MSG_VOIE_DEBUT, chemin, MSG_VOIE_PAS_UN_DOSSIER);
    if (!dossier.ouvrir(chemin.c_str()) || ::fstat(dossier.descripteur(), &etat) != 0)
        return echec_fichier(MSG_VOIE_DEBUT, chemin, MSG_FIN_LIGNE);
    if (etat.st_dev != systeme) return Echec(MSG_VOIE_DEBUT, chemin, MSG_AUTRE_SYSTEME_DE_FICHIERS);
    return {};
}

} // namespace

ChangementDesVoies Depot::actualiser_les_voies()
{
    ChangementDesVoies changement;
    struct stat etat {};
    const dev_t systeme = ::fstat(en_cours.descripteur(), &etat) == 0 ? etat.st_dev : 0;
    std::map<std::string, std::string> refus;
    const auto refuser = [&](const std::string& nom, Echec echec) {
        std::string texte = echec.texte_utf8();
        const auto dit = refus_des_voies.find(nom);
        if (dit == refus_des_voies.end() || dit->second != texte) changement.refus.push_back(std::move(echec));
        refus[nom] = std::move(texte);
    };
    std::vector<std::string> noms = noms_dans(entrees);
    std::sort(noms.begin(), noms.end());
    std::map<std::string, Voie> trouvees;
    for (const std::string& nom : noms) {
        const std::string racine = chemin_entrees + "/" + nom;
        if (!nom_de_compte_valide(nom)) {
            // A hidden name is no one's: passed over in silence.
            if (!nom.starts_with('.')) refuser(nom, Echec(MSG_VOIE_DEBUT, racine, MSG_VOIE_NOM_INVALIDE));
            continue;
        }
        // A lane in service stays as it is while its folders are still
        // where they were.
        if (const auto tenue = voies.find(nom); tenue != voies.end() && toujours_la(tenue->second.arrivee) &&
                                                (!tenue->second.avec_accuses || toujours_la(tenue->second.accuses))) {
            trouvees.insert(voies.extract(tenue));
            continue;
        }
        Voie voie;
        voie.compte = nom;
        Dossier dossier;
        if (auto ouvert = ouvrir_dossier_de_voie(dossier, racine, systeme); !ouvert) {
            refuser(nom, std::move(ouvert.echec()));
            continue;
        }
        if (auto ouvert = ouvrir_dossier_de_voie(voie.arrivee, racine + "/" + std::string(DOSSIER_ARRIVEE), systeme);
            !ouvert) {
            refuser(nom, std::move(ouvert.echec()));
            continue;
        }
        const std::string chemin_accuses = racine + "/" + std::string(DOSSIER_ACCUSES);
        if (auto ouvert = ouvrir_dossier_de_voie(voie.accuses, chemin_accuses, systeme); ouvert) {
            voie.avec_accuses = ::fstat(voie.accuses.descripteur(), &etat) == 0;
            voie.groupe_accuses = etat.st_gid;
        } else if (accuses_demandes) {
            // Its acknowledgements would have nowhere to go: its files wait.
            refuser(nom, std::move(ouvert.echec()));
            continue;
        }
        if (::flock(voie.arrivee.descripteur(), LOCK_EX | LOCK_NB) != 0) {
            refuser(nom, Echec(MSG_DEPOT_VERROUILLE_DEBUT, voie.arrivee.chemin(), MSG_DEPOT_VERROUILLE_FIN));
            continue;
        }
        changement.ouvertes.push_back(nom);
        trouvees.emplace(nom, std::move(voie));
    }
    for (const auto& [compte, voie] : voies) {
        if (!trouvees.contains(compte)) changement.fermees.push_back(compte);
    }
    voies = std::move(trouvees);
    refus_des_voies = std::move(refus);
    return changement;
}

const Voie* Depot::voie(const std::string& compte) const
{
    const auto trouvee = voies.find(compte);
    return trouvee == voies.end() ? nullptr : &trouvee->second;
}

Resultat<> Depot::rendre_durable() const
{
    if (::syncfs(en_cours.descripteur()) != 0)
        return echec_fichier(MSG_SYNCHRO_LOT_DEBUT, en_cours.chemin(), MSG_FIN_LIGNE);
    return {};
}

std::optional<std::string> Depot::dossier_deplace() const
{
    if (avec_voies() && !toujours_la(entrees)) return entrees.chemin();
    for (std::size_t i = avec_voies() ? 1 : 0; i < nombre_de_dossiers(); ++i) {
        const Dossier* d = &dossier_numero(i);
        struct stat par_le_nom {
        }, tenu{};
        if (::fstat(d->descripteur(), &tenu) != 0 || ::stat(d->chemin().c_str(), &par_le_nom) != 0 ||
            par_le_nom.st_dev != tenu.st_dev || par_le_nom.st_ino != tenu.st_ino)
            return d->chemin();
    }
    return std::nullopt;
}
