// The signer's run, from the command line to the two result lines.
#pragma once

#include "commun/echec.hpp"

// Signs the data file named on the command line with the key file given
// after it, or else with the key named by CALCULER_SIGNATURE_CLE_PRIVEE
// when it is set and not empty, or else with cle_par_defaut. Gives the exit
// status, 0 once both lines are written, or the failure that stopped it.
Resultat<int> calculer_signature(int argc, char** argv, const char* cle_par_defaut);
