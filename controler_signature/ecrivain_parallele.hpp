// A second thread that writes to a descriptor the bytes handed to it, so
// that the thread which read them can go on (digesting them, searching
// further, reading the next ones) while they are written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class EcrivainParallele {
public:
    // durable: the system is asked to start writing each range to the disk
    // as soon as it is written, so that a final fsync() has little left to
    // wait for.
    explicit EcrivainParallele(int destination, bool durable = false);
    // Waits for what was handed over, then stops the thread.
    ~EcrivainParallele();
    EcrivainParallele(const EcrivainParallele&) = delete;
    EcrivainParallele& operator=(const EcrivainParallele&) = delete;

    // Hands over the bytes [debut, fin), to be written after those handed
    // before. They must stay in place, unchanged, until attendre_jusqu_a()
    // has passed them. Gives the count of bytes handed over so far, theirs
    // included.
    std::uint64_t confier(const unsigned char* debut, const unsigned char* fin);
    std::uint64_t confies() const;

    // Waits until the first total bytes handed over are written (or given
    // up after a failed write).
    void attendre_jusqu_a(std::uint64_t total);
    // Waits until everything handed over is written; false once a write has
    // failed (after which nothing more is written).
    bool attendre();

private:
    struct Plage {
        const unsigned char* debut;
        const unsigned char* fin;
    };
    void ecrire_en_boucle();

    const int destination_;
    const bool durable_;
    mutable std::mutex verrou_;
    std::condition_variable travail_; // something handed over, or the end
    std::condition_variable ecrit_;   // a range is written
    std::deque<Plage> plages_;        // handed over, not yet written; the first being written
    std::uint64_t confies_ = 0;       // bytes handed over
    std::uint64_t ecrits_ = 0;        // bytes written (or given up)
    bool erreur_ = false;
    bool arret_ = false;
    std::thread fil_;
};

// Whether this process may run on more than one processor: a second
// thread only pays where it runs beside the first.
bool plusieurs_processeurs();
