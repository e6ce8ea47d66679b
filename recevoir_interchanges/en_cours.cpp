/*
 * Keeps the whole state of a claim in the names under en_cours/, so that a run that was killed can
 * be taken up again from a listing alone. A claim is an identifier, an underscore and the arrival
 * name, or the bare identifier with the name kept in a file beside it; its copy and
 * acknowledgement are the identifier plus a suffix. reclamer brings a file in by one rename, and
 * either rendre_a_l_arrivee sends it back or oublier_reclamation removes it. The order of writes,
 * renames and removals is chosen so that a kill between two steps leaves only what
 * preparer_la_reprise can recognise.
 */
#include "recevoir_interchanges/en_cours.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accuse/accuse.hpp"
#include "commun/fichier.hpp"
#include "edifact/en_tete.hpp"
#include "signature/signature_bloc.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "verification/extraction.hpp"
#include "commun/hexa.hpp"
#include "recevoir_interchanges/messages.hpp"
#include "commun/openssl.hpp"
#include "commun/sortie_erreur.hpp"
#include "verification/verification.hpp"

#include "recevoir_interchanges/noms_libres.hpp"
#include "recevoir_interchanges/traitement.hpp"

Reclamation lire_reclamation(const std::string& nom_en_cours)
{
    // The first underscore separates, and identifiers hold none, so the arrival name may have its
    // own: "abc_lot_1.edi" gives "abc" and "lot_1.edi". Without an underscore both fields are
    // equal, which is how the other functions recognise a claim whose name is kept beside it.
    const std::size_t souligne = nom_en_cours.find('_');
    if (souligne == std::string::npos) return {nom_en_cours, nom_en_cours};
    return {nom_en_cours.substr(0, souligne), nom_en_cours.substr(souligne + 1)};
}

bool est_annexe(std::string_view nom, std::string_view suffixe)
{
    // The underscore test keeps a partner's file whose own name ends in one of the suffixes from
    // passing for an annex: once claimed, its name holds an underscore.
    return !nom.starts_with('.') && nom.find('_') == std::string_view::npos && nom.ends_with(suffixe);
}

std::optional<std::string> identifiant_d_annexe(std::string_view nom, std::string_view suffixe)
{
    if (!est_annexe(nom, suffixe)) return std::nullopt;
    return std::string(nom.substr(0, nom.size() - suffixe.size()));
}

bool est_reclamation(std::string_view nom)
{
    // Defined by exclusion: a visible file put here by other means also counts as a claim, its
    // identifier being whatever precedes the first underscore, or its whole name.
    return !nom.starts_with('.') && !est_annexe(nom, SUFFIXE_COPIE) && !est_annexe(nom, SUFFIXE_ACCUSE) &&
           !est_annexe(nom, SUFFIXE_NOM);
}

std::string identifiant_de_reclamation(const std::string& nom_en_cours)
{
    return lire_reclamation(nom_en_cours).identifiant;
}

std::string nom_de_copie(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_COPIE);
}

std::string nom_d_accuse(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_ACCUSE);
}

std::string nom_garde(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_NOM);
}

