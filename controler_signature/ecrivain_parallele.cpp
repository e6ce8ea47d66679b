#include "ecrivain_parallele.hpp"

#include <csignal>
#include <pthread.h>
#include <sched.h>

#include "fichier.hpp"

EcrivainParallele::EcrivainParallele(int destination) : destination_(destination)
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

void EcrivainParallele::confier(const unsigned char* debut, const unsigned char* fin)
{
    if (debut == fin) return;
    std::unique_lock garde(verrou_);
    // A range that does not follow the one pending waits for it to be
    // written.
    if (debut != fin_) {
        ecrit_.wait(garde, [this] { return suivant_ == fin_; });
        suivant_ = debut;
    }
    fin_ = fin;
    garde.unlock();
    travail_.notify_one();
}

bool EcrivainParallele::attendre()
{
    std::unique_lock garde(verrou_);
    ecrit_.wait(garde, [this] { return suivant_ == fin_; });
    return !erreur_;
}

void EcrivainParallele::ecrire_en_boucle()
{
    std::unique_lock garde(verrou_);
    for (;;) {
        travail_.wait(garde, [this] { return arret_ || suivant_ != fin_; });
        if (suivant_ == fin_) return;
        const unsigned char* const debut = suivant_;
        const unsigned char* const fin = fin_;
        const bool ignorer = erreur_;
        garde.unlock();
        const bool ecrits = ignorer || ecrire_tout(destination_, debut, static_cast<std::size_t>(fin - debut));
        garde.lock();
        if (!ecrits) erreur_ = true;
        // Only now is the range written: until then suivant_ != fin_ says
        // that the thread still holds it.
        suivant_ = fin;
        if (suivant_ == fin_) ecrit_.notify_all();
    }
}

bool plusieurs_processeurs()
{
    cpu_set_t processeurs;
    return ::sched_getaffinity(0, sizeof processeurs, &processeurs) == 0 && CPU_COUNT(&processeurs) > 1;
}
