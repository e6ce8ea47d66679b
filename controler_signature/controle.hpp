// The verifier's run, from the command line to the verdict.
#pragma once

#include <string_view>

#include "echec.hpp"

// Checks the interchange named on the command line against the expected
// partner key (its Base64 text) and writes the verdict; with --sortie, the
// bytes verified are written to the file given, only when they are OK.
// Gives the exit status, 0 once a verdict is given, OK or KO, or the
// failure that stopped it.
// cle_de_demonstration: the expected key is the demo key, which --version
// then says.
Resultat<int> controler_signature(int argc, char** argv, std::string_view cle_attendue,
                                  bool cle_de_demonstration = false);
