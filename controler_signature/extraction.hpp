// Taking the signed group and the AUTACK's signature elements out of an
// interchange.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "autack.hpp"
#include "fichier_de_travail.hpp"
#include "lecteur_fichier.hpp"
#include "segments.hpp"
#include "sortie_atomique.hpp"
#include "signature.hpp"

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

// From the start of the file, passes a UNA that declares the ordinary
// separators and finds the first UNG segment: g receives the offset of its
// tag, where the reader then stands. Gives false, having written the
// message, when the UNA declares others or when there is no UNG.
bool trouver_debut_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin, std::uint64_t& g);

// From the reader's position (the tag of UNG), finds the first UNE segment,
// then the unreleased terminator that ends it, whose offset e receives.
// Gives nothing when found, else the message that says which is missing.
const char* trouver_fin_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t& e);

// Writes the message of a step that failed, unless what failed was reading
// the file itself (a directory, an I/O error): that is said instead, with
// its path. Returns false.
bool signaler_echec(const LecteurFichier& lecteur, const char* chemin, const char* message);

// Copies the first functional group of the interchange into the work file,
// which it creates, digests it, and reads the date and time, the
// accreditation key and the signature texts. Given a copy of the whole
// interchange instead, writes into it every byte read, through the end of
// the file, in the same pass, and makes no work file. On failure writes one
// message to standard error and leaves no work file.
bool recuperer_elements_signature(const char* chemin_interchange, FichierDeTravail& travail,
                                  ElementsSignature& elements, SortieAtomique* copie_integrale = nullptr);
