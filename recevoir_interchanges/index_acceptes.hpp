// The index of accepted keys, journal.index beside the journal: an open-
// addressing hash table on disk, read and written a slot at a time, so that
// a look-up costs a read or two and the memory stays flat whatever the
// journal's size. It is the deposit's memory of what was accepted, and
// outlives the journal: the index records which journal (device, inode)
// and how many of its bytes it covers, and is caught up from there; a
// journal moved away or cut (a rotation) leaves its keys in, and the new
// journal is caught up from its start. Only an index missing or torn is
// rebuilt, from the journal as it stands.
//
// Crash safety: a key is inserted only after its journal record is synced,
// so the index never holds a key that the journal lacks; the covered length
// is raised only after the slots are synced (consolider()), so it never
// claims a record whose keys may not be on disk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "commun/echec.hpp"
#include "commun/fichier.hpp"

// Where a key was first accepted: the record's claim identifier, and
// where the record starts in which journal (its inode), for as long as a
// journal still holds it.
struct OrigineDUneCle {
    std::string identifiant;
    std::uint64_t inode = 0;
    std::uint64_t position = 0;
};

class IndexDesAcceptes {
public:
    // Its name in the deposit.
    static constexpr char NOM[] = "journal.index";

    // Opens (creates) the index in the deposit for the journal described by
    // journal. One that is torn is emptied; one of another journal, or of
    // a longer one, keeps its keys and covers nothing of this journal yet.
    // Fails, with the cause of the call that failed, when it cannot be
    // opened or emptied; chemin is its path, for the messages.
    Resultat<> ouvrir(int depot, std::string chemin, const struct stat& journal);
    // The journal was replaced while running (a rotation): the keys stay,
    // and nothing of the new one is covered yet.
    Resultat<> changer_de_journal(const struct stat& journal);
    // How many bytes of the journal the index holds the keys of.
    std::uint64_t couvert() const { return entete_.couvert; }

    // Whether the key (hexadecimal, as the journal writes it) is in;
    // fails when the index cannot be read.
    Resultat<bool> contient(const std::string& cle) const;
    // Where the key was first accepted; nothing when it is not in, or the
    // index cannot be read.
    std::optional<OrigineDUneCle> origine(const std::string& cle) const;
    // Inserts the key with where it comes from (nothing if already in);
    // fails on a write error.
    Resultat<> inserer(const std::string& cle, const OrigineDUneCle& origine);
    // Syncs the slots, then records that the index covers the journal's
    // first couvert bytes, synced too.
    Resultat<> consolider(std::uint64_t couvert);

private:
    static constexpr std::uint64_t CAPACITE_INITIALE = 64;
    // A slot begins with the key hashed again; all zeros is a free slot.
    using Case = std::array<unsigned char, 32>;
    struct Entete {
        char magie[8];
        std::uint64_t peripherique, inode;
        std::uint64_t couvert;
        std::uint64_t capacite; // slots, a power of two
        std::uint64_t nombre;   // slots in use
    };

    static std::optional<Case> case_de(const std::string& cle);
    bool ecrire_entete();
    bool vider(const struct stat& journal);
    // Doubles the capacity, the keys inserted anew into a new file that
    // then replaces this one.
    bool agrandir();
    // A write that failed, with the cause errno gives right after it.
    Echec non_ecrit() const;

    int depot_ = -1;
    std::string chemin_;
    Descripteur fichier_;
    Entete entete_{};
};
