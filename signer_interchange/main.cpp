#include "configuration.hpp"
#include "openssl.hpp"
#include "signature_interchange.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    return signer_interchange(argc, argv, CLE_PRIVEE_PAR_DEFAUT);
}
