// Owners for the OpenSSL objects the programs use, and the library's
// set-up. Its error reports are taken by the failures (echec.hpp).
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>

// Frees an object of a C library (OpenSSL, p11-kit) through that library's
// own release function, for a std::unique_ptr that owns it.
template <auto liberer> struct LiberateurObjetC {
    template <class T> void operator()(T* objet) const noexcept { liberer(objet); }
};

// OPENSSL_free, as a plain function.
void liberer_memoire_openssl(void* memoire);

using PtrBio = std::unique_ptr<BIO, LiberateurObjetC<BIO_free_all>>;
using PtrCle = std::unique_ptr<EVP_PKEY, LiberateurObjetC<EVP_PKEY_free>>;
using PtrContexteCle = std::unique_ptr<EVP_PKEY_CTX, LiberateurObjetC<EVP_PKEY_CTX_free>>;
using PtrContexteEmpreinte = std::unique_ptr<EVP_MD_CTX, LiberateurObjetC<EVP_MD_CTX_free>>;

// Sets the library up for a short-lived process: it is not torn down at
// exit, since the system reclaims everything then anyway (objects the
// program owns are still released). Must come before any other call.
void initialiser_openssl();

// Registers every cipher, which reading an encrypted PEM key needs.
void initialiser_chiffrements();
