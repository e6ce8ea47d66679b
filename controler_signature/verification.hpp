// The verifier's run, from the command line to the verdict.
#pragma once

#include <string_view>

// Checks the interchange named on the command line against the expected
// partner key (its Base64 text) and writes the verdict. Returns the exit
// status: 0 once a verdict is given, OK or KO, 1 on any error.
int controler_signature(int argc, char** argv, std::string_view cle_attendue);
