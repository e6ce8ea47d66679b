#include "configuration.hpp"
#include "openssl.hpp"
#include "signature_groupe.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    return calculer_signature(argc, argv, CLE_PRIVEE_PAR_DEFAUT);
}
