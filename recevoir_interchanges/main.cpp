#include "cle_attendue.hpp"
#include "commun/openssl.hpp"
#include "recevoir_interchanges/reception.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    // Every failure to start reaches here, and is written here.
    return statut_de_sortie(recevoir_interchanges(argc, argv, CLE_DE_CONSTRUCTION));
}
