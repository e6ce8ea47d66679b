/*
 * Moves a file's bytes through a ring of buffers to at most two digests and one copy. assurer()
 * brings bytes in through remplir(), which calls basculer() when the active buffer is full;
 * consommer() only advances index_. What was consumed leaves later, in rendre_du(), which compares
 * each due offset with position(). Those offsets count from the start of the file, and adresse()
 * can turn them into pointers only within the active buffer, so rendre_du() has to run before
 * actif_ or debut_ changes.
 */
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
    // The exchange lets this run more than once: a later call, such as the destructor's, finds no
    // reader and returns the result already kept.
    if (lecteur_ != nullptr) reussi_ = std::exchange(lecteur_, nullptr)->arreter_empreinte();
    return reussi_;
}

LecteurFichier::LecteurFichier(Descripteur fichier) : fichier_(std::move(fichier))
{
    for (auto& tampon : tampons_) tampon = std::make_unique_for_overwrite<unsigned char[]>(CAPACITE);
}

LecteurFichier::~LecteurFichier()
{
    // Pending ranges are not handed over here: a copy that terminer_copie() has not ended keeps
    // only what was already written.
    arreter_ouvriers();
}

void LecteurFichier::demarrer_ouvrier(Flux flux)
{
    Ouvrier& ouvrier = ouvriers_[flux];
    assert(!ouvrier.fil);
    try {
        ouvrier.fil = std::make_unique<OuvrierEmpreinte>([this, flux](const Tache& tache) { executer(flux, tache); });
    } catch (const std::system_error&) {
        // No second thread to be had: the digest stays on this one, as on
        // a single processor, and no other is asked for.
        ouvrier.refuse = true;
        return;
    }
    // Tasks run before this worker existed were done on the reading thread, so no buffer has
    // anything to wait for yet.
    std::fill(std::begin(ouvrier.fait_en_quittant), std::end(ouvrier.fait_en_quittant), 0);
}

void LecteurFichier::arreter_ouvriers()
{
    for (Ouvrier& ouvrier : ouvriers_) ouvrier.fil.reset();
}

void LecteurFichier::attendre_les_taches(Flux flux)
{
    if (ouvriers_[flux].fil) ouvriers_[flux].fil->attendre();
}

