// Loaded before the C library (LD_PRELOAD): the clock reads 2026-07-14
// 12:43:00 UTC, so that a signer's whole output can be compared with one
// made beforehand; or the second given in HEURE_FIXE (since 1970, UTC), so
// that a test can set the day a key's validity is judged on.
#include <cstdlib>
#include <ctime>

extern "C" std::time_t time(std::time_t* t)
{
    static const std::time_t fixe = [] {
        const char* donnee = std::getenv("HEURE_FIXE");
        return donnee != nullptr ? static_cast<std::time_t>(std::strtoll(donnee, nullptr, 10))
                                 : static_cast<std::time_t>(1784032980);
    }();
    if (t != nullptr) *t = fixe;
    return fixe;
}
