// Buffered reading of the interchange, once, front to back, with a digest
// and a copy that follow what the searches consume.
//
// Threading protocol
//
// Roles. The caller's thread (the reading thread) fills the buffers,
// searches them, consumes bytes, writes the copy and feeds the copy's own
// digest. Every byte consumed while a digest is followed is owed to that
// digest; every byte consumed while a copy runs is owed to the copy. The
// followed digest is fed by one second thread, the worker, in the order
// consumed, while the reading thread reads and writes on: one digest on
// each processor.
//
// Hand-off. What is owed waits in the buffer as a pending range until
// rendre_du() writes it to the copy and hands it over to the worker as a
// Tache: when reading leaves the buffer, when the digest or the copy
// stops, and before remplacer_dans_la_copie() writes its replacement, so
// that the copy keeps the order of the bytes. Without the worker, the digest too is fed there, on the reading
// thread. The copy of a small interchange is thus written in one piece, at
// its end, or not at all when it is given up.
//
// Buffers. NOMBRE_TAMPONS buffers of CAPACITE bytes, used in turn: when the
// active one is full, what is left unread moves to the start of the next.
// Two rules keep a task's bytes from being overwritten before the worker
// is through with them. Before reading moves into buffer b, every task
// handed over during its previous visit to b is done (fait_en_quittant_[b],
// the worker's count of bytes handed when reading left b, has been
// reached). Within the active buffer, the reading thread writes only past
// the end of what it holds (refills append), never over bytes already
// read, handed over or not.
//
// The digest's failure flag is written by the worker while tasks are
// pending; the reading thread reads or resets it only after waiting for
// every task handed over (attendre_les_taches()), the worker's lock giving
// the order. The digest context is the caller's, and outlives its tasks:
// the follow-up (SuiviEmpreinte) waits for them before it ends.
//
// Threads. The worker is started by demarrer_ouvrier() when reading first
// leaves a buffer with bytes owed to the digest, on a machine with more
// than one processor (a small interchange never starts it); where the
// system will not make it, the digest stays on the reading thread. It is
// stopped and joined by arreter_ouvrier(), from the destructor, before the
// buffers are freed. The worker blocks every signal: a signal that removes
// an output on its way (SIGTERM, SIGINT) is always taken by the reading
// thread, whose handler the removal relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "commun/fichier.hpp"
#include "commun/openssl.hpp"
#include "lecture_interchange/ouvrier_empreinte.hpp"

class LecteurFichier;

// While it lives, the reader feeds every byte consumed to the digest, in
// order. Given by suivre_empreinte(); the digest must outlive it.
class SuiviEmpreinte {
public:
    SuiviEmpreinte(SuiviEmpreinte&& autre) noexcept
        : lecteur_(std::exchange(autre.lecteur_, nullptr)), reussi_(autre.reussi_)
    {
    }
    SuiviEmpreinte& operator=(SuiviEmpreinte&&) = delete;
    ~SuiviEmpreinte() { terminer(); }
    // Stops following, once every byte consumed is fed; false when feeding
    // the digest failed. The digest can then be finished.
    bool terminer();

private:
    friend class LecteurFichier;
    explicit SuiviEmpreinte(LecteurFichier* lecteur) : lecteur_(lecteur) {}
    LecteurFichier* lecteur_;
    bool reussi_ = true;
};

class LecteurFichier {
public:
    static constexpr std::size_t CAPACITE = 128 * 1024;
    static constexpr int NOMBRE_TAMPONS = 4;

    explicit LecteurFichier(Descripteur fichier);
    // Stops the worker, which is done with the buffers, before they go.
    ~LecteurFichier();
    LecteurFichier(const LecteurFichier&) = delete;
    LecteurFichier& operator=(const LecteurFichier&) = delete;

    // Offset, from the start of the file, of the next byte to be read.
    std::uint64_t position() const { return debut_ + index_; }

    // Makes at least n bytes (n <= CAPACITE) available from the position;
    // false when the file ends, or a read fails, before that.
    bool assurer(std::size_t n);
    std::span<const unsigned char> disponibles() const { return {tampon() + index_, fin_ - index_}; }
    // Moves the position n bytes on (n at most what is available): those
    // bytes are owed to the digest and the copy that run.
    void consommer(std::size_t n);
    // Consumes up to maximum bytes, stopping after a line feed (which is
    // kept) or at the end of the file, and gives them in destination;
    // returns how many.
    std::size_t lire_ligne(char* destination, std::size_t maximum);
    // Consumes through the end of the file; false when a read fails.
    bool lire_jusqu_a_la_fin();

