// Signing a block: the private key chosen, read and unlocked, the local
// date and time, the 44-byte block and its signature. What calculer_signature
// and signer_interchange share.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "commun/echec.hpp"

#include "commun/openssl.hpp"
#include "signature/phrase_secrete.hpp"
#include "edifact/tailles.hpp"

inline constexpr char VARIABLE_CLE_PRIVEE[] = "CALCULER_SIGNATURE_CLE_PRIVEE";

// The key file: the one given, or else the one CALCULER_SIGNATURE_CLE_PRIVEE
// names when it is set and not empty, or else cle_par_defaut.
const char* choisir_cle(const char* cle_en_argument, const char* cle_par_defaut);

// Makes the process non-dumpable, with no core file: the pass phrase and the
// key must never reach one.
void interdire_les_vidages_memoire();

// Reads an RSA private key from a PEM file. When it is encrypted, the pass
// phrase given unlocks it, or else the library's prompt asks for one. Fails
// with the message and the library's report.
Resultat<PtrCle> lire_cle_privee(const char* chemin, const PhraseSecrete* phrase = nullptr);

// The same, the pass phrase read first from source_phrase when there is
// one (see PhraseSecrete::lire) and wiped as soon as the key is read.
Resultat<PtrCle> lire_cle_privee_selon_source(const char* chemin, const char* source_phrase);

// The local date and time, AAAAMMJJhhmm (seconds dropped), terminated.
using DateHeure = std::array<char, TAILLE_DATE_HEURE + 1>;
Resultat<DateHeure> lire_date_heure_locale();

using BlocSigne = std::array<unsigned char, TAILLE_BLOC_SIGNE>;
BlocSigne former_bloc(const Empreinte& empreinte, const DateHeure& date_heure);

struct SignatureCalculee {
    std::unique_ptr<unsigned char[]> octets;
    std::size_t taille = 0;
};
// Signs the block (PKCS #1 v1.5 type 1 padding, no DigestInfo). Fails with
// the message and the library's report.
Resultat<SignatureCalculee> signer_bloc(EVP_PKEY* cle, const BlocSigne& bloc);
