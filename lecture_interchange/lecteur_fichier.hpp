// Buffered reading of the interchange, once, front to back, with a digest
// and a copy that follow what the searches consume.
//
// Threading protocol
//
// Roles. The caller's thread (the reading thread) fills the buffers,
// searches them, consumes bytes and writes the copy. Every byte consumed
// while a digest is followed is owed to that digest; every byte consumed
// while a copy runs is owed to the copy, and to the copy's own digest when
// it has one. Each of the two digests is fed, in the order consumed, by a
// second thread of its own, a worker, while the reading thread reads and
// writes on: the followed digest by the first worker, the copy's by the
// second.
//
// Hand-off. What is owed waits in the buffer as a pending range until
// rendre_du() hands it over to the workers as a Tache and writes it to the
// copy: when reading leaves the buffer, when the digest or the copy stops,
// and before remplacer_dans_la_copie() writes its replacement, so that the
// copy keeps the order of the bytes. A digest without its worker is fed
// there, on the reading thread. The copy of a small interchange is thus
// written in one piece, at its end, or not at all when it is given up.
//
// Buffers. NOMBRE_TAMPONS buffers of CAPACITE bytes, used in turn: when the
// active one is full, what is left unread moves to the start of the next.
// Two rules keep a task's bytes from being overwritten before a worker is
// through with them. Before reading moves into buffer b, every task handed
// to each worker during the previous visit to b is done
// (Ouvrier::fait_en_quittant[b], the worker's count of bytes handed when
// reading left b, has been reached). Within the active buffer, the reading
// thread writes only past the end of what it holds (refills append), never
// over bytes already read, handed over or not.
//
// Each digest's failure flag is written by its worker while tasks are
// pending; the reading thread reads or resets it only after waiting for
// every task handed to that worker (attendre_les_taches()), the worker's
// lock giving the order. The digest contexts are the caller's, and outlive
// their tasks: the follow-up (SuiviEmpreinte) waits for them before it
// ends, and so do the copy's end and the reader's.
//
// Threads. A worker is started when reading first leaves a buffer with
// bytes owed to its digest, on a machine with more than one processor (a
// small interchange never starts one); where the system will not make it,
// that digest stays on the reading thread. The workers are stopped and
// joined by arreter_ouvriers(), from the destructor, before the buffers
// are freed. A worker blocks every signal: a signal that removes an output
// on its way (SIGTERM, SIGINT) is always taken by the reading thread,
// whose handler the removal relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

    // Reads at most octets + 1 bytes of the file: past that, the file is
    // taken as ended, and limite_depassee() says so. A file that its
    // writer keeps growing is never read further than its limit.
    void limiter_a(std::uint64_t octets) { limite_ = octets; }
    bool limite_depassee() const { return limite_depassee_; }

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

    // When the copy's writes go to the disk: left to the system, or, for a
    // copy the caller syncs at its end, started as the copy goes, in
    // windows (see Copie), so that the final sync has little left to wait
    // for.
    enum class EcritureDisque { laissee, lancee_au_fil };
    // From the position on, every byte consumed is also written to the
    // descriptor, in order. empreinte_copie, when given, is fed the same
    // bytes, as written; it is only complete once the copy ends well.
    void copier_vers(int destination, EcritureDisque ecriture_disque, EVP_MD_CTX* empreinte_copie = nullptr);
    // The same, for a copy of the whole file whatever the searches find in
    // it: abandonner_copie() leaves it running; only terminer_copie(), or
    // the reader's end, stops it.
    void copier_en_entier(int destination, EcritureDisque ecriture_disque, EVP_MD_CTX* empreinte_copie);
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
        EcritureDisque ecriture_disque = EcritureDisque::laissee;
        std::int64_t origine = -1; // file offset where the copy started; -1 when unknown
        std::uint64_t ecrits = 0;  // bytes written since then
        std::uint64_t lances = 0;  // of which, bytes whose writeback was started
        bool echec = false;
        int cause = 0; // errno of the failed write
        void ecrire(const unsigned char* octets, std::size_t taille);
    };

    // The two digests a reader can feed, each by a worker of its own.
    enum Flux : int { SUIVI = 0, COPIE = 1, NOMBRE_DE_FLUX = 2 };
    struct Ouvrier {
        std::unique_ptr<OuvrierEmpreinte> fil;
        bool refuse = false; // the system would not create the thread
        std::uint64_t fait_en_quittant[NOMBRE_TAMPONS] = {};
    };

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
    // The flux's digest fed with the range: by its worker, or here.
    void confier(Flux flux, const Tache& tache);
    void executer(Flux flux, const Tache& tache);
    void demarrer_ouvrier(Flux flux);
    void arreter_ouvriers();
    void attendre_les_taches(Flux flux);
    bool arreter_empreinte();

    Descripteur fichier_;
    std::unique_ptr<unsigned char[]> tampons_[NOMBRE_TAMPONS];
    int actif_ = 0;
    std::uint64_t debut_ = 0; // offset of tampon()[0] in the file
    std::size_t index_ = 0;   // next byte to read
    std::size_t fin_ = 0;     // end of the bytes held
    bool erreur_lecture_ = false;
    int cause_erreur_lecture_ = 0;
    std::optional<std::uint64_t> limite_;
    bool limite_depassee_ = false;

    // The digest followed, and the start of the range it is owed.
    EVP_MD_CTX* empreinte_ = nullptr;
    std::uint64_t empreinte_due_ = 0;
    bool echec_empreinte_ = false;

    bool copie_active_ = false;
    bool copie_entiere_ = false;  // copier_en_entier()
    std::uint64_t copie_due_ = 0; // start of the range owed to the copy
    EVP_MD_CTX* empreinte_copie_ = nullptr;
    bool echec_empreinte_copie_ = false;
    Copie copie_;

    Ouvrier ouvriers_[NOMBRE_DE_FLUX];
};
