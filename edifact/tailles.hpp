// The sizes the signer and the verifier agree on: what is signed, and the
// text forms that travel in the AUTACK.
#pragma once

#include <cstddef>

#include "lecture_interchange/empreinte.hpp"

// The signed block: SHA-256 digest of the group, then the signing date and
// time as twelve ASCII digits AAAAMMJJhhmm. It is signed as it is, under
// PKCS #1 v1.5 type 1 padding, without a DigestInfo around it.
inline constexpr std::size_t TAILLE_DATE_HEURE = 12;
inline constexpr std::size_t TAILLE_BLOC_SIGNE = TAILLE_EMPREINTE + TAILLE_DATE_HEURE;

// A 2048-bit RSA signature.
inline constexpr std::size_t TAILLE_SIGNATURE = 256;

// The partner's public key: Base64 text of the DER SubjectPublicKeyInfo of a
// 2048-bit RSA key, on one line.
inline constexpr std::size_t TAILLE_CLE_BASE64 = 392;