void LecteurFichier::Copie::ecrire(const unsigned char* octets, std::size_t taille)
{
    // After a failed write nothing more is written, and cause keeps the errno of that first
    // failure.
    if (echec) return;
    echec = !ecrire_tout(destination, octets, taille);
    if (echec) cause = errno;
    ecrits += taille;
    if (ecriture_disque != EcritureDisque::lancee_au_fil || origine < 0) return;
    // When ecrits reaches 16 MiB with lances at 8 MiB, writeback of bytes 8 to 16 MiB is started,
    // then bytes 0 to 8 MiB are waited for, and lances becomes 16 MiB.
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

// On the flux's worker, or on the reading thread when it has none.
void LecteurFichier::executer(Flux flux, const Tache& tache)
{
    bool& echec = flux == SUIVI ? echec_empreinte_ : echec_empreinte_copie_;
    const auto taille = static_cast<std::size_t>(tache.fin - tache.debut);
    if (!echec) echec = EVP_DigestUpdate(tache.empreinte, tache.debut, taille) != 1;
}

void LecteurFichier::confier(Flux flux, const Tache& tache)
{
    if (ouvriers_[flux].fil) {
        ouvriers_[flux].fil->confier(tache);
    } else {
        executer(flux, tache);
    }
}

void LecteurFichier::rendre_du()
{
    // Each range runs from its due offset up to, but not including, the position. The two offsets
    // advance separately, since a replacement moves only the copy's.
    const std::uint64_t ici = position();
    const bool pour_la_copie = copie_active_ && copie_due_ < ici;
    const bool pour_l_empreinte = empreinte_ != nullptr && empreinte_due_ < ici;
    assert(!pour_la_copie || copie_due_ >= debut_);
    assert(!pour_l_empreinte || empreinte_due_ >= debut_);
    // Handed over first, so that the workers digest while this thread
    // writes.
    if (pour_l_empreinte) {
        confier(SUIVI, {adresse(empreinte_due_), adresse(ici), empreinte_});
        empreinte_due_ = ici;
    }
    if (pour_la_copie) {
        if (empreinte_copie_ != nullptr) confier(COPIE, {adresse(copie_due_), adresse(ici), empreinte_copie_});
        copie_.ecrire(adresse(copie_due_), static_cast<std::size_t>(ici - copie_due_));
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
    attendre_les_taches(SUIVI);
    echec_empreinte_ = false;
    empreinte_ = empreinte;
    empreinte_due_ = position();
    return SuiviEmpreinte(this);
}

bool LecteurFichier::arreter_empreinte()
{
    assert(empreinte_ != nullptr);
    // Must come while empreinte_ is still set, because rendre_du() feeds nothing to a null digest;
    // the flag is read only after the wait.
    rendre_du();
    attendre_les_taches(SUIVI);
    empreinte_ = nullptr;
    return !echec_empreinte_;
}

void LecteurFichier::copier_vers(int destination, EcritureDisque ecriture_disque, EVP_MD_CTX* empreinte_copie)
{
    // Cleared first, or abandonner_copie() would return at once and leave an earlier whole-file
    // copy running, its worker perhaps still using the flag reset below.
    copie_entiere_ = false;
    abandonner_copie();
    copie_ = Copie{};
    copie_.destination = destination;
    copie_.ecriture_disque = ecriture_disque;
    if (ecriture_disque == EcritureDisque::lancee_au_fil) copie_.origine = ::lseek(destination, 0, SEEK_CUR);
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
    // The replacement is the caller's, not the buffers': digested here,
    // after what the worker was handed.
    if (empreinte_copie_ != nullptr) {
        attendre_les_taches(COPIE);
        executer(COPIE, {octets, octets + remplacement.size(), empreinte_copie_});
    }
    // The bytes replaced are owed to the digest, not to the copy.
    consommer(n);
    // If 3 bytes are replaced at position 100, copie_due_ becomes 103 while a followed digest's
    // empreinte_due_ stays at 100: that digest still gets the original bytes.
    copie_due_ = position();
}

void LecteurFichier::copier_en_entier(int destination, EcritureDisque ecriture_disque, EVP_MD_CTX* empreinte_copie)
{
    copier_vers(destination, ecriture_disque, empreinte_copie);
    copie_entiere_ = true;
}

bool LecteurFichier::terminer_copie()
{
    copie_entiere_ = false;
    // With no copy running, as after abandonner_copie(), the result is true although nothing was
    // completed.
    if (!copie_active_) return true;
    rendre_du();
    attendre_les_taches(COPIE);
    const bool reussie = !copie_.echec && !echec_empreinte_copie_;
    copie_active_ = false;
    empreinte_copie_ = nullptr;
    return reussie;
}

void LecteurFichier::abandonner_copie()
{
    if (copie_entiere_) return;
    // What the copy is owed is dropped; what the digest is owed is handed
    // over, on its own.
    copie_active_ = false;
    rendre_du();
    // The caller may release the copy's digest context once this returns, so no task may still
    // hold it.
    attendre_les_taches(COPIE);
    empreinte_copie_ = nullptr;
}

void LecteurFichier::basculer()
{
    const int suivant = (actif_ + 1) % NOMBRE_TAMPONS;
    // The bytes owed to a digest leave with this buffer: from the first
    // time, a second thread digests them while this one reads on.
    const bool du[NOMBRE_DE_FLUX] = {empreinte_ != nullptr && empreinte_due_ < position(),
                                     copie_active_ && empreinte_copie_ != nullptr && copie_due_ < position()};
    for (const Flux flux : {SUIVI, COPIE}) {
        const Ouvrier& ouvrier = ouvriers_[flux];
        if (du[flux] && !ouvrier.fil && !ouvrier.refuse && plusieurs_processeurs()) demarrer_ouvrier(flux);
    }
    rendre_du();
    for (Ouvrier& ouvrier : ouvriers_) {
        if (!ouvrier.fil) continue;
        // Recorded after rendre_du(), so the count includes the tasks just handed over. Going from
        // buffer 3 back to buffer 0 waits only for the tasks counted when 0 was last left; those
        // of buffers 1 to 3 may still be running.
        ouvrier.fait_en_quittant[actif_] = ouvrier.fil->confies();
        ouvrier.fil->attendre_jusqu_a(ouvrier.fait_en_quittant[suivant]);
    }
    std::memcpy(tampons_[suivant].get(), tampon() + index_, fin_ - index_);
    actif_ = suivant;
    // position() is unchanged by the move: with debut_ 0, index_ 131000 and fin_ 131072, the 72
    // unread bytes are moved, debut_ becomes 131000, index_ 0 and fin_ 72.
    debut_ += index_;
    fin_ -= index_;
    index_ = 0;
}

bool LecteurFichier::remplir()
{
    if (fin_ == CAPACITE) {
        basculer();
        // Still full means nothing had been consumed; a read of zero bytes would then pass for the
        // end of the file.
        if (fin_ == CAPACITE) return true;
    }
    if (limite_depassee_) return false;
    std::size_t place = CAPACITE - fin_;
    // One byte beyond the limit is allowed, to tell a file that fits exactly from a longer one.
    // With a limit of 10 and 10 bytes held, place is at most 1; if that byte arrives it is kept
    // like the others, and limite_depassee_ stops later reads.
    if (limite_) place = static_cast<std::size_t>(std::min<std::uint64_t>(place, *limite_ + 1 - (debut_ + fin_)));
    const ssize_t lus = lire(fichier_.get(), tampon() + fin_, place);
    if (lus < 0) {
        erreur_lecture_ = true;
        cause_erreur_lecture_ = errno;
    }
    if (lus <= 0) return false;
    fin_ += static_cast<std::size_t>(lus);
    if (limite_ && debut_ + fin_ > *limite_) limite_depassee_ = true;
    return true;
}

bool LecteurFichier::assurer(std::size_t n)
{
    assert(n <= CAPACITE);
    // Loops because a read may return fewer bytes than asked. On false, what was read stays
    // available. A refill can change buffers, so a span taken from disponibles() earlier must be
    // taken again.
    while (fin_ - index_ < n) {
        if (!remplir()) return false;
    }
    return true;
}

std::size_t LecteurFichier::lire_ligne(char* destination, std::size_t maximum)
{
    std::size_t lus = 0;
    // No terminating zero is added. With a maximum of 2, the line "AB" gives 2 bytes, and its line
    // feed comes alone on the next call.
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
    // Stopping at the limit set by limiter_a() also gives true; only limite_depassee() tells it
    // from the real end.
    return !erreur_lecture_;
}
