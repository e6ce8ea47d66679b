// A pass's taking of the files of an arrival folder: each claimed once
// settled (its content and name unchanged for the settle time, no writer
// holding it), when the deposit has room for its copy; given back, or left
// to wait, with a delay that doubles, when it cannot be now.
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

// Neither its content nor its name has changed for the settle time.
bool stable(const struct stat& etat, double stabilite)
{
    return maintenant_en_secondes() - std::max(secondes(etat.st_mtim), secondes(etat.st_ctim)) >= stabilite;
}

// Whether some process holds the file open for writing, whatever its
// times say: a read lease cannot be taken on it then. Where the lease
// cannot be asked for (a file of another owner, without CAP_LEASE; a file
// system without leases), only the settle time can tell.
bool ouvert_en_ecriture(int dossier, const std::string& nom)
{
    const Descripteur fichier(
        ::openat(dossier, nom.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fichier.valide()) return false;
    if (::fcntl(fichier.get(), F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN || errno == EBUSY;
    ::fcntl(fichier.get(), F_SETLEASE, F_UNLCK);
    return false;
}

} // namespace

// Files a transfer is still writing under a name of its own.
bool en_cours_de_transfert(std::string_view nom)
{
    return nom.starts_with('.') || nom.ends_with(".tmp") || nom.ends_with(".part") || nom.ends_with(".filepart");
}

void Reception::rendre(const std::string& chemin, const std::string& nom, const Echec& cause)
{
    ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
    ecrire_message(MSG_RENDU);
    cause.ecrire();
    const auto [rendu, nouveau] = rendus_.try_emplace(chemin, Attente{{}, DELAI_INITIAL});
    if (!nouveau) rendu->second.delai = std::min<Horloge::duration>(rendu->second.delai * 2, DELAI_MAXIMAL);
    rendu->second.prochain = Horloge::now() + rendu->second.delai;
}

bool Reception::ignore_longtemps(const Dossier& arrivee, const std::string& nom) const
{
    constexpr double UNE_HEURE = 3600;
    struct stat etat {};
    return ::fstatat(arrivee.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(etat.st_mode) &&
           maintenant_en_secondes() - secondes(etat.st_mtim) >= UNE_HEURE;
}

bool Reception::place_pour(const std::string& chemin, const std::string& nom, const struct stat& etat)
{
    // The copy of a regular file, beside the margin its journal needs; the
    // margin alone for what goes to erreurs/ uncopied (a link, a FIFO, a
    // file over the limit), whose record needs room too: no claim ever
    // leaves the journal without room.
    const auto taille = static_cast<unsigned long long>(etat.st_size);
    const unsigned long long copie = S_ISREG(etat.st_mode) && taille <= regles_.taille_max ? taille : 0;
    struct statvfs systeme {};
    // Free space unknown: the copy tells.
    if (::fstatvfs(depot_.en_cours.descripteur(), &systeme) != 0) return true;
    const auto libre = static_cast<unsigned long long>(systeme.f_bavail) * systeme.f_frsize;
    if (libre >= MARGE_D_ESPACE_LIBRE && copie <= libre - MARGE_D_ESPACE_LIBRE) return true;
    laisser_pour_plus_tard();
    if (!sans_place_dits_.contains(chemin)) {
        dire_d_un_seul_appel([&] {
            ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
            ecrire_message(MSG_SANS_PLACE_DEBUT);
            std::fputs(std::to_string(taille).c_str(), flux_des_messages());
            ecrire_message(MSG_SANS_PLACE_MILIEU);
            std::fputs(std::to_string(libre).c_str(), flux_des_messages());
            ecrire_message(MSG_SANS_PLACE_FIN);
        });
    }
    sans_place_.insert(chemin);
    return false;
}

bool Reception::rendu_en_attente(const std::string& chemin)
{
    const auto rendu = rendus_.find(chemin);
    if (rendu == rendus_.end() || Horloge::now() >= rendu->second.prochain) return false;
    laisser_pour_plus_tard();
    return true;
}

void Reception::laisser_pour_plus_tard()
{
    ++laisses_;
    if (options_.une_fois) tout_traite_ = false;
}

void Reception::non_pris(const std::string& chemin, const std::string& nom, const Echec& cause)
{
    laisser_pour_plus_tard();
    tout_traite_ = false;
    if (cause.portee() == Portee::tout) {
        arreter_le_passage(cause);
        return;
    }
    const auto [attente, nouvelle] = en_attente_.try_emplace(chemin, Attente{{}, DELAI_INITIAL});
    if (nouvelle) {
        ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
        ecrire_message(MSG_NON_PRIS);
        cause.ecrire();
    } else {
        attente->second.delai = std::min<Horloge::duration>(attente->second.delai * 2, DELAI_MAXIMAL);
    }
    attente->second.prochain = Horloge::now() + attente->second.delai;
}

void Reception::prendre(const Dossier& arrivee, const std::string& compte, const std::string& nom)
{
    struct stat etat {};
    if (::fstatat(arrivee.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone meanwhile (taken back by its sender): nothing to say.
        if (errno == ENOENT) return;
        const std::string chemin = arrivee.chemin() + "/" + nom;
        laisser_en_le_disant(chemin,
                             [&] { echec_fichier(MSG_ARRIVEE_ILLISIBLE_DEBUT, chemin, MSG_FIN_LIGNE).ecrire(); });
        return;
    }
    laisses_dits_.erase(arrivee.chemin() + "/" + nom);
    if (S_ISDIR(etat.st_mode)) return;
    if (S_ISREG(etat.st_mode) &&
        (!stable(etat, options_.stabilite) || ouvert_en_ecriture(arrivee.descripteur(), nom))) {
        if (options_.une_fois) {
            ecrire_texte_echappe(depot_.avec_voies() ? arrivee.chemin() + "/" + nom : nom);
            ecrire_message(MSG_PAS_STABLE);
        }
        ++laisses_;
        return;
    }
    // Settled: the partner file in force is looked at now, before the
    // claim, not for every file still settling.
    if (!decision_permise()) return;
    const std::string chemin = arrivee.chemin() + "/" + nom;
    if ((S_ISREG(etat.st_mode) && rendu_en_attente(chemin)) || !place_pour(chemin, nom, etat)) return;
    const auto attente = en_attente_.find(chemin);
    if (attente != en_attente_.end() && Horloge::now() < attente->second.prochain) {
        laisser_pour_plus_tard();
        return;
    }
    auto reclame = reclamer(depot_, arrivee, compte, nom);
    // Taken back by its sender between the look and the claim: as if it
    // had never come.
    if (!reclame && reclame.echec().cause_systeme() == ENOENT) return;
    if (!reclame) {
        non_pris(chemin, nom, reclame.echec());
        return;
    }
    if (attente != en_attente_.end()) en_attente_.erase(attente);
    traiter_reclame(*reclame);
}
