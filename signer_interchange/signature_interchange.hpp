// The interchange signer's run: an interchange in, the same interchange
// with its first group signed and the AUTACK after it, out.
#pragma once

#include "commun/echec.hpp"

// signer_interchange INTERCHANGE SORTIE [CLE]: the key is chosen, read and
// refused exactly as calculer_signature does. Gives the exit status, 0 once
// the signed interchange is written whole, or the failure that stopped it
// (then no output file exists; on standard output, what was written is to
// be discarded).
Resultat<int> signer_interchange(int argc, char** argv, const char* cle_par_defaut);
