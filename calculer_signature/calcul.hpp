// The signer's run, from the command line to the two result lines.
#pragma once

// Signs the data file named on the command line with the key file given
// after it, or else with the key named by CALCULER_SIGNATURE_CLE_PRIVEE
// when it is set and not empty, or else with cle_par_defaut. Returns the
// exit status: 0 once both lines are written, 1 on any error.
int calculer_signature(int argc, char** argv, const char* cle_par_defaut);
