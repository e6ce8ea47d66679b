/*
 * Wraps the system calls on descriptors so that a failure leaves its cause in errno, and adds
 * helpers for base names and file times.
 */
#include "commun/fichier.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool Descripteur::fermer()
{
    if (fd_ < 0) return true;
    // The member becomes -1 before the close, so the destructor after an explicit close cannot
    // close a number since given to another file.
    const int resultat = ::close(std::exchange(fd_, -1));
    // After EINTR Linux has closed the descriptor all the same.
    return resultat == 0 || errno == EINTR;
}

Descripteur ouvrir_sans_nom(int dossier, const char* repertoire, mode_t mode)
{
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return Descripteur();
    }
    return Descripteur(::openat(dossier, repertoire, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

bool nommer_fichier_sans_nom(int fd, int dossier, const char* nom)
{
    char lien[32];
    std::snprintf(lien, sizeof lien, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link: without AT_SYMLINK_FOLLOW the call would try to link
    // that entry, not the open file.
    return ::linkat(AT_FDCWD, lien, dossier, nom, AT_SYMLINK_FOLLOW) == 0;
}

std::string_view nom_de_base(std::string_view chemin)
{
    if (chemin.empty()) return ".";
    // "/a/b//" is first cut to "/a/b", then gives "b". The view returned points into chemin's
    // characters, so they must outlive it.
    const std::size_t dernier = chemin.find_last_not_of('/');
    if (dernier == std::string_view::npos) return "/";
    chemin = chemin.substr(0, dernier + 1);
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

ssize_t lire(int fd, void* tampon, std::size_t taille)
{
    ssize_t lus;
    do {
        lus = ::read(fd, tampon, taille);
    } while (lus < 0 && errno == EINTR);
    return lus;
}

bool ecrire_tout(int fd, const void* donnees, std::size_t taille)
{
    const auto* octets = static_cast<const unsigned char*>(donnees);
    while (taille > 0) {
        const ssize_t ecrits = ::write(fd, octets, taille);
        if (ecrits < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes; the next one starts after them.
        octets += ecrits;
        taille -= static_cast<std::size_t>(ecrits);
    }
    return true;
}

double secondes(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double maintenant_en_secondes()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return secondes(t);
}
