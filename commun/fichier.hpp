// A file descriptor that closes itself, and the read and write loops that
// survive interrupted and partial transfers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "echec.hpp"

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

// Writes all the bytes, however many calls it takes.
bool ecrire_tout(int fd, const void* donnees, std::size_t taille);

// Flushes standard output; fails when what was written there could not all
// reach it.
Resultat<> terminer_sortie_standard();

// Writes text that comes from outside (a path, bytes of the input) to
// standard error with its control bytes (below 0x20, and 0x7F) shown as
// \xNN, so that it can neither forge a line of the log nor drive the
// terminal of whoever reads it; any other byte is written as it is.
void ecrire_texte_echappe(std::string_view texte);
// The same on another stream: standard output, for what only people read
// there.
void ecrire_texte_echappe(std::FILE* flux, std::string_view texte);

// Runs ecrire with the messages gathered, then writes them to standard
// error in one call (under systemd, one line of the journal each); gives
// what was written.
std::string dire_d_un_seul_appel(const std::function<void()>& ecrire);

// Writes prefixe, then chemin, then suffixe to standard error: the shape of
// every message that names a file. The path is written as
// ecrire_texte_echappe() writes it; the two texts around it as
// ecrire_message() writes them.
void ecrire_message_fichier(const char* prefixe, const char* chemin, const char* suffixe);
