// A second thread that carries out, in order, the tasks handed to it (each
// a byte range to feed to a digest), so that the thread which read
// the bytes can go on reading meanwhile. The reader that owns it states
// when bytes may be handed over and reused (lecteur_fichier.hpp).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commun/openssl.hpp"

// A range of bytes, and the digest to feed it to.
struct Tache {
    const unsigned char* debut;
    const unsigned char* fin;
    EVP_MD_CTX* empreinte;
};

class OuvrierEmpreinte {
public:
    // Throws std::system_error when the thread cannot be created.
    explicit OuvrierEmpreinte(std::function<void(const Tache&)> traiter);
    // Waits for what was handed over, then stops and joins the thread.
    ~OuvrierEmpreinte();
    OuvrierEmpreinte(const OuvrierEmpreinte&) = delete;
    OuvrierEmpreinte& operator=(const OuvrierEmpreinte&) = delete;

    // Hands over a task, to be carried out after those handed before.
    // Its bytes must stay in place, unchanged, until attendre_jusqu_a()
    // has passed them.
    void confier(const Tache& tache);
    // How many bytes were handed over so far.
    std::uint64_t confies() const;
    // Waits until the first total bytes handed over are processed. What
    // the tasks wrote into their owner is then visible to the caller.
    void attendre_jusqu_a(std::uint64_t total);
    // Waits until everything handed over is processed.
    void attendre() { attendre_jusqu_a(confies()); }

private:
    void traiter_en_boucle();

    const std::function<void(const Tache&)> traiter_;
    mutable std::mutex verrou_;
    std::condition_variable travail_; // something handed over, or the end
    std::condition_variable traite_;  // a task is done
    std::deque<Tache> taches_;        // handed over, not yet done; the first being done
    std::uint64_t confies_ = 0;       // bytes handed over
    std::uint64_t traites_ = 0;       // bytes processed
    bool arret_ = false;
    std::thread fil_;
};

// Whether this process may run on more than one processor: a second
// thread only pays where it runs beside the first.
bool plusieurs_processeurs();
