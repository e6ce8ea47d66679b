/*
 * Keeps a 64 KiB window on the input: debut_ is its file offset, and index_ and fin_ bound the
 * bytes still unread. Bytes passed to consommer feed the optional digest and the optional copy.
 * Copied bytes may wait in the window to be written, so remplir and repartir_de call
 * liberer_tampon before reusing it. A copy runs from copier_vers to terminer_copie, which gives
 * its result, or to abandonner_copie.
 */
#include "lecteur_fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

LecteurFichier::LecteurFichier(Descripteur fichier)
    : fichier_(std::move(fichier)), tampon_(std::make_unique_for_overwrite<unsigned char[]>(CAPACITE))
{
}

// n must stay within what disponibles gives. After a backward seek the digest receives the bytes
// again, the copy does not: with copie_confiee_ at 500, consuming 250 bytes from 300 hands over
// only 500 to 550.
void LecteurFichier::consommer(std::size_t n)
{
    const unsigned char* const octets = tampon_.get() + index_;
    const std::uint64_t fin = position() + n;
    if (copie_active_ && fin > copie_confiee_) {
        if (copie_confiee_ < position()) {
            // Bytes skipped by a forward seek are not copied.
            if (!ecrivain_) ecrire_copie_en_attente();
            copie_confiee_ = copie_ecrite_ = position();
        }
        // Handed over before the digest, so that both run at once.
        if (ecrivain_) ecrivain_->confier(adresse(copie_confiee_), adresse(fin));
        copie_confiee_ = fin;
    }
    if (empreinte_ != nullptr && EVP_DigestUpdate(empreinte_, octets, n) != 1) erreur_empreinte_ = true;
    index_ += n;
}

void LecteurFichier::copier_vers(int destination)
{
    copier_vers([destination] { return destination; });
}

void LecteurFichier::copier_vers(std::function<int()> ouvrir_destination)
{
    copie_active_ = true;
    copie_ = -1;
    ouvrir_copie_ = std::move(ouvrir_destination);
    copie_confiee_ = copie_ecrite_ = position();
    erreur_copie_ = false;
}

int LecteurFichier::destination_copie()
{
    // A failed opening sets erreur_copie_, so it is not tried again during this copy.
    if (copie_ < 0 && !erreur_copie_) {
        copie_ = ouvrir_copie_();
        if (copie_ < 0) erreur_copie_ = true;
    }
    return copie_;
}

void LecteurFichier::ecrire_copie_en_attente()
{
    if (!erreur_copie_ && copie_confiee_ > copie_ecrite_ && destination_copie() >= 0 &&
        !ecrire_tout(copie_, adresse(copie_ecrite_), static_cast<std::size_t>(copie_confiee_ - copie_ecrite_)))
        erreur_copie_ = true;
    // Advanced even after a failure, so that the buffer can be reused; erreur_copie_ keeps the
    // failure.
    copie_ecrite_ = copie_confiee_;
}

void LecteurFichier::liberer_tampon()
{
    if (!copie_active_) return;
    if (ecrivain_) {
        // The writer was given addresses inside this buffer, so it must finish before the bytes
        // move.
        if (!ecrivain_->attendre()) erreur_copie_ = true;
        return;
    }
    // The group outgrows the buffer: from now on a second thread writes
    // while this one reads and digests, where there is a second processor.
    ecrire_copie_en_attente();
    if (!erreur_copie_ && plusieurs_processeurs()) ecrivain_ = std::make_unique<EcrivainParallele>(copie_);
}

bool LecteurFichier::terminer_copie()
{
    if (!copie_active_) return true;
    if (ecrivain_) {
        if (!ecrivain_->attendre()) erreur_copie_ = true;
    } else {
        ecrire_copie_en_attente();
        // Opens the destination even when no byte was waiting, so that a failed opening is still
        // reported.
        destination_copie();
    }
    abandonner_copie();
    return !erreur_copie_;
}

void LecteurFichier::abandonner_copie()
{
    if (ecrivain_) {
        ecrivain_->attendre();
        ecrivain_.reset();
    }
    copie_active_ = false;
    copie_ = -1;
    ouvrir_copie_ = nullptr;
}

bool LecteurFichier::remplir()
{
    if (fin_ == CAPACITE) {
        liberer_tampon();
        // With index_ at 60000 and the buffer full, the 5536 unread bytes move to the front and
        // debut_ grows by 60000: position() is unchanged.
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
    liberer_tampon();
    if (::lseek(fichier_.get(), static_cast<off_t>(position), SEEK_SET) < 0) return false;
    debut_ = position;
    index_ = fin_ = 0;
    return true;
}

bool LecteurFichier::avancer_en_lisant(std::uint64_t position)
{
    while (debut_ + fin_ < position) {
        // Drops the held bytes without consommer: they are neither digested nor copied.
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
    // The end itself is included: index_ then equals fin_, and the next read refills.
    if (position >= debut_ && position <= debut_ + fin_) {
        index_ = static_cast<std::size_t>(position - debut_);
        return true;
    }
    if (repartir_de(position)) return true;
    // errno is still the one lseek set. On a pipe, bytes before debut_ are gone, so going back
    // there fails.
    return errno == ESPIPE && position > debut_ && avancer_en_lisant(position);
}

std::size_t LecteurFichier::lire_ligne(char* destination, std::size_t maximum)
{
    std::size_t lus = 0;
    while (lus < maximum) {
        if (index_ == fin_ && !remplir()) break;
        // Moves index_ directly, so a line read here reaches neither the digest nor the copy; no
        // terminating zero is added.
        const unsigned char octet = tampon_[index_++];
        destination[lus++] = static_cast<char>(octet);
        if (octet == '\n') break;
    }
    return lus;
}
