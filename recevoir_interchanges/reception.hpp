// recevoir_interchanges: a partner's drop directory taken to verified
// copies, each interchange exactly once, nothing lost.
#pragma once

#include <string_view>

// Runs the program on its command line against the expected partner key
// (its Base64 text); gives the exit status.
int recevoir_interchanges(int argc, char** argv, std::string_view cle_attendue, bool cle_de_demonstration);
