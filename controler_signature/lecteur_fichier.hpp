// Buffered reading of the interchange, with the seeks the extraction needs.
//
// The buffer is only emptied when it is full, so a backward seek into what
// it still holds costs nothing and also works on a pipe; a forward seek that
// the system refuses (a pipe again) reads and drops the bytes instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fichier.hpp"
#include "openssl.hpp"

class LecteurFichier {
public:
    static constexpr std::size_t CAPACITE = 64 * 1024;

    explicit LecteurFichier(Descripteur fichier);

    // Offset, from the start of the file, of the next byte to be read.
    std::uint64_t position() const { return debut_ + index_; }

    // Makes at least n bytes (n <= CAPACITE) available from the position;
    // false when the file ends, or a read fails, before that.
    bool assurer(std::size_t n);
    std::span<const unsigned char> disponibles() const { return {tampon_.get() + index_, fin_ - index_}; }
    void consommer(std::size_t n)
    {
        if (empreinte_ != nullptr && EVP_DigestUpdate(empreinte_, tampon_.get() + index_, n) != 1)
            erreur_empreinte_ = true;
        index_ += n;
    }

    // While a digest is followed, every byte consumed is fed to it, in
    // order: the search that reads the group once also digests it.
    void suivre_empreinte(EVP_MD_CTX* empreinte) { empreinte_ = empreinte; }
    bool erreur_empreinte() const { return erreur_empreinte_; }

    // Moves to an absolute offset. Seeking past the end is allowed: the next
    // read then finds nothing.
    bool positionner(std::uint64_t position);

    // Reads up to maximum bytes into destination, stopping after a line
    // feed (which is kept) or at the end of the file; returns how many.
    std::size_t lire_ligne(char* destination, std::size_t maximum);

    enum class ResultatCopie { reussie, erreur_lecture, erreur_ecriture };
    // Copies the next taille bytes, unchanged, to the descriptor; between
    // files, the kernel copies them without passing them through here.
    ResultatCopie copier_vers(int destination, std::uint64_t taille);

    // Whether a read has failed (rather than met the end of the file).
    bool erreur_lecture() const { return erreur_lecture_; }

    bool fermer() { return fichier_.fermer(); }

private:
    // Reads more bytes after those held, making room first when the buffer
    // is full; false at end of file or on a read error.
    bool remplir();
    bool avancer_en_lisant(std::uint64_t position);
    // Writes what the buffer holds, up to taille bytes, and counts them off.
    bool ecrire_tampon(int destination, std::uint64_t& taille);
    void copier_par_le_noyau(int destination, std::uint64_t& taille);
    bool repartir_de(std::uint64_t position);

    Descripteur fichier_;
    std::unique_ptr<unsigned char[]> tampon_;
    std::uint64_t debut_ = 0; // offset of tampon_[0] in the file
    std::size_t index_ = 0;   // next byte to read
    std::size_t fin_ = 0;     // end of the bytes held
    bool erreur_lecture_ = false;
    EVP_MD_CTX* empreinte_ = nullptr;
    bool erreur_empreinte_ = false;
};
