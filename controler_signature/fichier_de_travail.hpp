// The work file that receives the extracted group: "/tmp/<name>_<pid>",
// created new and owner-only, removed by its owner on every path, and by a
// handler when SIGINT, SIGTERM or SIGHUP ends the process while it exists.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

#include "fichier.hpp"

class FichierDeTravail {
public:
    // Longest path, in characters, without its terminating zero.
    static constexpr std::size_t LONGUEUR_MAXIMALE = 511;
    // Longest file name the file systems accept.
    static constexpr std::size_t LONGUEUR_MAXIMALE_NOM = 255;

    // Names the file, in the directory given (ending with '/'), after the
    // base name of the invocation name and the process id. A base name too
    // long for a file name, or for the path, is cut, keeping the id.
    FichierDeTravail(std::string_view repertoire, std::string_view nom_invocation, pid_t pid);
    FichierDeTravail(std::string_view nom_invocation, pid_t pid) : FichierDeTravail("/tmp/", nom_invocation, pid) {}
    ~FichierDeTravail() { supprimer(); }
    FichierDeTravail(const FichierDeTravail&) = delete;
    FichierDeTravail& operator=(const FichierDeTravail&) = delete;

    const char* chemin() const { return chemin_; }

    // Creates the file, failing if anything (a symbolic link included)
    // already has its name.
    bool creer();
    int descripteur() const { return fichier_.get(); }
    // Closes the file, keeping it; false when closing reports a write error.
    bool fermer() { return fichier_.fermer(); }
    // Closes and removes the file if this owner created it.
    void supprimer();

private:
    char chemin_[LONGUEUR_MAXIMALE + 1] = {};
    bool nomme_ = false;
    Descripteur fichier_;
    bool cree_ = false;
};

// The last component of a path, as basename(3) gives it: trailing slashes
// are ignored, "/" stays "/", and an empty path gives ".".
std::string_view nom_de_base(std::string_view chemin);
