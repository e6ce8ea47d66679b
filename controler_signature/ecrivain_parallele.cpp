#include "ecrivain_parallele.hpp"

#include <csignal>
#include <pthread.h>
#include <sched.h>

#include "fichier.hpp"

EcrivainParallele::EcrivainParallele(int destination, bool durable) : destination_(destination), durable_(durable)
{
    // The thread starts with every signal blocked, so that the process's
    // handlers always run on the main thread.
    sigset_t tous, precedents;
    ::sigfillset(&tous);
    ::pthread_sigmask(SIG_BLOCK, &tous, &precedents);
    fil_ = std::thread([this] { ecrire_en_boucle(); });
    ::pthread_sigmask(SIG_SETMASK, &precedents, nullptr);
}

EcrivainParallele::~EcrivainParallele()
{
    {
        const std::lock_guard garde(verrou_);
        arret_ = true;
    }
    travail_.notify_one();
    fil_.join();
}

std::uint64_t EcrivainParallele::confier(const unsigned char* debut, const unsigned char* fin)
{
    std::unique_lock garde(verrou_);
    if (debut == fin) return confies_;
    // A range that follows the last one pending, in the same place, extends
    // it: one write for all the bytes a buffer holds.
    if (plages_.size() > 1 && plages_.back().fin == debut) {
        plages_.back().fin = fin;
    } else {
        plages_.push_back({debut, fin});
    }
    confies_ += static_cast<std::uint64_t>(fin - debut);
    const std::uint64_t total = confies_;
    garde.unlock();
    travail_.notify_one();
    return total;
}

std::uint64_t EcrivainParallele::confies() const
{
    const std::lock_guard garde(verrou_);
    return confies_;
}

void EcrivainParallele::attendre_jusqu_a(std::uint64_t total)
{
    std::unique_lock garde(verrou_);
    ecrit_.wait(garde, [this, total] { return ecrits_ >= total; });
}

bool EcrivainParallele::attendre()
{
    std::unique_lock garde(verrou_);
    ecrit_.wait(garde, [this] { return ecrits_ == confies_; });
    return !erreur_;
}

void EcrivainParallele::ecrire_en_boucle()
{
    std::unique_lock garde(verrou_);
    for (;;) {
        travail_.wait(garde, [this] { return arret_ || !plages_.empty(); });
        if (plages_.empty()) return;
        // The first range stays in the queue while it is written, so that
        // nothing is appended to it meanwhile.
        const Plage plage = plages_.front();
        const bool ignorer = erreur_;
        garde.unlock();
        const auto taille = static_cast<std::size_t>(plage.fin - plage.debut);
        const bool ecrits = ignorer || ecrire_tout(destination_, plage.debut, taille);
        if (ecrits && !ignorer && durable_) commencer_ecriture_sur_disque(destination_);
        garde.lock();
        if (!ecrits) erreur_ = true;
        plages_.pop_front();
        ecrits_ += taille;
        ecrit_.notify_all();
    }
}

bool plusieurs_processeurs()
{
    cpu_set_t processeurs;
    return ::sched_getaffinity(0, sizeof processeurs, &processeurs) == 0 && CPU_COUNT(&processeurs) > 1;
}
