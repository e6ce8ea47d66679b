// The partner-file policy of a long run, over SuiviDesPartenaires: the
// file settled at the start, read again when it changes (or on request),
// its refusal said when it changes and again every minute while it lasts,
// and once a day the partners whose last valid key ends soon, that day
// kept in a file of the deposit's folder so that runs started often (by
// cron) say it once. Until a file is taken, and whenever the one found is
// refused (a fault, a key file gone, the file gone), nothing may be
// decided: a receiver's files wait, never trusted to a file that no longer
// says so.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "partenaires/jours.hpp"
#include "partenaires/suivi.hpp"

class PartenairesEnVigueur {
public:
    static constexpr auto RAPPEL = std::chrono::minutes(1);
    static constexpr auto PAUSE = std::chrono::milliseconds(100);
    static constexpr int ESSAIS_AU_DEMARRAGE = 30;
    // What was said on standard error, kept by the caller (a journal line,
    // under the event's name).
    using Noter = std::function<void(std::string_view evenement, const std::string& texte)>;

    // The file at chemin, read at the start; cle_refusee as
    // Partenaires::lire() takes it.
    PartenairesEnVigueur(std::string chemin, std::string cle_refusee, Partenaires partenaires, Noter noter)
        : suivi_(std::move(chemin), std::move(cle_refusee), std::move(partenaires)), noter_(std::move(noter))
    {
    }

    const Partenaires* partenaires() const { return &suivi_.partenaires(); }

    // Whether a decision may be taken now, under the file as it is; with
    // relecture_demandee, the file is read again whatever its state.
    bool en_vigueur(bool relecture_demandee);

    // Once a day: each partner whose last valid key ends within the days
    // given, or has ended. The day is kept in the folder dossier.
    void alerter_des_expirations(unsigned long jours, int dossier);

private:
    // The file read again: taken, refused (said, and noted), or not
    // settled yet.
    SuiviDesPartenaires::Issue relire();
    // The refusal in force, said again every minute.
    void rappeler();

    SuiviDesPartenaires suivi_;
    Noter noter_;
    bool en_vigueur_ = false;
    bool premiere_ = true;
    std::string refus_;
    std::chrono::steady_clock::time_point dernier_rappel_, prochaine_lecture_;
    Jour jour_alerte_ = -1;
};
