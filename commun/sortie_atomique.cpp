#include "commun/sortie_atomique.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/messages_communs.hpp"
#include "commun/suppression_sur_signal.hpp"

namespace {

std::string repertoire_de(const std::string& chemin)
{
    const std::size_t barre = chemin.rfind('/');
    if (barre == std::string::npos) return ".";
    if (barre == 0) return "/";
    return chemin.substr(0, barre);
}

// ".<name>.<six random characters>", beside the destination; nothing when
// the system gives no random bytes, since a predictable name could be
// taken in advance by another user.
std::optional<std::string> nom_temporaire(const std::string& repertoire, const std::string& cible)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char alea[6] = {};
    if (::getrandom(alea, sizeof alea, 0) != static_cast<ssize_t>(sizeof alea)) return std::nullopt;
    const std::size_t barre = cible.rfind('/');
    std::string nom = repertoire + "/." + cible.substr(barre == std::string::npos ? 0 : barre + 1) + '.';
    for (const unsigned char octet : alea) nom += alphabet[octet % (sizeof alphabet - 1)];
    return nom;
}

// The permissions a new file gets from the shell: 0666 less the umask.
mode_t droits_ordinaires()
{
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

} // namespace

bool synchroniser_repertoire(const std::string& repertoire)
{
    const Descripteur fd(::open(repertoire.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valide() && ::fsync(fd.get()) == 0;
}

bool Dossier::ouvrir(const char* chemin)
{
    chemin_ = chemin;
    dossier_ = Descripteur(::open(chemin, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dossier_.valide();
}

bool Dossier::synchroniser() const
{
    return ::fsync(dossier_.get()) == 0;
}

SortieAtomique::~SortieAtomique()
{
    abandonner();
}

void SortieAtomique::abandonner()
{
    fichier_.fermer();
    if (!temporaire_.empty()) {
        ::unlinkat(dossier_, temporaire_.c_str(), 0);
        oublier_suppression_sur_signal();
        temporaire_.clear();
    }
}

Echec SortieAtomique::echec(const char* debut, const char* fin) const
{
    // Without random bytes, no hidden name could be taken: said first.
    Echec message = sans_alea_ ? std::move(Echec(MSG_ALEA_INDISPONIBLE).texte(debut)) : Echec(debut);
    return std::move(message.exterieur(chemin_).texte(fin));
}

Echec SortieAtomique::echec_de_creation() const
{
    const int erreur = errno;
    return std::move(echec(MSG_CREATION_SORTIE_DEBUT, MSG_FIN_LIGNE).cause(erreur));
}

Resultat<> SortieAtomique::ouvrir(const char* chemin, bool fichiers_speciaux)
{
    chemin_ = cible_ = chemin;
    if (chemin_ == "-") {
        sortie_standard_ = true;
        return {};
    }
    struct stat etat {};
    // What the path is, or leads to: something other than a regular file
    // (a FIFO, a device, /dev/stdout) is written into, never replaced.
    if (::stat(chemin, &etat) == 0 && !S_ISREG(etat.st_mode)) {
        if (!fichiers_speciaux || S_ISDIR(etat.st_mode)) {
            errno = 0; // a refusal of its own: no system cause to give
            return echec_de_creation();
        }
        fichier_ = Descripteur(::open(chemin, O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!fichier_.valide()) return echec_de_creation();
        if (::fstat(fichier_.get(), &etat) == 0 && !S_ISREG(etat.st_mode)) {
            fichier_special_ = true;
            return {};
        }
        // It became a regular file meanwhile: replaced as one.
        fichier_.fermer();
    }
    repertoire_ = repertoire_de(chemin_);
    if (!ouvrir_fichier_ordinaire()) return echec_de_creation();
    return {};
}

Resultat<> SortieAtomique::ouvrir_dans(const Dossier& dossier, const std::string& nom, bool remplacer)
{
    remplacer_ = remplacer;
    dossier_ = dossier.descripteur();
    cible_ = nom;
    // Not = ".", on which g++ 12 warns wrongly (GCC bug 105329).
    repertoire_.assign(1, '.');
    chemin_ = dossier.chemin();
    chemin_.append("/").append(nom);
    struct stat etat {};
    if (::fstatat(dossier_, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(etat.st_mode))
        return Echec(MSG_SORTIE_SPECIALE_DEBUT, chemin_, MSG_SORTIE_SPECIALE_FIN);
    if (!ouvrir_fichier_ordinaire()) return echec_de_creation();
    return {};
}

bool SortieAtomique::ouvrir_fichier_ordinaire()
{
    // A regular file replaced keeps its permissions, and its owner and
    // group where the caller may give them; a symbolic link is replaced
    // itself, its target left alone.
    struct stat etat {};
    if (::fstatat(dossier_, cible_.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(etat.st_mode)) remplace_ = etat;
    fichier_ = ouvrir_sans_nom(dossier_, repertoire_.c_str(), droits_ordinaires());
    if (fichier_.valide()) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    // No unnamed file here: a hidden name from the start, removed on every
    // path, signals included.
    return prendre_nom_temporaire([this](const char* nom) {
        fichier_ = Descripteur(
            ::openat(dossier_, nom, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, droits_ordinaires()));
        return fichier_.valide();
    });
}

bool SortieAtomique::prendre_nom_temporaire(const std::function<bool(const char*)>& prendre)
{
    for (int essai = 0; essai < 100; ++essai) {
        const SignauxRetenus retenus;
        auto nom = nom_temporaire(repertoire_, cible_);
        if (!nom) {
            sans_alea_ = true;
            break;
        }
        temporaire_ = std::move(*nom);
        // The handler reaches the directory itself, through its descriptor.
        a_supprimer_ = temporaire_;
        if (dossier_ != AT_FDCWD)
            a_supprimer_ =
                std::string("/proc/self/fd/").append(std::to_string(dossier_)).append("/").append(temporaire_);
        if (!supprimer_sur_signal(a_supprimer_.c_str())) break;
        if (prendre(temporaire_.c_str())) return true;
        oublier_suppression_sur_signal();
        temporaire_.clear();
        // Another name is tried only when this one was taken.
        if (errno != EEXIST) break;
    }
    return false;
}

bool SortieAtomique::nommer_sans_nom(const char* nom) const
{
    return nommer_fichier_sans_nom(fichier_.get(), dossier_, nom);
}

bool SortieAtomique::synchroniser_dossier() const
{
    if (dossier_ != AT_FDCWD) return ::fsync(dossier_) == 0;
    return synchroniser_repertoire(repertoire_);
}

Resultat<> SortieAtomique::terminer(Durabilite durabilite)
{
    if (!nommer(durabilite)) return echec(MSG_ECRITURE_SORTIE_DEBUT, MSG_FIN_LIGNE);
    if (durabilite == Durabilite::fichier_et_nom && !sortie_standard_ && !fichier_special_ && !synchroniser_dossier())
        return echec(MSG_SYNCHRO_REPERTOIRE_DEBUT, MSG_SYNCHRO_REPERTOIRE_FIN);
    return {};
}

bool SortieAtomique::nommer(Durabilite durabilite)
{
    if (sortie_standard_) return true;
    if (fichier_special_) return fichier_.fermer();
    if (remplace_) {
        // Owner first: a change of owner clears the permission bits that
        // would then matter.
        [[maybe_unused]] const int proprietaire = ::fchown(fichier_.get(), remplace_->st_uid, remplace_->st_gid);
        ::fchmod(fichier_.get(), remplace_->st_mode & 0777);
    }
    // The content reaches the disk before the name: after a power cut the
    // name shows the whole file or what it showed before, never a part.
    if (durabilite != Durabilite::aucune && ::fsync(fichier_.get()) != 0) {
        const int erreur = errno;
        abandonner();
        errno = erreur;
        return false;
    }
    if (temporaire_.empty() && nommer_sans_nom(cible_.c_str())) {
        // Nothing had the name: the whole file now has it.
        if (!fichier_.fermer()) {
            ::unlinkat(dossier_, cible_.c_str(), 0);
            return false;
        }
    } else if (!remplacer_ && temporaire_.empty()) {
        const int erreur = errno;
        abandonner();
        errno = erreur;
        return false;
    } else {
        // An unnamed file cannot replace a path: it takes a hidden name
        // first, for as short a time as the two calls that follow take; a
        // process killed between them (SIGKILL, a power cut) leaves that
        // hidden, whole copy behind.
        if (temporaire_.empty() && !prendre_nom_temporaire([this](const char* nom) { return nommer_sans_nom(nom); })) {
            abandonner();
            return false;
        }
        if (::renameat2(dossier_, temporaire_.c_str(), dossier_, cible_.c_str(), remplacer_ ? 0 : RENAME_NOREPLACE) !=
            0) {
            abandonner();
            return false;
        }
        oublier_suppression_sur_signal();
        temporaire_.clear();
        if (!fichier_.fermer()) return false;
    }
    // The name is given: whatever happens now, the file stays under it.
    nom_en_place_ = true;
    return true;
}

Resultat<> terminer_sortie_standard()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {};
    return Echec(MSG_ECRITURE_SORTIE);
}
