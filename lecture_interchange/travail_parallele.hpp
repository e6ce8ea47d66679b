// A second thread that processes, in order, the byte ranges handed to it
// (writing them to a file, digesting them), so that the thread which read
// them can go on (searching further, reading the next ones) meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TravailParallele {
public:
    // traiter processes one range; false when it fails, after which the
    // ranges handed over are given up.
    using Traitement = std::function<bool(const unsigned char*, std::size_t)>;
    explicit TravailParallele(Traitement traiter);
    // Waits for what was handed over, then stops the thread.
    ~TravailParallele();
    TravailParallele(const TravailParallele&) = delete;
    TravailParallele& operator=(const TravailParallele&) = delete;

    // Hands over the bytes [debut, fin), to be processed after those handed
    // before. They must stay in place, unchanged, until attendre_jusqu_a()
    // has passed them.
    void confier(const unsigned char* debut, const unsigned char* fin);
    // How many bytes were handed over so far.
    std::uint64_t confies() const;

    // Waits until the first total bytes handed over are processed (or given
    // up after a failure).
    void attendre_jusqu_a(std::uint64_t total);
    // Waits until everything handed over is processed; false once a range
    // has failed.
    bool attendre();

private:
    struct Plage {
        const unsigned char* debut;
        const unsigned char* fin;
    };
    void traiter_en_boucle();

    const Traitement traiter_;
    mutable std::mutex verrou_;
    std::condition_variable travail_; // something handed over, or the end
    std::condition_variable traite_;  // a range is processed
    std::deque<Plage> plages_;        // handed over, not yet processed; the first being processed
    std::uint64_t confies_ = 0;       // bytes handed over
    std::uint64_t traites_ = 0;       // bytes processed (or given up)
    bool erreur_ = false;
    bool arret_ = false;
    std::thread fil_;
};

// Whether this process may run on more than one processor: a second
// thread only pays where it runs beside the first.
bool plusieurs_processeurs();
