// A partner's RSA public key as the programs know it: by what it is (its
// DER SubjectPublicKeyInfo as the library encodes it, in Base64 as the
// signers put it in the accreditation), never by how a file spells it, and
// shown by the SHA-256 of that DER.
#pragma once

#include <string>
#include <string_view>

#include "commun/echec.hpp"
#include "commun/openssl.hpp"

// The RSA key of a DER SubjectPublicKeyInfo; empty, with the library's
// error queued, for anything else.
PtrCle decoder_spki_rsa(const unsigned char* der, long taille);

// The RSA key of a PEM text whose first block is a PUBLIC KEY; empty, with
// the library's error queued, otherwise. bloc_public, when given, says
// whether that block was there at all.
PtrCle lire_pem_rsa(std::string_view pem, bool* bloc_public = nullptr);

// The SHA-256 fingerprint of a key given as the Base64 text of its DER, in
// lower-case hexadecimal as openssl dgst writes it; empty if the text does
// not decode.
std::string empreinte_cle(std::string_view base64);

struct CleConnue {
    std::string base64;    // canonical, on one line: 392 characters
    std::string empreinte; // its SHA-256
};

// A 2048-bit RSA public key read from the PEM text of a file (BEGIN PUBLIC
// KEY); fails saying what the text is not. The key's canonical form is
// taken, so that two spellings of one key are one key.
Resultat<CleConnue> lire_cle_pem(std::string_view pem);