std::string nom_arrive(const Depot& depot, const std::string& nom_en_cours)
{
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    if (reclamation.nom != reclamation.identifiant) return reclamation.nom;
    // When the kept name is missing, empty or too long, the identifier comes back in its place;
    // rendre_a_l_arrivee relies on that equality to refuse the move.
    const Descripteur garde(::openat(depot.en_cours.descripteur(), nom_garde(reclamation.identifiant).c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // One byte more than the longest name, so that a longer content shows as such instead of being
    // silently cut to a valid length.
    char texte[LONGUEUR_NOM_MAXIMALE + 1];
    const ssize_t lus = garde.valide() ? lire(garde.get(), texte, sizeof texte) : -1;
    if (lus <= 0 || static_cast<std::size_t>(lus) > LONGUEUR_NOM_MAXIMALE) return reclamation.nom;
    return std::string(texte, static_cast<std::size_t>(lus));
}

bool oublier_reclamation(const Depot& depot, const std::string& nom_en_cours)
{
    const int dossier = depot.en_cours.descripteur();
    // A claim already gone counts as forgotten, so the call can be repeated. The claim goes before
    // its kept name: a kill in between leaves a stray name, which the next start can remove, where
    // the reverse would leave a claim whose arrival name is lost.
    if (::unlinkat(dossier, nom_en_cours.c_str(), 0) != 0 && errno != ENOENT) return false;
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    if (reclamation.nom == reclamation.identifiant) ::unlinkat(dossier, nom_garde(reclamation.identifiant).c_str(), 0);
    return true;
}

std::string chemin_dans(const Dossier& dossier, const std::string& nom)
{
    return dossier.chemin() + "/" + nom;
}

bool existe(const Dossier& dossier, const std::string& nom)
{
    struct stat etat {};
    return ::fstatat(dossier.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0;
}

Echec reclamation_illisible(const Depot& depot, const std::string& nom_en_cours)
{
    return std::move(echec_fichier(MSG_LECTURE_RECU_DEBUT, chemin_dans(depot.en_cours, nom_en_cours), MSG_FIN_LIGNE)
                         .portee(Portee::entree));
}

Echec echec_de_rangement(const Dossier& dossier, const std::string& nom)
{
    // Taken before the path and the message are built, since those calls may change errno.
    const int cause = errno;
    Echec echec = echec_fichier(MSG_RANGEMENT_DEBUT, chemin_dans(dossier, nom), MSG_FIN_LIGNE);
    // A name the folder cannot take, a folder that cannot grow: the file
    // waits in en_cours/, as recorded, and the deposit goes on.
    if (cause == ENAMETOOLONG || faute_de_place(cause)) echec.portee(Portee::entree);
    return echec;
}

Echec accuses_hors_service(const Depot& depot, const std::string& nom_accuse)
{
    const char* fin = depot.avec_voies() ? MSG_ACCUSES_VOIE_HORS_SERVICE_FIN : MSG_ACCUSES_HORS_SERVICE_FIN;
    return std::move(
        Echec(MSG_ACCUSES_HORS_SERVICE_DEBUT, chemin_dans(depot.en_cours, nom_accuse), fin).portee(Portee::entree));
}

std::string nouvel_identifiant()
{
    static unsigned long compteur = 0;
    const auto temps = std::chrono::system_clock::now().time_since_epoch();
    char identifiant[64];
    // Fixed widths give 28 characters, without an underscore: 16 for the nanoseconds, 8 for the
    // process, 4 for the counter. The first identifier made by process 4660 ends in 000012340001.
    // The counter wraps after 65535, and the time then tells the identifiers apart.
    std::snprintf(identifiant, sizeof identifiant, "%016llx%08x%04lx",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(temps).count()),
                  static_cast<unsigned>(::getpid()), ++compteur & 0xFFFF);
    return identifiant;
}

std::string identifiant_de_voie(const std::string& compte)
{
    std::string identifiant = nouvel_identifiant() + SEPARATEUR_DE_COMPTE + compte;
    // An underscore in the account would end the identifier too early for lire_reclamation.
    // compte_de_l_identifiant turns the substitute back, which gives the same account only if the
    // account does not itself contain that character.
    std::replace(identifiant.begin(), identifiant.end(), '_', SOULIGNE_DANS_L_IDENTIFIANT);
    return identifiant;
}

Resultat<std::string> reclamer(const Depot& depot, const Dossier& arrivee, const std::string& compte,
                               const std::string& nom)
{
    const std::string identifiant = compte.empty() ? nouvel_identifiant() : identifiant_de_voie(compte);
    std::string reclame = identifiant + "_" + nom;
    // For a claim without an account, the 28 characters and the underscore leave the arrival name
    // 29 bytes less than the limit.
    if (reclame.size() > LONGUEUR_NOM_MAXIMALE) {
        // Claimed under its identifier alone; the name, kept beside it, is
        // on the disk before the claim is.
        reclame = identifiant;
        SortieAtomique garde;
        auto ouverte = garde.ouvrir_dans(depot.en_cours, nom_garde(identifiant), false);
        if (!ouverte) return std::move(ouverte.echec());
        if (!ecrire_tout(garde.descripteur(), nom.data(), nom.size()))
            return echec_fichier(MSG_RECLAMATION_DEBUT, nom, MSG_FIN_LIGNE);
        if (auto nommee = garde.terminer(); !nommee) return std::move(nommee.echec());
    }
    // The claim itself: a single rename, so the file is in one folder or the other and never in
    // both, and a claim already there is not overwritten. Failures before this point leave the
    // file in its arrival folder.
    if (::renameat2(arrivee.descripteur(), nom.c_str(), depot.en_cours.descripteur(), reclame.c_str(),
                    RENAME_NOREPLACE) != 0) {
        Echec echec = echec_fichier(MSG_RECLAMATION_DEBUT, nom, MSG_FIN_LIGNE);
        // The file's own: gone meanwhile, or one this account may not
        // move; anything else is the deposit's.
        if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EBUSY) echec.portee(Portee::entree);
        // No claim was made, so the name written ahead for it has no use.
        if (reclame == identifiant) ::unlinkat(depot.en_cours.descripteur(), nom_garde(identifiant).c_str(), 0);
        return echec;
    }
    return reclame;
}

// Null when the account's lane is not in service, which callers must test. The pointer leads into
// the deposit's lanes: it must not be kept across actualiser_les_voies, which may drop the lane.
const Dossier* arrivee_de(const Depot& depot, const std::string& identifiant)
{
    const std::string compte = compte_de_l_identifiant(identifiant);
    if (compte.empty()) return &depot.arrivee;
    const Voie* voie = depot.voie(compte);
    return voie != nullptr ? &voie->arrivee : nullptr;
}

std::optional<std::string> rendre_a_l_arrivee(const Depot& depot, const std::string& nom_en_cours)
{
    const int en_cours = depot.en_cours.descripteur();
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    const Dossier* arrivee = arrivee_de(depot, reclamation.identifiant);
    // Tested before the copy and the acknowledgement are removed, so a claim with nowhere to
    // return to keeps both. They go before the rename, or a kill in between would leave them as
    // orphans of a claim that no longer exists.
    if (arrivee == nullptr) return std::nullopt;
    ::unlinkat(en_cours, nom_de_copie(reclamation.identifiant).c_str(), 0);
    ::unlinkat(en_cours, nom_d_accuse(reclamation.identifiant).c_str(), 0);
    const std::string nom = nom_arrive(depot, nom_en_cours);
    // Its name kept beside it cannot be read: never given back under
    // another.
    if (nom == reclamation.identifiant) return std::nullopt;
    // The partner may have sent another file under the same name meanwhile: it is not replaced,
    // and the claim stays in en_cours/, without its copy and acknowledgement.
    if (::renameat2(en_cours, nom_en_cours.c_str(), arrivee->descripteur(), nom.c_str(), RENAME_NOREPLACE) != 0)
        return std::nullopt;
    // Only once the file is back: had the rename failed, this would be the sole trace of its
    // arrival name.
    if (reclamation.nom == reclamation.identifiant) ::unlinkat(en_cours, nom_garde(reclamation.identifiant).c_str(), 0);
    return nom;
}

// Works from the text alone, without reading the disk: for a claim under its bare identifier it
// gives that identifier, where nom_arrive looks for the kept name.
std::string nom_arrive_de_reclamation(const std::string& nom_en_cours)
{
    return lire_reclamation(nom_en_cours).nom;
}

std::string chemin_d_arrivee(const Depot& depot, const std::string& nom_en_cours)
{
    const Dossier* arrivee = arrivee_de(depot, lire_reclamation(nom_en_cours).identifiant);
    return arrivee != nullptr ? arrivee->chemin() : std::string();
}

std::string compte_de_l_identifiant(const std::string& identifiant)
{
    const std::size_t arobase = identifiant.find(SEPARATEUR_DE_COMPTE);
    // No separator means a file from the deposit's own arrivee/, which arrivee_de reads from the
    // empty account.
    if (arobase == std::string::npos) return {};
    std::string compte = identifiant.substr(arobase + 1);
    std::replace(compte.begin(), compte.end(), SOULIGNE_DANS_L_IDENTIFIANT, '_');
    return compte;
}

InventaireEnCours inventorier_en_cours(const std::vector<std::string>& noms)
{
    InventaireEnCours inventaire;
    std::set<std::string> reclames;
    // All claims are gathered before any annex is looked at, since the listing may give a copy
    // ahead of its claim.
    for (const std::string& nom : noms) {
        if (!est_reclamation(nom)) continue;
        inventaire.reclamations.push_back(nom);
        reclames.insert(identifiant_de_reclamation(nom));
    }
    for (const std::string& nom : noms) {
        auto identifiant = identifiant_d_annexe(nom, SUFFIXE_COPIE);
        if (!identifiant) identifiant = identifiant_d_annexe(nom, SUFFIXE_ACCUSE);
        // Once for a copy and its acknowledgement.
        if (identifiant && reclames.insert(*identifiant).second)
            inventaire.copies_orphelines.emplace_back(nom, std::move(*identifiant));
    }
    return inventaire;
}

// Not to be run while a claim is being made: the name reclamer writes ahead of its rename would
// look abandoned here and be removed.
RepriseEnCours preparer_la_reprise(const Depot& depot, const std::vector<std::string>& en_cours)
{
    RepriseEnCours reprise;
    std::set<std::string>& identifiants = reprise.identifiants;
    std::set<std::string> effaces;
    const auto effacer = [&](const std::string& nom) {
        // A name is noted only if its removal succeeded, so a file that resisted still appears in
        // the inventory's listing.
        if (::unlinkat(depot.en_cours.descripteur(), nom.c_str(), 0) == 0) effaces.insert(nom);
    };
    for (const std::string& nom : en_cours) {
        // What a copy written under a hidden name left when the program was
        // killed: never a claim, never named.
        if (nom.starts_with('.')) effacer(nom);
        if (est_reclamation(nom)) identifiants.insert(identifiant_de_reclamation(nom));
        // A copy or an acknowledgement whose claim is gone: its record is
        // sought too.
        for (const std::string_view suffixe : {SUFFIXE_COPIE, SUFFIXE_ACCUSE}) {
            if (auto identifiant = identifiant_d_annexe(nom, suffixe)) identifiants.insert(std::move(*identifiant));
        }
    }
    // A name kept for a claim that was never made (killed in between).
    for (const std::string& nom : en_cours) {
        const auto identifiant = identifiant_d_annexe(nom, SUFFIXE_NOM);
        if (identifiant && !identifiants.contains(*identifiant)) effacer(nom);
    }
    // What a listing made now would give: the names, less those removed.
    std::vector<std::string> restants;
    std::copy_if(en_cours.begin(), en_cours.end(), std::back_inserter(restants),
                 [&](const std::string& nom) { return !effaces.contains(nom); });
    reprise.inventaire = inventorier_en_cours(restants);
    return reprise;
}
