// Loaded before the C library (LD_PRELOAD): the clock reads 2026-07-14
// 12:43:00 UTC, so that a signer's whole output can be compared with one
// made beforehand.
#include <ctime>

extern "C" std::time_t time(std::time_t* t)
{
    constexpr std::time_t FIXE = 1784032980;
    if (t != nullptr) *t = FIXE;
    return FIXE;
}
