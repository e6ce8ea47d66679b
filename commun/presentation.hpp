// What every program says of itself: --help and --version, answered before
// anything else is done (no key read, no prompt, no file opened).
#pragma once

#include <functional>

#include "commun/echec.hpp"

struct Presentation {
    const char* nom;         // the program's own name
    const char* usage_fin;   // the usage line after the program's name, ISO-8859-1
    const char* description; // a few lines, ISO-8859-1, each ending with a line feed
    // Lines --version adds after the library's version (the verifier's
    // expected key), or nothing.
    std::function<void()> details_version = nullptr;
    // The usage line --help gives, when it says more than the one written
    // on a usage error.
    const char* usage_aide = nullptr;
};

// Writes the help (aide) or the version on standard output; fails when
// standard output could not take it.
Resultat<> presenter(const char* nom_invocation, const Presentation& presentation, bool aide);

// One line of --version's details: the label (ISO-8859-1, in the locale's
// encoding), then the value as it is.
void ecrire_ligne_de_version(const char* libelle_latin1, const char* valeur);
