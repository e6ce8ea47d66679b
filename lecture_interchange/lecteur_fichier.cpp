#include "lecteur_fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

LecteurFichier::LecteurFichier(Descripteur fichier)
    : fichier_(std::move(fichier)), tampons_{std::make_unique_for_overwrite<unsigned char[]>(CAPACITE),
                                             std::make_unique_for_overwrite<unsigned char[]>(CAPACITE)}
{
}

namespace {

// One piece of the copy, by whichever thread writes it, digested when the
// copy has a digest of its own; a copy to be synced starts its writeback at
// once.
bool ecrire_copie(int destination, bool durable, EVP_MD_CTX* empreinte, const unsigned char* octets, std::size_t taille)
{
    if (empreinte != nullptr && EVP_DigestUpdate(empreinte, octets, taille) != 1) return false;
    if (!ecrire_tout(destination, octets, taille)) return false;
    if (durable) commencer_ecriture_sur_disque(destination);
    return true;
}

} // namespace

void LecteurFichier::consommer(std::size_t n)
{
    // Handed to the copy before the digest, so that both run at once.
    avancer(n);
    if (empreinte_ == nullptr) return;
    const unsigned char* const octets = tampon() + index_ - n;
    if (empreinteur_) {
        empreinteur_->confier(octets, octets + n);
    } else if (EVP_DigestUpdate(empreinte_, octets, n) != 1) {
        erreur_empreinte_ = true;
    }
}

void LecteurFichier::suivre_empreinte(EVP_MD_CTX* empreinte)
{
    arreter_empreinteur();
    empreinte_ = empreinte;
}

void LecteurFichier::arreter_empreinteur()
{
    if (!empreinteur_) return;
    if (!empreinteur_->attendre()) erreur_empreinte_ = true;
    empreinteur_.reset();
}

void LecteurFichier::avancer(std::size_t n)
{
    const std::uint64_t fin = position() + n;
    // Bytes consumed again after a backward seek are not copied again.
    if (copie_ != EtatCopie::inactive && copie_ != EtatCopie::echouee && fin > copie_due_) {
        if (copie_ == EtatCopie::ecrivain) ecrivain_->confier(adresse(copie_due_), adresse(fin));
        copie_due_ = fin;
    }
    index_ += n;
}

void LecteurFichier::copier_vers(int destination, bool durable, EVP_MD_CTX* empreinte)
{
    commencer_copie(EtatCopie::destination_ouverte);
    destination_ = destination;
    durable_ = durable;
    empreinte_copie_ = empreinte;
}

void LecteurFichier::copier_vers(std::function<int()> ouvrir_destination)
{
    commencer_copie(EtatCopie::destination_fermee);
    ouvrir_destination_ = std::move(ouvrir_destination);
}

void LecteurFichier::commencer_copie(EtatCopie etat)
{
    abandonner_copie();
    copie_ = etat;
    copie_due_ = copie_ecrite_ = position();
}

void LecteurFichier::ouvrir_destination()
{
    destination_ = ouvrir_destination_();
    copie_ = destination_ < 0 ? EtatCopie::echouee : EtatCopie::destination_ouverte;
}

void LecteurFichier::ecrire_copie_due()
{
    if (copie_due_ == copie_ecrite_) return;
    // Opened only now that bytes must leave the buffer.
    if (copie_ == EtatCopie::destination_fermee) ouvrir_destination();
    if (copie_ == EtatCopie::destination_ouverte &&
        !ecrire_copie(destination_, durable_, empreinte_copie_, adresse(copie_ecrite_),
                      static_cast<std::size_t>(copie_due_ - copie_ecrite_)))
        copie_ = EtatCopie::echouee;
    copie_ecrite_ = copie_due_;
}

void LecteurFichier::liberer_tampon()
{
    switch (copie_) {
    case EtatCopie::ecrivain:
        if (!ecrivain_->attendre()) copie_ = EtatCopie::echouee;
        break;
    case EtatCopie::destination_fermee:
    case EtatCopie::destination_ouverte:
        ecrire_copie_due();
        // The copy outgrows the buffer: from now on a second thread writes
        // while this one reads and digests, where there is a second
        // processor. A destination still closed owed nothing yet, and
        // waits for bytes to owe.
        if (copie_ == EtatCopie::destination_ouverte && plusieurs_processeurs()) {
            ecrivain_ = std::make_unique<TravailParallele>(
                [destination = destination_, durable = durable_,
                 empreinte = empreinte_copie_](const unsigned char* octets, std::size_t taille) {
                    return ecrire_copie(destination, durable, empreinte, octets, taille);
                });
            copie_ = EtatCopie::ecrivain;
            copie_au_depart_[0] = copie_au_depart_[1] = 0;
        }
        break;
    case EtatCopie::inactive:
    case EtatCopie::echouee:
        break;
    }
}

