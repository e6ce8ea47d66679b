#include "travail_parallele.hpp"

#include <csignal>
#include <pthread.h>
#include <sched.h>

TravailParallele::TravailParallele(Traitement traiter) : traiter_(std::move(traiter))
{
    // The thread starts with every signal blocked, so that the process's
    // handlers always run on the main thread.
    sigset_t tous, precedents;
    ::sigfillset(&tous);
    ::pthread_sigmask(SIG_BLOCK, &tous, &precedents);
    fil_ = std::thread([this] { traiter_en_boucle(); });
    ::pthread_sigmask(SIG_SETMASK, &precedents, nullptr);
}

TravailParallele::~TravailParallele()
{
    {
        const std::lock_guard garde(verrou_);
        arret_ = true;
    }
    travail_.notify_one();
    fil_.join();
}

void TravailParallele::confier(const unsigned char* debut, const unsigned char* fin)
{
    if (debut == fin) return;
    std::unique_lock garde(verrou_);
    // A range that follows the last one pending, in the same place, extends
    // it: fewer, larger pieces.
    if (plages_.size() > 1 && plages_.back().fin == debut) {
        plages_.back().fin = fin;
    } else {
        plages_.push_back({debut, fin});
    }
    confies_ += static_cast<std::uint64_t>(fin - debut);
    garde.unlock();
    travail_.notify_one();
}

std::uint64_t TravailParallele::confies() const
{
    const std::lock_guard garde(verrou_);
    return confies_;
}

void TravailParallele::attendre_jusqu_a(std::uint64_t total)
{
    std::unique_lock garde(verrou_);
    traite_.wait(garde, [this, total] { return traites_ >= total; });
}

bool TravailParallele::attendre()
{
    std::unique_lock garde(verrou_);
    traite_.wait(garde, [this] { return traites_ == confies_; });
    return !erreur_;
}

void TravailParallele::traiter_en_boucle()
{
    std::unique_lock garde(verrou_);
    for (;;) {
        travail_.wait(garde, [this] { return arret_ || !plages_.empty(); });
        if (plages_.empty()) return;
        // The first range stays in the queue while it is processed, so that
        // nothing is appended to it meanwhile.
        const Plage plage = plages_.front();
        const bool ignorer = erreur_;
        garde.unlock();
        const auto taille = static_cast<std::size_t>(plage.fin - plage.debut);
        const bool reussi = ignorer || traiter_(plage.debut, taille);
        garde.lock();
        if (!reussi) erreur_ = true;
        plages_.pop_front();
        traites_ += taille;
        traite_.notify_all();
    }
}

bool plusieurs_processeurs()
{
    cpu_set_t processeurs;
    return ::sched_getaffinity(0, sizeof processeurs, &processeurs) == 0 && CPU_COUNT(&processeurs) > 1;
}
