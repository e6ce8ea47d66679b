// The partner file of a long run, held and read again when it, or one of
// its keys, changes (content, replacement, rights, removal): a stat of
// each tells. A change is taken only when it was read whole and settled,
// so that an edit made of several writes is never taken half done:
//   - the state is taken before the read it describes, and again after:
//     a change that lands during the read is read at the next look;
//   - a file modified less than STABILITE ago is not taken yet.
// What to do while none is taken, or the one found is refused, is the
// caller's: a receiver decides nothing meanwhile.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "commun/echec.hpp"
#include "partenaires/partenaires.hpp"

class SuiviDesPartenaires {
public:
    static constexpr double STABILITE = 1.0; // seconds

    // The file at chemin, as read and taken at the start; cle_refusee as
    // Partenaires::lire() takes it.
    SuiviDesPartenaires(std::string chemin, std::string cle_refusee, Partenaires partenaires)
        : chemin_(std::move(chemin)), cle_refusee_(std::move(cle_refusee)), partenaires_(std::move(partenaires))
    {
    }

    const std::string& chemin() const { return chemin_; }
    // The file last taken.
    const Partenaires& partenaires() const { return partenaires_; }

    // Whether the files are as the last read found them (none yet: no).
    bool inchange() const { return !lu_.empty() && etat_actuel() == lu_; }

    // Reads the file and its keys, each state taken before its read:
    // taken (partenaires() is then the new one); refused, with why (the
    // one taken before stays, and inchange() holds until the files change
    // again); or unsettled, to be read again later.
    enum class Issue { prise, refusee, instable };
    struct Relecture {
        Issue issue;
        std::optional<Echec> refus;
    };
    Relecture relire();

private:
    // What a file is: any change to it makes another.
    struct Etat {
        long long inode = -1, taille = 0, erreur = 0;
        timespec modifie{}, change{};
        bool operator==(const Etat& autre) const;
    };
    static Etat etat_de(const std::string& chemin);
    static bool recent(const Etat& etat);
    std::vector<Etat> etat_actuel() const;

    std::string chemin_;
    std::string cle_refusee_;
    Partenaires partenaires_;
    std::vector<Etat> lu_; // the states the last read taken or refused read
    std::vector<std::string> cles_vues_;
};
