#include "openssl.hpp"

#include <cstdio>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "sortie_erreur.hpp"

void initialiser_openssl()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

void initialiser_chiffrements()
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
}

void liberer_memoire_openssl(void* memoire)
{
    OPENSSL_free(memoire);
}

void signaler_erreur_openssl(const char* message)
{
    ecrire_message(message);
    afficher_erreurs_openssl();
}

void afficher_erreurs_openssl()
{
    ERR_print_errors_fp(flux_des_messages());
}
