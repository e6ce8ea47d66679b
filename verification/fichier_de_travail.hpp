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

    // Opens the file before its content is known. Where the directory can
    // hold a file without a name, the file gets none yet, so that a process
    // killed in the meantime leaves nothing behind; elsewhere it is created
    // under its name at once (as creer() does). False when it cannot be
    // opened; nommer() then fails too.
    bool preparer();
    // Gives the prepared file its name, failing if anything (a symbolic
    // link included) already has it.
    bool nommer();
    // Creates the file under its name, failing if anything (a symbolic
    // link included) already has it.
    bool creer();
    // Where the directory could hold a file without a name, prepare it
    // under its name all the same, as elsewhere.
    void toujours_nommer() { sans_nom_permis_ = false; }
    int descripteur() const { return fichier_.get(); }
    // Closes the file, keeping it; false when closing reports a write error.
    bool fermer() { return fichier_.fermer(); }
    // Closes the file, and removes it if this owner named it.
    void supprimer();

private:
    char chemin_[LONGUEUR_MAXIMALE + 1] = {};
    std::size_t longueur_repertoire_ = 0;
    bool chemin_construit_ = false;
    bool sans_nom_permis_ = true;
    Descripteur fichier_;
    bool sans_nom_ = false; // opened without a name, not yet given one
    bool cree_ = false;     // the name exists and is this owner's
};
