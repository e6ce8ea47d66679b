// The memory, kept in the deposit, of a PIN the token refused (wrong,
// locked, its tries running out): the runs that follow (a restart by the
// supervisor, the timer, cron) give the token that PIN no more, and spend
// none of its tries, until a person changes the PIN's source or removes
// the mark. The mark names the source and never holds the PIN nor
// anything drawn from it: for a file (file:, pin-source), its path,
// device, inode and time of modification, so that the file rewritten lets
// the next run try once; for env:, fd: and pin-value, which nothing can
// see change, the source alone, which holds until the mark is removed.
#pragma once

#include <optional>
#include <string>

#include "commun/echec.hpp"
#include "signature/cle_de_signature.hpp"

// The receiver's status when the token refused the PIN, in this run or in
// an earlier one with the same source: a supervisor must not start it
// again until a person has looked.
inline constexpr int STATUT_PIN_REFUSE = 3;

class MarqueDuPinRefuse : public GardeDuPin {
public:
    // The mark's name in the deposit.
    static constexpr char NOM[] = "code_pin_refuse";

    // The deposit, opened: its descriptor and its path for the messages.
    MarqueDuPinRefuse(int dossier_depot, std::string chemin_depot);

    // Refuses, with why and how to clear it, when the mark names this
    // source, or cannot be read.
    Resultat<> avant_connexion(const SourceDuPin& source) override;
    // A refusal is noted, replacing any other mark; a login taken removes
    // a mark left by another source.
    void apres_connexion(bool refuse) override;

    // Whether the token refused the PIN, now or in an earlier run.
    bool refus() const { return refus_; }
    // After the token's own message: where the refusal is noted and how to
    // clear it, or that it could not be noted.
    void dire() const;

private:
    // The mark's lines that name the source: all but its comments.
    std::string contenu(const SourceDuPin& source) const;
    Echec comment_lever(Echec echec) const;

    int dossier_;
    std::string chemin_; // the mark's, for the messages
    std::optional<SourceDuPin> source_;
    std::string attendu_;       // what the mark holds for this source
    bool autre_marque_ = false; // one of another source is there
    bool refus_ = false;
    bool note_ = false;             // the refusal of this run, noted
    std::optional<Echec> non_note_; // why it could not be
};
