// A file that the process has put under a name and must not leave behind:
// if SIGINT, SIGTERM or SIGHUP ends the process while the name exists, a
// handler removes it, then the process dies of the same signal. A signal
// that the process ignores, or handles itself, is left as it is.
#pragma once

#include <csignal>
#include <cstddef>

// Longest path the handler can hold, without its terminating zero.
inline constexpr std::size_t LONGUEUR_MAXIMALE_CHEMIN_A_SUPPRIMER = 4095;

// Holds the end signals back for its lifetime, so that a name is never
// created without the handler knowing of it.
class SignauxRetenus {
public:
    SignauxRetenus();
    ~SignauxRetenus();
    SignauxRetenus(const SignauxRetenus&) = delete;
    SignauxRetenus& operator=(const SignauxRetenus&) = delete;

private:
    sigset_t precedent_;
};

// Tells the handler, which it installs, to remove chemin; to be called with
// the signals held back, before the name is created. False when the path is
// too long to be held.
bool supprimer_sur_signal(const char* chemin);

// The name no longer needs removing (its owner removed or kept it).
void oublier_suppression_sur_signal();
