#include "configuration.hpp"
#include "signature_groupe.hpp"

int main(int argc, char** argv)
{
    return calculer_signature(argc, argv, CLE_PRIVEE_PAR_DEFAUT);
}
