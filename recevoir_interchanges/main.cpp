#include "cle_attendue.hpp"
#include "openssl.hpp"
#include "reception.hpp"

int main(int argc, char** argv)
{
    initialiser_openssl();
    return recevoir_interchanges(argc, argv, CLE_ATTENDUE, CLE_ATTENDUE_DE_DEMONSTRATION);
}
