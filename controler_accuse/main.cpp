#include "cle_attendue.hpp"
#include "commun/openssl.hpp"
#include "controler_accuse/controle_accuse.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    // Every failure reaches here, and is written here.
    return statut_de_sortie(controler_accuse(argc, argv, CLE_DE_CONSTRUCTION));
}
