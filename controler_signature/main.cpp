#include "cle_attendue.hpp"
#include "verification.hpp"

int main(int argc, char** argv)
{
    return controler_signature(argc, argv, CLE_ATTENDUE);
}
