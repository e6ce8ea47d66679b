#include "fichier_de_travail.hpp"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int SIGNAUX_DE_FIN[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler removes: the one work file of the process.
char chemin_a_supprimer[FichierDeTravail::LONGUEUR_MAXIMALE + 1];
volatile std::sig_atomic_t fichier_a_supprimer = 0;

extern "C" void supprimer_puis_mourir(int signal)
{
    if (fichier_a_supprimer != 0) ::unlink(chemin_a_supprimer);
    // Die of the same signal, so that the caller sees the usual status: the
    // signal stays blocked until the handler returns, then kills.
    struct sigaction defaut {};
    defaut.sa_handler = SIG_DFL;
    ::sigemptyset(&defaut.sa_mask);
    ::sigaction(signal, &defaut, nullptr);
    ::raise(signal);
}

sigset_t ensemble_signaux_de_fin()
{
    sigset_t ensemble;
    ::sigemptyset(&ensemble);
    for (const int signal : SIGNAUX_DE_FIN) ::sigaddset(&ensemble, signal);
    return ensemble;
}

void installer_gestionnaire()
{
    struct sigaction action {};
    action.sa_handler = supprimer_puis_mourir;
    action.sa_mask = ensemble_signaux_de_fin();
    for (const int signal : SIGNAUX_DE_FIN) {
        struct sigaction actuelle {};
        // A signal the caller chose to ignore stays ignored.
        if (::sigaction(signal, nullptr, &actuelle) == 0 && actuelle.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// Holds the end signals back for its lifetime, so that a file is never
// created without the handler knowing of it.
class SignauxRetenus {
public:
    SignauxRetenus()
    {
        const sigset_t ensemble = ensemble_signaux_de_fin();
        ::sigprocmask(SIG_BLOCK, &ensemble, &precedent_);
    }
    ~SignauxRetenus() { ::sigprocmask(SIG_SETMASK, &precedent_, nullptr); }
    SignauxRetenus(const SignauxRetenus&) = delete;
    SignauxRetenus& operator=(const SignauxRetenus&) = delete;

private:
    sigset_t precedent_;
};

} // namespace

std::string_view nom_de_base(std::string_view chemin)
{
    if (chemin.empty()) return ".";
    const std::size_t dernier = chemin.find_last_not_of('/');
    if (dernier == std::string_view::npos) return "/";
    chemin = chemin.substr(0, dernier + 1);
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

FichierDeTravail::FichierDeTravail(std::string_view repertoire, std::string_view nom_invocation, pid_t pid)
{
    char numero[24];
    numero[0] = '_';
    const auto fin_numero = std::to_chars(numero + 1, numero + sizeof numero, pid).ptr;
    const std::size_t taille_numero = static_cast<std::size_t>(fin_numero - numero);
    if (repertoire.size() + taille_numero > LONGUEUR_MAXIMALE) return;

    const std::string_view nom = nom_de_base(nom_invocation);
    const std::size_t place = std::min(LONGUEUR_MAXIMALE_NOM, LONGUEUR_MAXIMALE - repertoire.size()) - taille_numero;
    const std::size_t taille_nom = std::min(nom.size(), place);

    char* fin = std::copy(repertoire.begin(), repertoire.end(), chemin_);
    fin = std::copy_n(nom.data(), taille_nom, fin);
    std::copy(numero, fin_numero, fin);
    longueur_repertoire_ = repertoire.size();
    chemin_construit_ = true;
}

void FichierDeTravail::retenir_nom()
{
    std::memcpy(chemin_a_supprimer, chemin_, sizeof chemin_);
    fichier_a_supprimer = 1;
    cree_ = true;
}

bool FichierDeTravail::creer()
{
    if (!chemin_construit_) return false;
    const SignauxRetenus retenus;
    installer_gestionnaire();
    fichier_ = Descripteur(::open(chemin_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fichier_.valide()) retenir_nom();
    return fichier_.valide();
}

bool FichierDeTravail::preparer()
{
    if (!chemin_construit_) return false;
    // Naming the file later goes through /proc.
    if (sans_nom_permis_ && ::access("/proc/self/fd", X_OK) == 0) {
        const std::string repertoire(chemin_, longueur_repertoire_);
        fichier_ = Descripteur(::open(repertoire.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        sans_nom_ = fichier_.valide();
        if (sans_nom_) return true;
        // Any failure but "the file system (or the kernel) cannot" is the
        // creation's own.
        if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    }
    return creer();
}

bool FichierDeTravail::nommer()
{
    if (!fichier_.valide()) return false;
    if (!sans_nom_) return true;
    char lien[32];
    std::snprintf(lien, sizeof lien, "/proc/self/fd/%d", fichier_.get());
    const SignauxRetenus retenus;
    installer_gestionnaire();
    // Unlike a rename, a link never replaces what already has the name.
    if (::linkat(AT_FDCWD, lien, AT_FDCWD, chemin_, AT_SYMLINK_FOLLOW) != 0) {
        fichier_.fermer();
        return false;
    }
    sans_nom_ = false;
    retenir_nom();
    return true;
}

void FichierDeTravail::supprimer()
{
    fichier_.fermer();
    sans_nom_ = false;
    if (cree_) {
        // Removed before the handler forgets it: a signal in between only
        // removes it a second time.
        ::unlink(chemin_);
        fichier_a_supprimer = 0;
        cree_ = false;
    }
}
