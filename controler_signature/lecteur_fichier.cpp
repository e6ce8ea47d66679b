#include "lecteur_fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

LecteurFichier::LecteurFichier(Descripteur fichier)
    : fichier_(std::move(fichier)), tampon_(std::make_unique_for_overwrite<unsigned char[]>(CAPACITE))
{
}

bool LecteurFichier::remplir()
{
    if (fin_ == CAPACITE) {
        std::memmove(tampon_.get(), tampon_.get() + index_, fin_ - index_);
        debut_ += index_;
        fin_ -= index_;
        index_ = 0;
        if (fin_ == CAPACITE) return true;
    }
    const ssize_t lus = lire(fichier_.get(), tampon_.get() + fin_, CAPACITE - fin_);
    if (lus < 0) erreur_lecture_ = true;
    if (lus <= 0) return false;
    fin_ += static_cast<std::size_t>(lus);
    return true;
}

bool LecteurFichier::assurer(std::size_t n)
{
    while (fin_ - index_ < n) {
        if (!remplir()) return false;
    }
    return true;
}

bool LecteurFichier::repartir_de(std::uint64_t position)
{
    if (::lseek(fichier_.get(), static_cast<off_t>(position), SEEK_SET) < 0) return false;
    debut_ = position;
    index_ = fin_ = 0;
    return true;
}

bool LecteurFichier::avancer_en_lisant(std::uint64_t position)
{
    while (debut_ + fin_ < position) {
        index_ = fin_;
        if (!remplir()) {
            // The stream ends before the offset: as after a seek past the
            // end of a file, the next read finds nothing.
            return !erreur_lecture_;
        }
    }
    index_ = static_cast<std::size_t>(position - debut_);
    return true;
}

bool LecteurFichier::positionner(std::uint64_t position)
{
    if (position >= debut_ && position <= debut_ + fin_) {
        index_ = static_cast<std::size_t>(position - debut_);
        return true;
    }
    if (repartir_de(position)) return true;
    return errno == ESPIPE && position > debut_ && avancer_en_lisant(position);
}

std::size_t LecteurFichier::lire_ligne(char* destination, std::size_t maximum)
{
    std::size_t lus = 0;
    while (lus < maximum) {
        if (index_ == fin_ && !remplir()) break;
        const unsigned char octet = tampon_[index_++];
        destination[lus++] = static_cast<char>(octet);
        if (octet == '\n') break;
    }
    return lus;
}

LecteurFichier::ResultatCopie LecteurFichier::copier_par_le_noyau(int destination, std::uint64_t& taille)
{
    // The buffer is empty here: the file's offset is the reader's position.
    while (taille > 0) {
        const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(taille, 1u << 30));
        const ssize_t copies = ::copy_file_range(fichier_.get(), nullptr, destination, nullptr, morceau, 0);
        if (copies < 0 && errno == EINTR) continue;
        // A full disk is the destination's; anything else (a pipe, a file
        // system that cannot) leaves the rest to the plain copy, which
        // reports what still fails.
        if (copies < 0)
            return errno == ENOSPC || errno == EDQUOT ? ResultatCopie::erreur_ecriture : ResultatCopie::reussie;
        if (copies == 0) break;
        debut_ += fin_ + static_cast<std::uint64_t>(copies);
        index_ = fin_ = 0;
        taille -= static_cast<std::uint64_t>(copies);
    }
    return ResultatCopie::reussie;
}

LecteurFichier::ResultatCopie LecteurFichier::copier_vers(int destination, std::uint64_t taille)
{
    while (taille > 0 && index_ < fin_) {
        const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(taille, fin_ - index_));
        if (!ecrire_tout(destination, tampon_.get() + index_, morceau)) return ResultatCopie::erreur_ecriture;
        index_ += morceau;
        taille -= morceau;
    }
    if (taille > 0 && copier_par_le_noyau(destination, taille) == ResultatCopie::erreur_ecriture)
        return ResultatCopie::erreur_ecriture;
    while (taille > 0) {
        if (index_ == fin_ && !remplir()) return ResultatCopie::erreur_lecture;
        const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(taille, fin_ - index_));
        if (!ecrire_tout(destination, tampon_.get() + index_, morceau)) return ResultatCopie::erreur_ecriture;
        index_ += morceau;
        taille -= morceau;
    }
    return ResultatCopie::reussie;
}
