// The verifier's run, from the command line to the verdict.
#pragma once

#include "commun/echec.hpp"
#include "verification/verification.hpp"

// Checks the interchange named on the command line against the partners of
// the partner file in force (--partenaires, or the one installed), or
// without one against the key fixed at the build, and writes the verdict;
// with --sortie, the bytes verified are written to the file given, only
// when they are OK. With --examiner-partenaires, shows what the partner
// file trusts instead. Gives the exit status, 0 once a verdict is given,
// OK or KO, or the failure that stopped it.
Resultat<int> controler_signature(int argc, char** argv, const CleDeConstruction& construction);
