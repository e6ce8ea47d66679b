#include "lecture_interchange/lecteur_fichier.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

bool SuiviEmpreinte::terminer()
{
    if (lecteur_ != nullptr) reussi_ = std::exchange(lecteur_, nullptr)->arreter_empreinte();
    return reussi_;
}

LecteurFichier::LecteurFichier(Descripteur fichier) : fichier_(std::move(fichier))
{
    for (auto& tampon : tampons_) tampon = std::make_unique_for_overwrite<unsigned char[]>(CAPACITE);
}

LecteurFichier::~LecteurFichier()
{
    arreter_ouvrier();
}

void LecteurFichier::demarrer_ouvrier()
{
    assert(mode() == ModeEmpreinte::sur_ce_fil);
    try {
        ouvrier_ = std::make_unique<OuvrierEmpreinte>([this](const Tache& tache) { executer(tache); });
    } catch (const std::system_error&) {
        // No second thread to be had: the digest stays on this one, as on
        // a single processor, and no other is asked for.
        ouvrier_refuse_ = true;
        return;
    }
    std::fill(std::begin(fait_en_quittant_), std::end(fait_en_quittant_), 0);
}

void LecteurFichier::arreter_ouvrier()
{
    ouvrier_.reset();
}

void LecteurFichier::attendre_les_taches()
{
    if (ouvrier_) ouvrier_->attendre();
}

