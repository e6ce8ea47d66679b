// The group commit of the claims decided together: one syncfs and one
// journal write for all their records, then each copy and acknowledgement
// renamed into place under a name nothing had, one syncfs, and the
// claims removed.
#include "recevoir_interchanges/traitement.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accuse/accuse.hpp"
#include "commun/fichier.hpp"
#include "edifact/en_tete.hpp"
#include "signature/signature_bloc.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "verification/extraction.hpp"
#include "commun/hexa.hpp"
#include "recevoir_interchanges/messages.hpp"
#include "commun/openssl.hpp"
#include "commun/sortie_erreur.hpp"
#include "verification/verification.hpp"

#include "recevoir_interchanges/decision.hpp"
#include "recevoir_interchanges/en_cours.hpp"
#include "recevoir_interchanges/noms_libres.hpp"

namespace {

void dire_destination_inutilisable(const std::string& identifiant, const Dossier& dossier)
{
    dire_d_un_seul_appel([&] {
        ecrire_message(MSG_DESTINATION_INUTILISABLE_DEBUT);
        ecrire_texte_echappe(identifiant);
        ecrire_message(MSG_DESTINATION_INUTILISABLE_MILIEU);
        ecrire_texte_echappe(dossier.chemin());
        ecrire_message(MSG_DESTINATION_INUTILISABLE_FIN);
    });
}

// The commit: a file of en_cours/ (our copy, a claim that is no regular
// file, an acknowledgement) renamed into its folder under nom_final, in
// one step that nothing can see half done, and never over a file already
// there. True when done; false, with errno, when not.
bool renommer_dans(const Depot& depot, const std::string& source, const Dossier& dossier, const std::string& nom_final)
{
    return ::renameat2(depot.en_cours.descripteur(), source.c_str(), dossier.descripteur(), nom_final.c_str(),
                       RENAME_NOREPLACE) == 0;
}

} // namespace

// 3. No record before the copies and the names they speak of are on the
// disk: one syncfs, then the group's records in one write and one
// fdatasync, the point after which a decision is never taken again. A
// group that fails is forgotten whole: its claims are decided anew, their
// copies dropped.
Resultat<> Lot::enregistrer()
{
    if (journal_.groupe_vide()) return {};
    if (auto durable = depot_.rendre_durable(); !durable) {
        journal_.abandonner();
        return durable;
    }
    return journal_.valider();
}

// 4. The copy (or a claim that is no regular file) renamed into its folder.
Resultat<> Lot::remettre_la_copie(EnAttente& e)
{
    return ranger(e, Piece::fichier);
}

// 5. Then its acknowledgement into accuses/: never one that says received
// what is not yet where the translator takes it.
Resultat<> Lot::remettre_l_accuse(EnAttente& e)
{
    return ranger(e, Piece::accuse);
}

// 6. A claim goes only once its file's new name is on the disk.
Resultat<> Lot::effacer_la_reclamation(const EnAttente& e)
{
    if (!oublier_reclamation(depot_, e.nom_en_cours)) return echec_de_rangement(depot_.en_cours, e.nom_en_cours);
    return {};
}

std::vector<std::pair<std::string, Resultat<>>> Lot::valider()
{
    auto issues = std::move(finis_);
    finis_.clear();
    const Resultat<> groupe_ecrit = enregistrer();
    // 4 and 5 for each claim, then 6 for those delivered.
    std::vector<const EnAttente*> places;
    const auto laisser = [&](const EnAttente& e, Resultat<> panne) {
        // The next pass places it as recorded, never records it again.
        journal_.retenir(identifiant_de_reclamation(e.nom_en_cours), e.enregistrement.decision);
        issues.emplace_back(e.nom_en_cours, std::move(panne));
    };
    for (EnAttente& e : en_attente_) {
        if (e.nouveau && !groupe_ecrit) {
            issues.emplace_back(e.nom_en_cours, groupe_ecrit);
            continue;
        }
        // The file first: an acknowledgement never says received what is
        // not yet where the translator takes it.
        Resultat<> range = e.livrer_fichier ? remettre_la_copie(e) : Resultat<>();
        if (range) e.livrer_fichier = false;
        if (range && e.livrer_accuse) range = remettre_l_accuse(e);
        if (range && e.accuse_non_decrit)
            range = accuse_non_decrit_par(nom_d_accuse(identifiant_de_reclamation(e.nom_en_cours)));
        if (!range) {
            laisser(e, std::move(range));
        } else {
            if (e.nouveau) annoncer(e.enregistrement);
            places.push_back(&e);
        }
    }
    const Resultat<> noms_durables = places.empty() ? Resultat<>() : depot_.rendre_durable();
    for (const EnAttente* e : places) {
        if (!noms_durables) {
            laisser(*e, noms_durables);
        } else if (auto efface = effacer_la_reclamation(*e); !efface) {
            laisser(*e, std::move(efface));
        } else {
            issues.emplace_back(e->nom_en_cours, Resultat<>());
        }
    }
    en_attente_.clear();
    noms_promis_.clear();
    return issues;
}

