// Watching: inotify on the arrival folders (the deposit's, or the lanes'
// folder and each lane's arrivee/), a pass at each change and at least
// every second, never closer together than a quarter of a second.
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

// What inotify is asked to report of an arrival folder, and of the lanes'
// folder (a lane added, removed or replaced).
constexpr std::uint32_t CHANGEMENTS_D_ARRIVEE = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_MODIFY;
constexpr std::uint32_t CHANGEMENTS_DES_VOIES = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// The lanes' arrival folders inotify watches, kept to those in service
// after each pass: a lane added is watched from the pass that found it.
class VeilleDesVoies {
public:
    explicit VeilleDesVoies(int notification) : notification_(notification) {}

    void suivre(const Depot& depot)
    {
        if (notification_ < 0 || !depot.avec_voies()) return;
        std::map<std::string, int> suivies;
        for (const auto& [compte, voie] : depot.voies) {
            const std::string& chemin = voie.arrivee.chemin();
            const auto deja = suivies_.find(chemin);
            const int veille = deja != suivies_.end()
                                   ? deja->second
                                   : ::inotify_add_watch(notification_, chemin.c_str(), CHANGEMENTS_D_ARRIVEE);
            if (veille >= 0) suivies.emplace(chemin, veille);
        }
        for (const auto& [chemin, veille] : suivies_) {
            if (!suivies.contains(chemin)) ::inotify_rm_watch(notification_, veille);
        }
        suivies_ = std::move(suivies);
    }

private:
    int notification_;
    std::map<std::string, int> suivies_; // path, watch
};

} // namespace

void surveiller(const Depot& depot, Reception& reception)
{
    const Descripteur notification(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (notification.valide()) {
        if (depot.avec_voies()) {
            ::inotify_add_watch(notification.get(), depot.entrees.chemin().c_str(), CHANGEMENTS_DES_VOIES);
        } else {
            ::inotify_add_watch(notification.get(), depot.arrivee.chemin().c_str(), CHANGEMENTS_D_ARRIVEE);
        }
    }
    VeilleDesVoies voies(notification.get());
    // Passes follow the changes, but no closer together than this: a
    // writer appending every millisecond beside thousands of files waiting
    // to settle would otherwise keep a processor rescanning.
    constexpr auto INTERVALLE_MINIMAL = std::chrono::milliseconds(250);
    while (!arret_demande && !reception.panne_du_depot()) {
        const auto debut = std::chrono::steady_clock::now();
        reception.passer();
        if (reception.panne_du_depot()) break;
        voies.suivre(depot);
        pollfd attente{notification.get(), POLLIN, 0};
        if (::poll(&attente, notification.valide() ? 1 : 0, 1000) > 0) {
            char evenements[4096];
            while (::read(notification.get(), evenements, sizeof evenements) > 0) {}
        }
        const auto reste = INTERVALLE_MINIMAL - (std::chrono::steady_clock::now() - debut);
        if (reste > std::chrono::steady_clock::duration::zero() && !arret_demande) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count();
            // SIGTERM interrupts it: the stop is not delayed.
            const timespec pause{0, static_cast<long>(ns)};
            ::nanosleep(&pause, nullptr);
        }
    }
}
