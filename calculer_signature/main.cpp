#include "configuration.hpp"
#include "openssl.hpp"
#include "calcul.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    return calculer_signature(argc, argv, CLE_PRIVEE_PAR_DEFAUT);
}
