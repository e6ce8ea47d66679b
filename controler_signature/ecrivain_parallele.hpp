// A second thread that writes to a descriptor the bytes handed to it, so
// that the thread which read them can go on (digesting them, searching
// further) while they are written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class EcrivainParallele {
public:
    explicit EcrivainParallele(int destination);
    // Waits for what was handed over, then stops the thread.
    ~EcrivainParallele();
    EcrivainParallele(const EcrivainParallele&) = delete;
    EcrivainParallele& operator=(const EcrivainParallele&) = delete;

    // Hands over the bytes [debut, fin), to be written after those handed
    // before. They must stay in place, unchanged, until attendre() returns.
    void confier(const unsigned char* debut, const unsigned char* fin);

    // Waits until everything handed over is written; false once a write has
    // failed (after which nothing more is written).
    bool attendre();

private:
    void ecrire_en_boucle();

    const int destination_;
    std::mutex verrou_;
    std::condition_variable travail_;        // something handed over, or the end
    std::condition_variable ecrit_;          // everything handed over is written
    const unsigned char* suivant_ = nullptr; // next byte to write
    const unsigned char* fin_ = nullptr;     // end of the bytes handed over
    bool erreur_ = false;
    bool arret_ = false;
    std::thread fil_;
};

// Whether this process may run on more than one processor: a second
// thread only pays where it runs beside the first.
bool plusieurs_processeurs();
