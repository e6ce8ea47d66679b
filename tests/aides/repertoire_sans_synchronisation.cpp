// Loaded before the C library (LD_PRELOAD): syncing a directory fails with
// EIO, as on a failing disk; files still sync.
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>

extern "C" int fsync(int fd)
{
    struct stat etat {};
    if (::fstat(fd, &etat) == 0 && S_ISDIR(etat.st_mode)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto suivant = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return suivant(fd);
}
