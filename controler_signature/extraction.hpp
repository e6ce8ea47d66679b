// Taking the signed group and the AUTACK's signature elements out of an
// interchange.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "autack.hpp"
#include "fichier_de_travail.hpp"
#include "lecteur_fichier.hpp"
#include "signature.hpp"

inline constexpr char CARACTERE_LIBERATION = '?';

// The three texts read from the interchange, each zero-terminated, and the
// group's SHA-256 digest, taken as the search read it; when the digest
// failed, the message that says how, to be written after the key checks.
struct ElementsSignature {
    std::array<char, TAILLE_DATE_HEURE + 1> date_heure{};
    std::array<char, 2 * TAILLE_SIGNATURE + 1> signature_hexa{};
    std::array<char, 2 * TAILLE_CLE_BASE64 + 1> cle_hexa{};
    Empreinte empreinte_groupe{};
    const char* echec_empreinte = nullptr;
};

// Finds, from the reader's position on, the first occurrence of motif (a
// non-empty byte string shorter than the reader's buffer) whose first byte
// does not follow the release character; the first byte examined is never
// taken as released. Found: position receives the offset of its first byte
// and the reader stands just after it. Not found: false, the file having
// ended (or failed) before; the bytes too few to hold the motif stay unread.
bool trouver_chaine_dans_fichier(LecteurFichier& lecteur, std::string_view motif, std::uint64_t& position);

// From the reader's position (the U of UNG), finds "'UNE+", then the
// apostrophe that ends UNE, whose offset e receives. Gives nothing when
// found, else the message that says which is missing.
const char* trouver_fin_du_groupe(LecteurFichier& lecteur, std::uint64_t& e);

// Writes the message of a step that failed, unless what failed was reading
// the file itself (a directory, an I/O error): that is said instead, with
// its path. Returns false.
bool signaler_echec(const LecteurFichier& lecteur, const char* chemin, const char* message);

// Copies the first functional group of the interchange into the work file,
// which it creates, digests it, and reads the date and time, the
// accreditation key and the signature texts. On failure writes one message
// to standard error and leaves no work file.
bool recuperer_elements_signature(const char* chemin_interchange, FichierDeTravail& travail,
                                  ElementsSignature& elements);
