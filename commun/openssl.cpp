/*
 * Wraps OpenSSL set-up and freeing in functions; OPENSSL_free is a macro and cannot be a template
 * argument.
 */
#include "commun/openssl.hpp"

#include <openssl/crypto.h>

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