void LecteurFichier::Copie::ecrire(const unsigned char* octets, std::size_t taille)
{
    if (echec) return;
    echec = !ecrire_tout(destination, octets, taille);
    if (echec) cause = errno;
    ecrits += taille;
    if (durabilite != Durabilite::synchronisee || origine < 0) return;
    while (ecrits - lances >= FENETRE) {
        const auto debut = static_cast<off_t>(static_cast<std::uint64_t>(origine) + lances);
        // Only hints: where the system refuses them, the final sync does
        // all the work.
        ::sync_file_range(destination, debut, FENETRE, SYNC_FILE_RANGE_WRITE);
        if (lances >= FENETRE)
            ::sync_file_range(destination, debut - static_cast<off_t>(FENETRE), FENETRE,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        lances += FENETRE;
    }
}

// On the worker, or on the reading thread when there is none.
void LecteurFichier::executer(const Tache& tache)
{
    const auto taille = static_cast<std::size_t>(tache.fin - tache.debut);
    if (!echec_empreinte_) echec_empreinte_ = EVP_DigestUpdate(tache.empreinte, tache.debut, taille) != 1;
}

void LecteurFichier::confier(const Tache& tache)
{
    if (mode() == ModeEmpreinte::par_l_ouvrier) {
        ouvrier_->confier(tache);
    } else {
        executer(tache);
    }
}

void LecteurFichier::rendre_du()
{
    const std::uint64_t ici = position();
    const bool pour_la_copie = copie_active_ && copie_due_ < ici;
    const bool pour_l_empreinte = empreinte_ != nullptr && empreinte_due_ < ici;
    assert(!pour_la_copie || copie_due_ >= debut_);
    assert(!pour_l_empreinte || empreinte_due_ >= debut_);
    // Handed over first, so that the worker digests while this thread writes.
    if (pour_l_empreinte) {
        confier({adresse(empreinte_due_), adresse(ici), empreinte_});
        empreinte_due_ = ici;
    }
    if (pour_la_copie) {
        const auto taille = static_cast<std::size_t>(ici - copie_due_);
        copie_.ecrire(adresse(copie_due_), taille);
        // The copy's digest is fed here, beside the other on the worker:
        // one digest on each processor. Its failure flag is then this
        // thread's own.
        if (empreinte_copie_ != nullptr && !echec_empreinte_copie_)
            echec_empreinte_copie_ = EVP_DigestUpdate(empreinte_copie_, adresse(copie_due_), taille) != 1;
        copie_due_ = ici;
    }
}

void LecteurFichier::consommer(std::size_t n)
{
    assert(n <= fin_ - index_);
    index_ += n;
}

SuiviEmpreinte LecteurFichier::suivre_empreinte(EVP_MD_CTX* empreinte)
{
    assert(empreinte_ == nullptr && empreinte != nullptr);
    // The failure flag is the tasks' own: reset once none runs.
    attendre_les_taches();
    echec_empreinte_ = false;
    empreinte_ = empreinte;
    empreinte_due_ = position();
    return SuiviEmpreinte(this);
}

bool LecteurFichier::arreter_empreinte()
{
    assert(empreinte_ != nullptr);
    rendre_du();
    attendre_les_taches();
    empreinte_ = nullptr;
    return !echec_empreinte_;
}

void LecteurFichier::copier_vers(int destination, Durabilite durabilite, EVP_MD_CTX* empreinte_copie)
{
    abandonner_copie();
    copie_ = Copie{};
    copie_.destination = destination;
    copie_.durabilite = durabilite;
    if (durabilite == Durabilite::synchronisee) copie_.origine = ::lseek(destination, 0, SEEK_CUR);
    copie_active_ = true;
    copie_due_ = position();
    empreinte_copie_ = empreinte_copie;
    echec_empreinte_copie_ = false;
}

void LecteurFichier::remplacer_dans_la_copie(std::size_t n, std::string_view remplacement)
{
    assert(copie_active_ && n <= fin_ - index_);
    rendre_du();
    const auto* octets = reinterpret_cast<const unsigned char*>(remplacement.data());
    copie_.ecrire(octets, remplacement.size());
    if (empreinte_copie_ != nullptr && !echec_empreinte_copie_)
        echec_empreinte_copie_ = EVP_DigestUpdate(empreinte_copie_, octets, remplacement.size()) != 1;
    // The bytes replaced are owed to the digest, not to the copy.
    consommer(n);
    copie_due_ = position();
}

bool LecteurFichier::terminer_copie()
{
    if (!copie_active_) return true;
    rendre_du();
    const bool reussie = !copie_.echec && !echec_empreinte_copie_;
    copie_active_ = false;
    empreinte_copie_ = nullptr;
    return reussie;
}

void LecteurFichier::abandonner_copie()
{
    // What the copy is owed is dropped; what the digest is owed is handed
    // over, on its own.
    copie_active_ = false;
    rendre_du();
    empreinte_copie_ = nullptr;
}

void LecteurFichier::basculer()
{
    const int suivant = (actif_ + 1) % NOMBRE_TAMPONS;
    // The bytes owed to a digest leave with this buffer: from the first
    // time, a second thread digests while this one reads on.
    const bool du = empreinte_ != nullptr && empreinte_due_ < position();
    if (du && !ouvrier_ && !ouvrier_refuse_ && plusieurs_processeurs()) demarrer_ouvrier();
    rendre_du();
    if (ouvrier_) {
        fait_en_quittant_[actif_] = ouvrier_->confies();
        ouvrier_->attendre_jusqu_a(fait_en_quittant_[suivant]);
    }
    std::memcpy(tampons_[suivant].get(), tampon() + index_, fin_ - index_);
    actif_ = suivant;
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
    if (lus < 0) {
        erreur_lecture_ = true;
        cause_erreur_lecture_ = errno;
    }
    if (lus <= 0) return false;
    fin_ += static_cast<std::size_t>(lus);
    return true;
}

bool LecteurFichier::assurer(std::size_t n)
{
    assert(n <= CAPACITE);
    while (fin_ - index_ < n) {
        if (!remplir()) return false;
    }
    return true;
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
        consommer(n);
        if (saut != nullptr) break;
    }
    return lus;
}

bool LecteurFichier::lire_jusqu_a_la_fin()
{
    while (assurer(1)) consommer(fin_ - index_);
    return !erreur_lecture_;
}
