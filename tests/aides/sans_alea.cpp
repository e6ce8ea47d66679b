// Loaded before the C library (LD_PRELOAD): the system gives no random
// bytes, as where getrandom() is missing or refused.
#include <cerrno>
#include <cstddef>
#include <sys/types.h>

extern "C" ssize_t getrandom(void*, std::size_t, unsigned int)
{
    errno = ENOSYS;
    return -1;
}
