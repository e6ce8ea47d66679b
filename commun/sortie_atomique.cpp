#include "sortie_atomique.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages_communs.hpp"
#include "sortie_erreur.hpp"
#include "suppression_sur_signal.hpp"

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
std::optional<std::string> nom_temporaire(const std::string& repertoire, const std::string& chemin)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char alea[6] = {};
    if (::getrandom(alea, sizeof alea, 0) != static_cast<ssize_t>(sizeof alea)) {
        ecrire_message(MSG_ALEA_INDISPONIBLE);
        return std::nullopt;
    }
    const std::size_t barre = chemin.rfind('/');
    std::string nom = repertoire + "/." + chemin.substr(barre == std::string::npos ? 0 : barre + 1) + '.';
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

SortieAtomique::~SortieAtomique()
{
    abandonner();
}

void SortieAtomique::abandonner()
{
    fichier_.fermer();
    if (!temporaire_.empty()) {
        ::unlink(temporaire_.c_str());
        oublier_suppression_sur_signal();
        temporaire_.clear();
    }
}

bool SortieAtomique::ouvrir(const char* chemin, bool fichiers_speciaux)
{
    chemin_ = chemin;
    if (chemin_ == "-") {
        sortie_standard_ = true;
        return true;
    }
    struct stat etat {};
    // What the path is, or leads to: something other than a regular file
    // (a FIFO, a device, /dev/stdout) is written into, never replaced.
    if (::stat(chemin, &etat) == 0 && !S_ISREG(etat.st_mode)) {
        if (!fichiers_speciaux || S_ISDIR(etat.st_mode)) return false;
        fichier_ = Descripteur(::open(chemin, O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!fichier_.valide()) return false;
        if (::fstat(fichier_.get(), &etat) == 0 && !S_ISREG(etat.st_mode)) {
            fichier_special_ = true;
            return true;
        }
        // It became a regular file meanwhile: replaced as one.
        fichier_.fermer();
    }
    // A regular file replaced keeps its permissions, and its owner and
    // group where the caller may give them; a symbolic link is replaced
    // itself, its target left alone.
    if (::lstat(chemin, &etat) == 0 && S_ISREG(etat.st_mode)) remplace_ = etat;
    repertoire_ = repertoire_de(chemin_);
    fichier_ = ouvrir_sans_nom(repertoire_.c_str(), droits_ordinaires());
    if (fichier_.valide()) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    // No unnamed file here: a hidden name from the start, removed on every
    // path, signals included.
    return prendre_nom_temporaire([this](const char* nom) {
        fichier_ = Descripteur(::open(nom, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, droits_ordinaires()));
        return fichier_.valide();
    });
}

bool SortieAtomique::prendre_nom_temporaire(const std::function<bool(const char*)>& prendre)
{
    for (int essai = 0; essai < 100; ++essai) {
        const SignauxRetenus retenus;
        auto nom = nom_temporaire(repertoire_, chemin_);
        if (!nom) break;
        temporaire_ = std::move(*nom);
        if (!supprimer_sur_signal(temporaire_.c_str())) break;
        if (prendre(temporaire_.c_str())) return true;
        oublier_suppression_sur_signal();
        temporaire_.clear();
        // Another name is tried only when this one was taken.
        if (errno != EEXIST) break;
    }
    return false;
}

bool SortieAtomique::terminer(bool synchroniser)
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
    if (::fsync(fichier_.get()) != 0) {
        abandonner();
        return false;
    }
    if (temporaire_.empty() && nommer_fichier_sans_nom(fichier_.get(), chemin_.c_str())) {
        // Nothing had the name: the whole file now has it.
        if (fichier_.fermer() && (!synchroniser || synchroniser_repertoire(repertoire_))) return true;
        ::unlink(chemin_.c_str());
        return false;
    }
    // An unnamed file cannot replace a path: it takes a hidden name first.
    if (temporaire_.empty() &&
        !prendre_nom_temporaire([this](const char* nom) { return nommer_fichier_sans_nom(fichier_.get(), nom); })) {
        abandonner();
        return false;
    }
    if (!fichier_.fermer() || ::rename(temporaire_.c_str(), chemin_.c_str()) != 0) {
        abandonner();
        return false;
    }
    oublier_suppression_sur_signal();
    temporaire_.clear();
    return !synchroniser || synchroniser_repertoire(repertoire_);
}

void SortieAtomique::retirer()
{
    if (!sortie_standard_ && !fichier_special_ && ::unlink(chemin_.c_str()) == 0) synchroniser_repertoire(repertoire_);
}
