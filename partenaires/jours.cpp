/*
 * Converts between calendar dates and day numbers counted from 1970-01-01, in UTC. Reading checks
 * the form, then the ranges, and only then computes; writing goes through the C library.
 */
#include "partenaires/jours.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (the eras of 400 years repeat exactly).
Jour jours_depuis_1970(long annee, unsigned mois, unsigned jour)
{
    // Years are counted from March, which puts 29 February last: January and February belong to
    // the year before.
    annee -= mois <= 2;
    const long ere = (annee >= 0 ? annee : annee - 399) / 400;
    const auto annee_de_l_ere = static_cast<unsigned>(annee - ere * 400);
    const unsigned jour_de_l_annee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const unsigned jour_de_l_ere = annee_de_l_ere * 365 + annee_de_l_ere / 4 - annee_de_l_ere / 100 + jour_de_l_annee;
    // An era has 146097 days, and 719468 separate 0000-03-01 from 1970-01-01. For 1970-01-01: era
    // 4, day 135080, and 584388 + 135080 - 719468 = 0.
    return ere * 146097 + static_cast<long>(jour_de_l_ere) - 719468;
}

bool bissextile(long annee)
{
    return annee % 4 == 0 && (annee % 100 != 0 || annee % 400 == 0);
}

unsigned jours_du_mois(long annee, unsigned mois)
{
    constexpr unsigned JOURS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mois == 2 && bissextile(annee) ? 29 : JOURS[mois - 1];
}

bool lire_nombre(std::string_view texte, unsigned& nombre)
{
    for (const char c : texte) {
        if (c < '0' || c > '9') return false;
    }
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), nombre);
    return erreur == std::errc() && fin == texte.data() + texte.size();
}

} // namespace

std::optional<Jour> lire_jour(std::string_view texte)
{
    unsigned annee = 0, mois = 0, jour = 0;
    if (texte.size() != 10 || texte[4] != '-' || texte[7] != '-' || !lire_nombre(texte.substr(0, 4), annee) ||
        !lire_nombre(texte.substr(5, 2), mois) || !lire_nombre(texte.substr(8, 2), jour))
        return std::nullopt;
    // The month is checked before jours_du_mois() uses it as an index.
    if (annee < 1970 || mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois)) return std::nullopt;
    return jours_depuis_1970(annee, mois, jour);
}

std::string texte_jour(Jour jour)
{
    const std::time_t secondes = static_cast<std::time_t>(jour) * 86400;
    std::tm tm{};
    ::gmtime_r(&secondes, &tm);
    char texte[16];
    std::strftime(texte, sizeof texte, "%Y-%m-%d", &tm);
    return texte;
}

Jour aujourd_hui()
{
    const std::time_t maintenant = std::time(nullptr);
    // Division truncates toward zero, so a negative time is shifted first to round down: -1 second
    // gives day -1, not 0.
    return static_cast<Jour>(maintenant >= 0 ? maintenant / 86400 : (maintenant - 86399) / 86400);
}
