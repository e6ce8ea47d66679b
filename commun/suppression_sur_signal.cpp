#include "commun/suppression_sur_signal.hpp"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int SIGNAUX_DE_FIN[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler removes: the one name of the process that needs it.
char chemin_a_supprimer[LONGUEUR_MAXIMALE_CHEMIN_A_SUPPRIMER + 1];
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
        // A signal the caller chose to ignore stays ignored; one it handles
        // itself (to finish its work, then stop) stays its own: it does not
        // end the process, so the name's owner removes it on its way.
        if (::sigaction(signal, nullptr, &actuelle) == 0 && actuelle.sa_handler != SIG_DFL &&
            actuelle.sa_handler != supprimer_puis_mourir)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

SignauxRetenus::SignauxRetenus()
{
    const sigset_t ensemble = ensemble_signaux_de_fin();
    ::pthread_sigmask(SIG_BLOCK, &ensemble, &precedent_);
}

SignauxRetenus::~SignauxRetenus()
{
    ::pthread_sigmask(SIG_SETMASK, &precedent_, nullptr);
}

bool supprimer_sur_signal(const char* chemin)
{
    const std::size_t longueur = std::strlen(chemin);
    if (longueur > LONGUEUR_MAXIMALE_CHEMIN_A_SUPPRIMER) return false;
    installer_gestionnaire();
    fichier_a_supprimer = 0;
    std::memcpy(chemin_a_supprimer, chemin, longueur + 1);
    fichier_a_supprimer = 1;
    return true;
}

void oublier_suppression_sur_signal()
{
    fichier_a_supprimer = 0;
}
