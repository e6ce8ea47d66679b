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

bool LecteurFichier::ecrire_tampon(int destination, std::uint64_t& taille)
{
    const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(taille, fin_ - index_));
    if (!ecrire_tout(destination, tampon_.get() + index_, morceau)) return false;
    index_ += morceau;
    taille -= morceau;
    return true;
}

void LecteurFichier::copier_par_le_noyau(int destination, std::uint64_t& taille)
{
    // The buffer is empty here, so the file's offset is the reader's
    // position. Whatever the kernel will not copy (from a pipe, between
    // file systems that cannot, or on an error) is left to the plain copy,
    // which reports what still fails.
    while (taille > 0) {
        const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(taille, 1u << 30));
        const ssize_t copies = ::copy_file_range(fichier_.get(), nullptr, destination, nullptr, morceau, 0);
        if (copies < 0 && errno == EINTR) continue;
        if (copies <= 0) return;
        debut_ += fin_ + static_cast<std::uint64_t>(copies);
        index_ = fin_ = 0;
        taille -= static_cast<std::uint64_t>(copies);
    }
}

LecteurFichier::ResultatCopie LecteurFichier::copier_vers(int destination, std::uint64_t taille)
{
    if (!ecrire_tampon(destination, taille)) return ResultatCopie::erreur_ecriture;
    copier_par_le_noyau(destination, taille);
    while (taille > 0) {
        if (!remplir()) return ResultatCopie::erreur_lecture;
        if (!ecrire_tampon(destination, taille)) return ResultatCopie::erreur_ecriture;
    }
    return ResultatCopie::reussie;
}
