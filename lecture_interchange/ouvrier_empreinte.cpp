#include "lecture_interchange/ouvrier_empreinte.hpp"

#include <cassert>
#include <csignal>
#include <pthread.h>
#include <sched.h>

OuvrierEmpreinte::OuvrierEmpreinte(std::function<void(const Tache&)> traiter) : traiter_(std::move(traiter))
{
    // The thread starts with every signal blocked, so that the process's
    // handlers always run on the main thread.
    sigset_t tous, precedents;
    ::sigfillset(&tous);
    ::pthread_sigmask(SIG_BLOCK, &tous, &precedents);
    try {
        fil_ = std::thread([this] { traiter_en_boucle(); });
    } catch (...) {
        // No thread (RLIMIT_NPROC, a cgroup's task limit): the signals are
        // given back before the caller hears of it.
        ::pthread_sigmask(SIG_SETMASK, &precedents, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &precedents, nullptr);
}

OuvrierEmpreinte::~OuvrierEmpreinte()
{
    {
        const std::lock_guard garde(verrou_);
        arret_ = true;
    }
    travail_.notify_one();
    fil_.join();
}

void OuvrierEmpreinte::confier(const Tache& tache)
{
    assert(tache.debut <= tache.fin);
    if (tache.debut == tache.fin) return;
    std::unique_lock garde(verrou_);
    assert(!arret_);
    // A task that goes on from the last one pending, to be done the same
    // way, extends it: fewer, larger pieces.
    if (taches_.size() > 1 && taches_.back().fin == tache.debut && taches_.back().empreinte == tache.empreinte) {
        taches_.back().fin = tache.fin;
    } else {
        taches_.push_back(tache);
    }
    confies_ += static_cast<std::uint64_t>(tache.fin - tache.debut);
    garde.unlock();
    travail_.notify_one();
}

std::uint64_t OuvrierEmpreinte::confies() const
{
    const std::lock_guard garde(verrou_);
    return confies_;
}

void OuvrierEmpreinte::attendre_jusqu_a(std::uint64_t total)
{
    std::unique_lock garde(verrou_);
    assert(total <= confies_);
    traite_.wait(garde, [this, total] { return traites_ >= total; });
}

void OuvrierEmpreinte::traiter_en_boucle()
{
    std::unique_lock garde(verrou_);
    for (;;) {
        travail_.wait(garde, [this] { return arret_ || !taches_.empty(); });
        if (taches_.empty()) return;
        // The first task stays in the queue while it is done, so that
        // nothing is appended to it meanwhile.
        const Tache tache = taches_.front();
        garde.unlock();
        traiter_(tache);
        garde.lock();
        taches_.pop_front();
        traites_ += static_cast<std::uint64_t>(tache.fin - tache.debut);
        traite_.notify_all();
    }
}

bool plusieurs_processeurs()
{
    cpu_set_t processeurs;
    return ::sched_getaffinity(0, sizeof processeurs, &processeurs) == 0 && CPU_COUNT(&processeurs) > 1;
}
