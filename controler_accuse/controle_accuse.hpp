// The sending site's side of the acknowledgements of receipt: what one
// proves of an interchange sent, and which interchanges sent still wait
// for one.
#pragma once

#include "commun/echec.hpp"
#include "verification/verification.hpp"

// controler_accuse [--partenaires F] ENVOYE ACCUSE, or
// controler_accuse [--partenaires F] [--delai DUREE] --en-attente ENVOYES ACCUSES.
// Gives the exit status (see the help), or the failure that kept the
// check from being made.
Resultat<int> controler_accuse(int argc, char** argv, const CleDeConstruction& construction);
