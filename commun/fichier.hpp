// A file descriptor that closes itself, and the read and write loops that
// survive interrupted and partial transfers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <ctime>
#include <utility>

class Descripteur {
public:
    Descripteur() = default;
    explicit Descripteur(int fd) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            fermer();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur() { fermer(); }

    int get() const { return fd_; }
    bool valide() const { return fd_ >= 0; }

    // Closes now; false when the system reports an error on closing, which
    // can be the first news of a failed write.
    bool fermer();

private:
    int fd_ = -1;
};

// A file opened for writing in the directory without a name (O_TMPFILE),
// that nothing else can see and that vanishes with its last descriptor,
// unless it is given a name. Invalid, with errno set, where it cannot be
// made: EOPNOTSUPP or EISDIR when the file system or the kernel cannot make
// such files, or when /proc, through which the name is given, is missing.
// repertoire is relative to the directory descriptor dossier (AT_FDCWD:
// the current directory), as for openat().
Descripteur ouvrir_sans_nom(int dossier, const char* repertoire, mode_t mode);
inline Descripteur ouvrir_sans_nom(const char* repertoire, mode_t mode)
{
    return ouvrir_sans_nom(AT_FDCWD, repertoire, mode);
}

// Gives the file opened by ouvrir_sans_nom() the name chemin. Like a
// creation with O_EXCL, it fails if anything, a symbolic link included,
// already has the name.
bool nommer_fichier_sans_nom(int fd, int dossier, const char* nom);
inline bool nommer_fichier_sans_nom(int fd, const char* chemin)
{
    return nommer_fichier_sans_nom(fd, AT_FDCWD, chemin);
}

// The last component of a path, as basename(3) gives it: trailing slashes
// are ignored, "/" stays "/", and an empty path gives ".".
std::string_view nom_de_base(std::string_view chemin);

// read(2), retried when a signal interrupts it.
ssize_t lire(int fd, void* tampon, std::size_t taille);

// A file time in seconds, and the clock file times are on, now.
double secondes(const timespec& t);
double maintenant_en_secondes();

// Writes all the bytes, however many calls it takes.
bool ecrire_tout(int fd, const void* donnees, std::size_t taille);
