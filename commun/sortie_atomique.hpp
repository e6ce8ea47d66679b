// Where the signed interchange goes: a file that appears under its name only
// once it is whole, or standard output.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "fichier.hpp"

// Syncs a directory, so that the names made in it reach the disk; false
// when it cannot.
bool synchroniser_repertoire(const std::string& repertoire);

class SortieAtomique {
public:
    SortieAtomique() = default;
    // Removes what was written unless terminer() succeeded.
    ~SortieAtomique();
    SortieAtomique(const SortieAtomique&) = delete;
    SortieAtomique& operator=(const SortieAtomique&) = delete;

    // "-" is standard output. A path that is, or leads to, something other
    // than a regular file (a FIFO, a device, /dev/stdout) is opened and
    // written into, as standard output is, when fichiers_speciaux allows it,
    // and refused otherwise. Any other path gets, in its directory, a file
    // without a name (or, where the file system cannot make one, a hidden
    // temporary name), which terminer() puts under the path, replacing what
    // was there: a regular file replaced keeps its permissions, and its
    // owner and group where the caller may set them; a symbolic link is
    // replaced itself. False when it cannot be created.
    bool ouvrir(const char* chemin, bool fichiers_speciaux = true);
    int descripteur() const { return sortie_standard_ ? 1 : fichier_.get(); }
    const char* chemin() const { return chemin_.c_str(); }
    bool sortie_standard() const { return sortie_standard_; }
    // A file that appears whole and synced, rather than bytes written as
    // they come (standard output, a special file).
    bool synchronisee() const { return !sortie_standard_ && !fichier_special_; }

    // Closes the file and puts it under its path in one step (a link where
    // nothing has the path, else a rename that replaces it); false when the
    // last writes, the closing or the naming fail.
    bool terminer(bool synchroniser_repertoire = true);
    // Removes the file that terminer() named.
    void retirer();

private:
    // Tries hidden names beside the destination until prendre (creating a
    // file, or linking the unnamed one) succeeds on one that was free; the
    // handler removes it on a signal from then on.
    bool prendre_nom_temporaire(const std::function<bool(const char*)>& prendre);
    void abandonner();

    std::string chemin_;
    std::string repertoire_;
    std::string temporaire_; // the hidden name, while it exists
    Descripteur fichier_;
    bool sortie_standard_ = false;
    bool fichier_special_ = false;
    std::optional<struct stat> remplace_; // the regular file the path had
};
