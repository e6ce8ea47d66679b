#include "signature/configuration.hpp"
#include "commun/openssl.hpp"
#include "signer_interchange/signature_interchange.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    // Every failure reaches here, and is written here.
    return statut_de_sortie(signer_interchange(argc, argv, CLE_PRIVEE_PAR_DEFAUT));
}
