// recevoir_interchanges: a partner's drop directory taken to verified
// copies, each interchange exactly once, nothing lost.
#pragma once

#include <string_view>

#include "commun/echec.hpp"
#include "verification/verification.hpp"

// Runs the program on its command line against the partners of the
// partner file in force, or without one the key fixed at the build; gives
// the exit status, or the failure that kept it from starting. What
// happens to each file is said as it happens.
Resultat<int> recevoir_interchanges(int argc, char** argv, const CleDeConstruction& construction);
