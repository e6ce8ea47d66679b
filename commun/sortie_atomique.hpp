// Outputs that appear whole or not at all: a file that gets its name only
// once it is written (and, as asked, on the disk), or standard output,
// flushed; and the directories that such files are named in.
#pragma once

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "commun/echec.hpp"
#include "commun/fichier.hpp"

// Flushes standard output; fails when what was written there could not all
// reach it.
Resultat<> terminer_sortie_standard();

// Syncs a directory, so that the names made in it reach the disk; false
// when it cannot.
bool synchroniser_repertoire(const std::string& repertoire);

// A directory opened once, whose files are then named relative to it
// (outputs written into it, inputs taken from it): renaming the directory,
// or retargeting a link to it, during the run cannot split them across two
// places.
class Dossier {
public:
    // False when the path is not a directory that can be opened.
    bool ouvrir(const char* chemin);
    int descripteur() const { return dossier_.get(); }
    const std::string& chemin() const { return chemin_; }
    // Syncs the directory through the descriptor, after the namings.
    bool synchroniser() const;

private:
    Descripteur dossier_;
    std::string chemin_;
};

// How much of an output terminer() makes durable: the file, then its name
// (its directory synced); the file alone, the caller syncing the directory
// once for many outputs; or neither, the caller making many files and
// their names durable together (one syncfs) before anything depends on
// them.
enum class Durabilite { fichier_et_nom, fichier, aucune };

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
    // replaced itself. Fails when it cannot be created, or is refused.
    Resultat<> ouvrir(const char* chemin, bool fichiers_speciaux = true);
    // The same, under the name nom in the directory, which only ever gets a
    // new or replaced regular file: refused when the name is taken by
    // anything else (a symbolic link, a FIFO, a device, a directory), which
    // is left as it is. Without remplacer, terminer() only ever gives a name
    // that nothing has: it fails when something took it meanwhile.
    Resultat<> ouvrir_dans(const Dossier& dossier, const std::string& nom, bool remplacer = true);
    int descripteur() const { return sortie_standard_ ? 1 : fichier_.get(); }
    const char* chemin() const { return chemin_.c_str(); }
    bool sortie_standard() const { return sortie_standard_; }
    // A file that appears whole and synced, rather than bytes written as
    // they come (standard output, a special file).
    bool synchronisee() const { return !sortie_standard_ && !fichier_special_; }

    // Syncs the file unless told not to, closes it and puts it under its
    // path in one step (a link where nothing has the path, else a rename
    // that replaces it), then syncs the directory when told to; fails when
    // the last writes, the sync, the closing, the naming or the directory's
    // sync fail.
    Resultat<> terminer(Durabilite durabilite = Durabilite::fichier_et_nom);
    // Whether terminer() gave the file its name: also after a failure when
    // only the directory's sync failed.
    bool nom_en_place() const { return nom_en_place_; }

private:
    bool ouvrir_fichier_ordinaire();
    Echec echec(const char* debut, const char* fin) const;
    Echec echec_de_creation() const;
    bool nommer(Durabilite durabilite);
    // Tries hidden names beside the destination until prendre (creating a
    // file, or linking the unnamed one) succeeds on one that was free; the
    // handler removes it on a signal from then on.
    bool prendre_nom_temporaire(const std::function<bool(const char*)>& prendre);
    bool nommer_sans_nom(const char* nom) const;
    bool synchroniser_dossier() const;
    void abandonner();

    std::string chemin_; // for the messages
    // Names are relative to dossier_: the caller's directory for a path,
    // or a Dossier's descriptor.
    int dossier_ = AT_FDCWD;
    std::string cible_;       // the final name
    std::string repertoire_;  // the directory that holds it, relative to dossier_
    std::string temporaire_;  // the hidden name, while it exists
    std::string a_supprimer_; // the same, as the signal handler reaches it
    Descripteur fichier_;
    bool sortie_standard_ = false;
    bool fichier_special_ = false;
    bool nom_en_place_ = false;
    bool remplacer_ = true;
    bool sans_alea_ = false;              // no random bytes to name a hidden file
    std::optional<struct stat> remplace_; // the regular file the path had
};
