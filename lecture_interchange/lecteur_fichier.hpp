// Buffered reading of the interchange, with the seeks the extraction needs,
// and the digest and the copy that follow what the searches read.
//
// The buffer is only emptied when it is full, so a backward seek into what
// it still holds costs nothing and also works on a pipe; a forward seek that
// the system refuses (a pipe again) reads and drops the bytes instead. There
// are two buffers, used in turn: while one is filled and read, the copy's
// second thread can still be writing what the other holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "travail_parallele.hpp"
#include "fichier.hpp"
#include "openssl.hpp"

class LecteurFichier {
public:
    static constexpr std::size_t CAPACITE = 128 * 1024;

    explicit LecteurFichier(Descripteur fichier);

    // Offset, from the start of the file, of the next byte to be read.
    std::uint64_t position() const { return debut_ + index_; }

    // Makes at least n bytes (n <= CAPACITE) available from the position;
    // false when the file ends, or a read fails, before that.
    bool assurer(std::size_t n);
    std::span<const unsigned char> disponibles() const { return {tampon() + index_, fin_ - index_}; }
    // Moves the position n bytes on, feeding those bytes to the digest and
    // the copy when they are followed.
    void consommer(std::size_t n);
    // Reads on to the end of the file; false when a read fails.
    bool lire_jusqu_a_la_fin();

    // While a digest is followed, every byte consumed is fed to it, in
    // order: the search that reads the group once also digests it. Once
    // the bytes outgrow the buffer, on a machine with more than one
    // processor, a second thread digests while this one reads on. A digest
    // is followed until suivre_empreinte(nullptr), which must come before
    // the digest is finished or freed.
    void suivre_empreinte(EVP_MD_CTX* empreinte);
    // Whether feeding the digest failed, once it is no longer followed.
    bool erreur_empreinte() const { return erreur_empreinte_; }

    // From the position on, every byte the reader passes is also written to
    // the descriptor, once, even if a backward seek has it consumed again:
    // while a copy runs, a forward seek reads what it skips, and the lines
    // read are copied too. The
    // writing runs beside the reading, on a second thread, once the bytes
    // outgrow the buffer on a machine with more than one processor.
    // durable: the output is to be synced, so its writing to the disk is
    // started as it goes. empreinte, when given, is fed every byte written,
    // in order, by the thread that writes it; it is only complete once the
    // copy ends well.
    void copier_vers(int destination, bool durable = false, EVP_MD_CTX* empreinte = nullptr);
    // The same, to a destination opened only when the first bytes must be
    // written: when they outgrow the buffer, or when the copy ends. The
    // function gives the descriptor, or -1 when it cannot open it (the
    // copy then fails).
    void copier_vers(std::function<int()> ouvrir_destination);
    // Ends the copy when all that was consumed is written; false when a
    // write failed or the destination could not be opened.
    bool terminer_copie();
    // Ends the copy without writing what is still owed, nor opening the
    // destination if it is not open yet.
    void abandonner_copie();

    // Moves to an absolute offset. Seeking past the end is allowed: the next
    // read then finds nothing. Bytes skipped forward are not digested, and
    // copied only while a copy runs.
    bool positionner(std::uint64_t position);

    // Reads up to maximum bytes into destination, stopping after a line
    // feed (which is kept) or at the end of the file; returns how many.
    // These bytes are not digested.
    std::size_t lire_ligne(char* destination, std::size_t maximum);

    // Whether a read has failed (rather than met the end of the file).
    bool erreur_lecture() const { return erreur_lecture_; }

    bool fermer() { return fichier_.fermer(); }

private:
    // Where the copy stands. Until the destination is open, what it owes
    // (possibly nothing yet) waits in the buffer; once open, what it owes
    // is written there whenever the buffer's bytes are about to move, by
    // this thread, or, once handed over, by the writer's.
    enum class EtatCopie {
        inactive,
        destination_fermee,  // owes [copie_ecrite_, copie_due_), held in the buffer
        destination_ouverte, // the same, written by this thread
        ecrivain,            // owes nothing here: all is handed to the writer
        echouee,             // a write, or the opening, failed: nothing more is written
    };

    // Reads more bytes after those held, making room first when the buffer
    // is full; false at end of file or on a read error.
    bool remplir();
    bool avancer_en_lisant(std::uint64_t position);
    bool avancer_en_copiant(std::uint64_t position);
    // Moves the position n bytes on, handing them to the copy.
    void avancer(std::size_t n);
    bool repartir_de(std::uint64_t position);
    unsigned char* tampon() const { return tampons_[actif_].get(); }
    const unsigned char* adresse(std::uint64_t position) const { return tampon() + (position - debut_); }
    // Moves what is left to read to the start of the other buffer, once the
    // copy and the digest no longer need what that one holds, and reads on
    // there.
    void basculer();
    void arreter_empreinteur();
    // Before the buffer's bytes move or are dropped: whatever of them the
    // copy still owes is written first.
    void liberer_tampon();
    void commencer_copie(EtatCopie etat);
    void ouvrir_destination();
    // Writes what the copy owes from the buffer, opening the destination
    // first if need be; the copy fails when either cannot be done.
    void ecrire_copie_due();

    Descripteur fichier_;
    std::unique_ptr<unsigned char[]> tampons_[2];
    int actif_ = 0;
    std::uint64_t debut_ = 0; // offset of tampon()[0] in the file
    std::size_t index_ = 0;   // next byte to read
    std::size_t fin_ = 0;     // end of the bytes held
    bool erreur_lecture_ = false;
    EVP_MD_CTX* empreinte_ = nullptr;
    bool erreur_empreinte_ = false;

    EtatCopie copie_ = EtatCopie::inactive;
    int destination_ = -1;
    bool durable_ = false;
    EVP_MD_CTX* empreinte_copie_ = nullptr;
    std::function<int()> ouvrir_destination_;
    std::uint64_t copie_due_ = 0;    // offset up to which bytes are owed to the copy
    std::uint64_t copie_ecrite_ = 0; // without the writer: offset up to which they are written
    // The second threads that write the copy and feed the digest, and, for
    // each buffer, how many bytes had been handed to each when reading left
    // that buffer: all of its bytes are done with once that many are.
    std::unique_ptr<TravailParallele> ecrivain_;
    std::uint64_t copie_au_depart_[2] = {0, 0};
    std::unique_ptr<TravailParallele> empreinteur_;
    std::uint64_t empreinte_au_depart_[2] = {0, 0};
};
