// Taking the signed group and the AUTACK's signature elements out of an
// interchange.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "edifact/autack.hpp"
#include "edifact/en_tete.hpp"
#include "edifact/groupe.hpp"
#include "commun/sortie_atomique.hpp"
#include "edifact/tailles.hpp"

// What follows the signed group other than one whole AUTACK and the
// interchange's trailer: content that a translator would process, and that
// the signature does not cover.
struct ContenuNonCouvert {
    unsigned long groupes = 0;  // UNG segments
    unsigned long messages = 0; // UNH segments outside a group
    unsigned long segments = 0; // every segment, those included
};

// The three texts read from the interchange, each zero-terminated, and the
// group's SHA-256 digest, taken as the search read it; when the digest
// failed, how, to be said after the key checks.
struct ElementsSignature {
    std::array<char, TAILLE_DATE_HEURE + 1> date_heure{};
    std::array<char, 2 * TAILLE_SIGNATURE + 1> signature_hexa{};
    std::array<char, 2 * TAILLE_CLE_BASE64 + 1> cle_hexa{};
    Empreinte empreinte_groupe{};
    std::optional<Echec> echec_empreinte;
    std::string unb;                   // the first bytes of the UNB segment, when there is one
    std::string ung;                   // the first bytes of the UNG segment
    EnTetes en_tetes;                  // what they say, read once from them
    std::uint64_t debut_du_groupe = 0; // offset of the UNG tag
    std::uint64_t fin_du_groupe = 0;   // offset just after the terminator of UNE
};

// Digests the first functional group of the interchange as it reads it,
// and reads the date and time, the accreditation key and the signature
// texts; nothing is written anywhere. Given a copy of the whole interchange,
// writes into it every byte read, through the end of the file, in the same
// pass. Fails with the first thing that could not be found or read.
// With empreinte_integrale too, every byte of the copy is digested there:
// on success, the SHA-256 of the whole interchange.
Resultat<> recuperer_elements_signature(const char* chemin_interchange, ElementsSignature& elements,
                                        SortieAtomique* copie_integrale = nullptr,
                                        EVP_MD_CTX* empreinte_integrale = nullptr);

// The same elements, and nothing written, from a file already open, whose
// path chemin names it in the messages.
Resultat<> recuperer_elements_du_fichier(Descripteur fichier, const char* chemin, ElementsSignature& elements);

// Where a reading into a copy stopped before the file's end: the file's
// own read, the copy's write, or the digest of the whole.
enum class ArretDeCopie { lecture, ecriture, empreinte };

// What lire_copier_et_extraire() gives once it has read the file through
// its end (or its limit): the elements found, or why the interchange has
// none (its own failure, to be said); or, when the reading itself stopped,
// where, and the system's cause (errno, 0 for the digest).
struct CopieExtraite {
    Resultat<> extraits;
    std::optional<ArretDeCopie> arret;
    int cause = 0;
    std::uint64_t taille = 0;     // the bytes read, and copied
    bool limite_depassee = false; // more than the limit: read no further
};

// Reads the open file once, front to back, through its end: every byte is
// written into the descriptor copie, whose writeback starts as it goes, and
// fed to empreinte_integrale, while the group is digested and the elements
// are taken from the same bytes, as recuperer_elements_signature() takes
// them; each digest is fed by a worker of its own, or on the reading thread
// for a small file (see LecteurFichier). The elements' own failures are
// those of the interchange, named chemin; the copy and the digest are whole
// once nothing stopped the reading.
// With a limite, no more than limite + 1 bytes are read (and copied): a file
// that grows while it is read is not followed past it.
CopieExtraite lire_copier_et_extraire(Descripteur fichier, const char* chemin, int copie,
                                      EVP_MD_CTX* empreinte_integrale, ElementsSignature& elements,
                                      std::optional<std::uint64_t> limite = std::nullopt);

// Counts what the signature does not cover in the open file, read from
// debut (the group's end) to its end, segment by segment, as a translator
// would read it: it must hold exactly one whole AUTACK (UNH of type AUTACK,
// security segments US* only, then the UNT whose segment count and
// reference are the UNH's), then the interchange's trailer (UNZ). False,
// with errno, when the file cannot be read.
bool compter_contenu_non_couvert(Descripteur fichier, std::uint64_t debut, ContenuNonCouvert& non_couvert);
