/*
 * Stats the partner file and its keys, and replaces the held partners only after a full read
 * between two equal snapshots. Snapshots compare by position: partner file first, then keys in
 * line order. relire() rebuilds cles_vues_, which etat_actuel() walks afterwards and for
 * inchange().
 */
#include "partenaires/suivi.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

#include "commun/fichier.hpp"

bool SuiviDesPartenaires::Etat::operator==(const Etat& autre) const
{
    const auto egaux = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return inode == autre.inode && taille == autre.taille && erreur == autre.erreur && egaux(modifie, autre.modifie) &&
           egaux(change, autre.change);
}

SuiviDesPartenaires::Etat SuiviDesPartenaires::etat_de(const std::string& chemin)
{
    struct stat e {};
    // A failed stat is a state too: the same errno twice compares equal, so a lasting absence is
    // no change.
    if (::stat(chemin.c_str(), &e) != 0) return {-1, 0, errno, {}, {}};
    return {static_cast<long long>(e.st_ino), static_cast<long long>(e.st_size), 0, e.st_mtim, e.st_ctim};
}

bool SuiviDesPartenaires::recent(const Etat& etat)
{
    // The absolute value also holds back a time slightly ahead of the clock: 0.4 s either way is
    // recent.
    return etat.erreur == 0 && std::abs(maintenant_en_secondes() - secondes(etat.modifie)) < STABILITE;
}

std::vector<SuiviDesPartenaires::Etat> SuiviDesPartenaires::etat_actuel() const
{
    std::vector<Etat> etats{etat_de(chemin_)};
    for (const std::string& cle : cles_vues_) etats.push_back(etat_de(cle));
    return etats;
}

SuiviDesPartenaires::Relecture SuiviDesPartenaires::relire()
{
    std::vector<Etat> avant{etat_de(chemin_)};
    auto relus = Partenaires::lire(chemin_, cle_refusee_);
    cles_vues_.clear();
    if (relus) {
        for (const ClePartenaire& cle : relus->cles()) {
            cles_vues_.push_back(relus->chemin_de(cle));
            avant.push_back(etat_de(cles_vues_.back()));
        }
    }
    Resultat<> cles = relus ? relus->lire_toutes_les_cles() : Resultat<>(std::move(relus.echec()));
    if (etat_actuel() != avant || std::any_of(avant.begin(), avant.end(), recent)) {
        // Changed during the read, or too lately.
        lu_.clear();
        // With lu_ empty, inchange() stays false until a later read settles.
        return {Issue::instable, std::nullopt};
    }
    // Kept even for a refusal, so unchanged faulty files still count as unchanged.
    lu_ = std::move(avant);
    if (!cles) return {Issue::refusee, std::move(cles.echec())};
    partenaires_ = std::move(*relus);
    return {Issue::prise, std::nullopt};
}
