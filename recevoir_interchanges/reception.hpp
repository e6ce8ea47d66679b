// recevoir_interchanges: a partner's drop directory taken to verified
// copies, each interchange exactly once, nothing lost.
#pragma once

#include <string_view>

#include "echec.hpp"

// Runs the program on its command line against the expected partner key
// (its Base64 text); gives the exit status, or the failure that kept it
// from starting. What happens to each file is said as it happens.
Resultat<int> recevoir_interchanges(int argc, char** argv, std::string_view cle_attendue, bool cle_de_demonstration);