bool Lot::plein() const
{
    return en_attente_.size() >= TAILLE_MAXIMALE ||
           (!en_attente_.empty() && std::chrono::steady_clock::now() - debut_ >= DUREE_MAXIMALE);
}

void Lot::mettre_en_attente(EnAttente en_attente)
{
    if (en_attente_.empty()) debut_ = std::chrono::steady_clock::now();
    // Its names are the group's: recorded ones as much as ones just chosen.
    noms_promis_.insert({depot_.dossier_de(en_attente.enregistrement.decision.issue).descripteur(),
                         nom_final_de(en_attente.enregistrement.decision.destination)});
    const Dossier* accuses = accuses_de(identifiant_de_reclamation(en_attente.nom_en_cours));
    if (!en_attente.enregistrement.decision.accuse_destination.empty() && accuses != nullptr)
        noms_promis_.insert(
            {accuses->descripteur(), nom_final_de(en_attente.enregistrement.decision.accuse_destination)});
    if (en_attente.nouveau) journal_.preparer(en_attente.enregistrement);
    en_attente_.push_back(std::move(en_attente));
}

const Dossier* Lot::accuses_de(const std::string& identifiant) const
{
    const std::string compte = compte_de_l_identifiant(identifiant);
    if (compte.empty()) return depot_.avec_accuses ? &depot_.accuses : nullptr;
    const Voie* voie = depot_.voie(compte);
    return voie != nullptr && voie->avec_accuses ? &voie->accuses : nullptr;
}

std::string Lot::nom_libre(const Dossier& dossier, const std::string& nom)
{
    // A hidden name, which only a damaged record could give, is never
    // free: the numbered ones are visible.
    std::string libre = premier_nom_libre(nom, [&](const std::string& candidat) {
        return candidat.starts_with('.') || noms_promis_.contains({dossier.descripteur(), candidat}) ||
               existe(dossier, candidat);
    });
    noms_promis_.insert({dossier.descripteur(), libre});
    return libre;
}

Resultat<> Lot::ranger(EnAttente& e, Piece piece)
{
    const bool accuse = piece == Piece::accuse;
    const std::string identifiant = identifiant_de_reclamation(e.nom_en_cours);
    const Dossier* accuses = accuse ? accuses_de(identifiant) : nullptr;
    if (accuse && accuses == nullptr) return accuses_hors_service(depot_, nom_d_accuse(identifiant));
    const Dossier& dossier = accuse ? *accuses : depot_.dossier_de(e.enregistrement.decision.issue);
    // A claim that is no regular file goes itself; else our copy.
    const std::string source = accuse                                     ? nom_d_accuse(identifiant)
                               : e.enregistrement.decision.sha256.empty() ? e.nom_en_cours
                                                                          : nom_de_copie(identifiant);
    std::string& destination =
        accuse ? e.enregistrement.decision.accuse_destination : e.enregistrement.decision.destination;
    std::string nom_final = nom_final_de(destination);
    // A destination no visible name of its folder, as only a damaged
    // journal gives: the free-name rule, the change said. A name merely
    // too long is mended below, as the folder refuses it.
    const bool seulement_trop_long = destination.starts_with(dossier.chemin() + "/") &&
                                     nom_final.size() > LONGUEUR_NOM_MAXIMALE && !nom_final.starts_with('.') &&
                                     nom_final.find('\0') == std::string::npos;
    if (!destination_dans(dossier, destination) && !seulement_trop_long) {
        const std::string nom_arrive_ici = nom_arrive(depot_, e.nom_en_cours);
        const std::string base =
            base_du_nom_libre(nom_final, accuse ? nom_d_accuse_livre(nom_arrive_ici) : nom_arrive_ici);
        dire_destination_inutilisable(identifiant, dossier);
        nom_final = nom_libre(dossier, base);
        destination = chemin_dans(dossier, nom_final);
        if (auto note = journal_.changer_destination(identifiant, destination, accuse); !note)
            return std::move(note.echec());
    }
    // Another file under the name recorded (one put there by someone else,
    // or given to an upload while a crash kept this one from its place):
    // never touched. This file goes under a free name, recorded first, so
    // that a crash at any point finds it where the journal says. So does
    // a name too long for the folder (recorded by an earlier version).
    for (int essais = 0; essais < ESSAIS_DE_NOM; ++essais) {
        if (renommer_dans(depot_, source, dossier, nom_final)) return {};
        if (errno != EEXIST && errno != ENAMETOOLONG) break;
        nom_final = nom_libre(dossier, nom_final);
        destination = chemin_dans(dossier, nom_final);
        if (auto note = journal_.changer_destination(identifiant, destination, accuse); !note)
            return std::move(note.echec());
    }
    return echec_de_rangement(dossier, nom_final);
}
