#include "fichier.hpp"

#include <cerrno>
#include <unistd.h>

#include "messages_communs.hpp"
#include "sortie_erreur.hpp"

bool Descripteur::fermer()
{
    if (fd_ < 0) return true;
    const int resultat = ::close(std::exchange(fd_, -1));
    // After EINTR Linux has closed the descriptor all the same.
    return resultat == 0 || errno == EINTR;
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
        octets += ecrits;
        taille -= static_cast<std::size_t>(ecrits);
    }
    return true;
}

bool terminer_sortie_standard()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    ecrire_message(MSG_ECRITURE_SORTIE);
    return false;
}

void ecrire_message_fichier(const char* prefixe, const char* chemin, const char* suffixe)
{
    ecrire_message(prefixe);
    std::fputs(chemin, stderr);
    ecrire_message(suffixe);
}