    // Follows the digest from the position on; one at a time.
    [[nodiscard]] SuiviEmpreinte suivre_empreinte(EVP_MD_CTX* empreinte);

    // Whether the copy's writes are to reach the disk: the caller syncs the
    // file at the end, and the writeback starts as the copy goes, in windows
    // (see Copie), so that the final sync has little left to wait for.
    enum class Durabilite { aucune, synchronisee };
    // From the position on, every byte consumed is also written to the
    // descriptor, in order. empreinte_copie, when given, is fed the same
    // bytes, as written; it is only complete once the copy ends well.
    void copier_vers(int destination, Durabilite durabilite, EVP_MD_CTX* empreinte_copie = nullptr);
    // Consumes n bytes (n at most what is available), the copy getting
    // remplacement in their place.
    void remplacer_dans_la_copie(std::size_t n, std::string_view remplacement);
    // Ends the copy once all it is owed is written, and its digest fed;
    // false when a write, or feeding the digest, failed.
    bool terminer_copie();
    // Ends the copy without writing what is still pending.
    void abandonner_copie();

    // Whether a read has failed (rather than met the end of the file).
    bool erreur_lecture() const { return erreur_lecture_; }
    // The system's cause of that failure (errno).
    int cause_erreur_lecture() const { return cause_erreur_lecture_; }
    // The system's cause of the copy's failed write (errno), or 0.
    int cause_erreur_copie() const { return copie_.cause; }

private:
    friend class SuiviEmpreinte;

    // Where the copy goes, and how far its writeback has been started: in
    // windows of FENETRE bytes, the writing to disk of each window is
    // started once it is written, and the window before it is waited for,
    // so that what is not yet on disk stays under two windows.
    struct Copie {
        static constexpr std::uint64_t FENETRE = 8 << 20;
        int destination = -1;
        Durabilite durabilite = Durabilite::aucune;
        std::int64_t origine = -1; // file offset where the copy started; -1 when unknown
        std::uint64_t ecrits = 0;  // bytes written since then
        std::uint64_t lances = 0;  // of which, bytes whose writeback was started
        bool echec = false;
        int cause = 0; // errno of the failed write
        void ecrire(const unsigned char* octets, std::size_t taille);
    };

    // Where the followed digest is fed.
    enum class ModeEmpreinte { sur_ce_fil, par_l_ouvrier };
    ModeEmpreinte mode() const { return ouvrier_ ? ModeEmpreinte::par_l_ouvrier : ModeEmpreinte::sur_ce_fil; }

    unsigned char* tampon() const { return tampons_[actif_].get(); }
    const unsigned char* adresse(std::uint64_t position) const { return tampon() + (position - debut_); }
    // Reads more bytes after those held, making room first when the buffer
    // is full; false at end of file or on a read error.
    bool remplir();
    // Moves what is left to read to the start of the next buffer, once that
    // buffer may be reused, and reads on there.
    void basculer();
    // Writes the range pending for the copy, feeding the copy's digest,
    // and hands over the one pending for the followed digest, from their
    // start to the position.
    void rendre_du();
    void confier(const Tache& tache);
    void executer(const Tache& tache);
    void demarrer_ouvrier();
    void arreter_ouvrier();
    void attendre_les_taches();
    bool arreter_empreinte();

    Descripteur fichier_;
    std::unique_ptr<unsigned char[]> tampons_[NOMBRE_TAMPONS];
    int actif_ = 0;
    std::uint64_t debut_ = 0; // offset of tampon()[0] in the file
    std::size_t index_ = 0;   // next byte to read
    std::size_t fin_ = 0;     // end of the bytes held
    bool erreur_lecture_ = false;
    int cause_erreur_lecture_ = 0;

    // The digest followed, and the start of the range it is owed.
    EVP_MD_CTX* empreinte_ = nullptr;
    std::uint64_t empreinte_due_ = 0;
    bool echec_empreinte_ = false;

    bool copie_active_ = false;
    std::uint64_t copie_due_ = 0; // start of the range owed to the copy
    EVP_MD_CTX* empreinte_copie_ = nullptr;
    bool echec_empreinte_copie_ = false;
    Copie copie_;

    std::unique_ptr<OuvrierEmpreinte> ouvrier_;
    bool ouvrier_refuse_ = false; // the system would not create the thread
    std::uint64_t fait_en_quittant_[NOMBRE_TAMPONS] = {};
};
