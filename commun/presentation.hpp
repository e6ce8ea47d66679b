// What every program says of itself: --help and --version, answered before
// anything else is done (no key read, no prompt, no file opened).
#pragma once

#include <functional>

struct Presentation {
    const char* nom;         // the program's own name
    const char* usage_fin;   // the usage line after the program's name, ISO-8859-1
    const char* description; // a few lines, ISO-8859-1, each ending with a line feed
    // Lines --version adds after the library's version (the verifier's
    // expected key), or nothing.
    std::function<void()> details_version = nullptr;
};

// When the first argument is --help or --version, writes the answer on
// standard output and gives true, with the exit status in statut. When it
// is "--", which ends the options, takes it out of argc and argv, so that
// a file named --help can still be given.
bool presenter_si_demande(int& argc, char**& argv, const Presentation& presentation, int& statut);
