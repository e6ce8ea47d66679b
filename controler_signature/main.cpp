/*
 * Calls the OpenSSL set-up first, then exits with the verifier's status.
 */
#include "cle_attendue.hpp"
#include "openssl.hpp"
#include "controle.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    return controler_signature(argc, argv, CLE_ATTENDUE, CLE_ATTENDUE_DE_DEMONSTRATION);
}