bool LecteurFichier::terminer_copie()
{
    switch (copie_) {
    case EtatCopie::ecrivain:
        if (!ecrivain_->attendre()) copie_ = EtatCopie::echouee;
        break;
    case EtatCopie::destination_fermee:
        // Even an empty copy has its destination.
        ouvrir_destination();
        [[fallthrough]];
    case EtatCopie::destination_ouverte:
        ecrire_copie_due();
        break;
    case EtatCopie::inactive:
    case EtatCopie::echouee:
        break;
    }
    const bool reussie = copie_ != EtatCopie::echouee;
    abandonner_copie();
    return reussie;
}

void LecteurFichier::abandonner_copie()
{
    if (ecrivain_) {
        ecrivain_->attendre();
        ecrivain_.reset();
    }
    copie_ = EtatCopie::inactive;
    destination_ = -1;
    durable_ = false;
    empreinte_copie_ = nullptr;
    ouvrir_destination_ = nullptr;
}

void LecteurFichier::basculer()
{
    const int autre = 1 - actif_;
    if (copie_ != EtatCopie::ecrivain) liberer_tampon();
    // The digest outgrows the buffer too: from now on a second thread feeds
    // it, where there is a second processor.
    if (empreinte_ != nullptr && !empreinteur_ && plusieurs_processeurs()) {
        empreinteur_ = std::make_unique<TravailParallele>(
            [empreinte = empreinte_](const unsigned char* octets, std::size_t taille) {
                return EVP_DigestUpdate(empreinte, octets, taille) == 1;
            });
        empreinte_au_depart_[0] = empreinte_au_depart_[1] = 0;
    }
    // The threads may still be at work on this buffer: they go on while the
    // other one, which they have finished with, is filled.
    for (auto [fil, au_depart] :
         {std::pair{ecrivain_.get(), copie_au_depart_}, std::pair{empreinteur_.get(), empreinte_au_depart_}}) {
        if (fil == nullptr) continue;
        au_depart[actif_] = fil->confies();
        fil->attendre_jusqu_a(au_depart[autre]);
    }
    std::memcpy(tampons_[autre].get(), tampon() + index_, fin_ - index_);
    actif_ = autre;
    debut_ += index_;
    fin_ -= index_;
    index_ = 0;
}

bool LecteurFichier::remplir()
{
    if (fin_ == CAPACITE) {
        basculer();
        if (fin_ == CAPACITE) return true;
    }
    const ssize_t lus = lire(fichier_.get(), tampon() + fin_, CAPACITE - fin_);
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
    if (empreinteur_) empreinteur_->attendre();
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

bool LecteurFichier::avancer_en_copiant(std::uint64_t position)
{
    while (this->position() < position) {
        if (!assurer(1)) return !erreur_lecture_;
        avancer(static_cast<std::size_t>(std::min<std::uint64_t>(fin_ - index_, position - this->position())));
    }
    return true;
}

bool LecteurFichier::positionner(std::uint64_t position)
{
    if (copie_ != EtatCopie::inactive && position > this->position()) return avancer_en_copiant(position);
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
    while (lus < maximum && assurer(1)) {
        const auto fenetre = disponibles();
        std::size_t n = std::min(fenetre.size(), maximum - lus);
        const void* saut = std::memchr(fenetre.data(), '\n', n);
        if (saut != nullptr) n = static_cast<std::size_t>(static_cast<const unsigned char*>(saut) - fenetre.data()) + 1;
        std::memcpy(destination + lus, fenetre.data(), n);
        lus += n;
        avancer(n);
        if (saut != nullptr) break;
    }
    return lus;
}

bool LecteurFichier::lire_jusqu_a_la_fin()
{
    while (assurer(1)) avancer(fin_ - index_);
    return !erreur_lecture_;
}
