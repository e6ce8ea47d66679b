#include "partenaires/suivi.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/stat.h>

SuiviDesPartenaires::Etat SuiviDesPartenaires::etat_de(const std::string& chemin)
{
    struct stat e {};
    if (::stat(chemin.c_str(), &e) != 0) return {-1, 0, errno, 0, 0, 0, 0};
    return {static_cast<long long>(e.st_ino),
            static_cast<long long>(e.st_size),
            0,
            static_cast<long long>(e.st_mtim.tv_sec),
            e.st_mtim.tv_nsec,
            static_cast<long long>(e.st_ctim.tv_sec),
            e.st_ctim.tv_nsec};
}

bool SuiviDesPartenaires::recent(const Etat& etat)
{
    // On the clock the file times are on.
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    const double maintenant = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    const double modifie = static_cast<double>(etat.modifie_s) + static_cast<double>(etat.modifie_ns) / 1e9;
    return etat.erreur == 0 && std::abs(maintenant - modifie) < STABILITE;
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
        return {Issue::instable, std::nullopt};
    }
    lu_ = std::move(avant);
    if (!cles) return {Issue::refusee, std::move(cles.echec())};
    partenaires_ = std::move(*relus);
    return {Issue::prise, std::nullopt};
}
