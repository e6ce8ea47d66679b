#include "signature/configuration.hpp"
#include "commun/openssl.hpp"
#include "calculer_signature/calcul.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    // Every failure reaches here, and is written here.
    return statut_de_sortie(calculer_signature(argc, argv, CLE_PRIVEE_PAR_DEFAUT));
}
