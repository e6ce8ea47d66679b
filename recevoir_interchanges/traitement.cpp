// A claim's states and their transitions, in the order of doc/reprise.md:
// the state read from en_cours/ and the journal, then that row's function.
// The group's own transitions (the record, the renames, the removal) are
// in groupe.cpp.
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

// Whether the recorded destination holds a file of the size decided on:
// what a copy gone from en_cours/ was renamed to.
bool remise_a_sa_destination(const Dossier& dossier, const Decision& decision)
{
    if (!destination_dans(dossier, decision.destination)) return false;
    const std::string nom = nom_final_de(decision.destination);
    struct stat etat {};
    if (::fstatat(dossier.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(etat.st_mode) && static_cast<unsigned long long>(etat.st_size) == decision.taille;
}

} // namespace

Constat Lot::lire_l_etat(const std::string& nom_en_cours) const
{
    const std::string identifiant = identifiant_de_reclamation(nom_en_cours);
    Constat constat{Etat::pris, journal_.decision(identifiant)};
    if (!constat.decision) return constat;
    const Decision& decision = *constat.decision;
    // Nothing was read: the claim itself is what goes, unless it went.
    if (decision.sha256.empty()) {
        constat.etat = existe(depot_.en_cours, nom_en_cours) ? Etat::enregistre : Etat::fini;
        return constat;
    }
    const bool copie = existe(depot_.en_cours, nom_de_copie(identifiant));
    const bool accuse = existe(depot_.en_cours, nom_d_accuse(identifiant));
    constat.accuse = accuse && !decision.accuse_sha256.empty();
    constat.accuse_non_decrit = accuse && decision.accuse_sha256.empty();
    constat.etat = copie ? Etat::enregistre : accuse ? Etat::remis : Etat::accuse_remis;
    return constat;
}

Resultat<> Lot::traiter(const ReglesDeReception& regles, const std::string& nom_en_cours)
{
    rendue_ = {};
    const Constat constat = lire_l_etat(nom_en_cours);
    switch (constat.etat) {
    case Etat::pris:
        return decider(regles, nom_en_cours, {}, false);
    case Etat::enregistre:
        return reprendre_enregistre(regles, nom_en_cours, constat);
    case Etat::remis:
    case Etat::accuse_remis:
        return reprendre_remis(nom_en_cours, constat);
    case Etat::fini:
        return finir(nom_en_cours);
    case Etat::copie:    // a group's record not yet written reads as 2
    case Etat::nomme:    // no claim: never given to traiter()
    case Etat::orphelin: // Lot::livrer_copie_orpheline
    case Etat::inconnu:
        break;
    }
    return decider(regles, nom_en_cours, {}, false);
}

Resultat<> Lot::decider(const ReglesDeReception& regles, const std::string& nom_en_cours,
                        const std::vector<std::string>& excusees, bool refaite)
{
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    const std::string nom_copie = nom_de_copie(reclamation.identifiant);
    Enregistrement enregistrement;
    enregistrement.identifiant = reclamation.identifiant;
    enregistrement.nom = nom_arrive(depot_, nom_en_cours);
    enregistrement.compte = compte_de_l_identifiant(reclamation.identifiant);
    enregistrement.decision_refaite = refaite;
    // A copy, an acknowledgement, without a record: a crash came before
    // the decision. One that cannot be removed stops this claim's
    // handling, its cause said: never decided beside an old copy.
    for (const std::string& ancien : {nom_copie, nom_d_accuse(reclamation.identifiant)}) {
        if (::unlinkat(depot_.en_cours.descripteur(), ancien.c_str(), 0) != 0 && errno != ENOENT)
            return echec_fichier(MSG_EFFACEMENT_DEBUT, chemin_dans(depot_.en_cours, ancien), MSG_FIN_LIGNE);
    }

    struct stat etat {};
    if (::fstatat(depot_.en_cours.descripteur(), nom_en_cours.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0)
        return reclamation_illisible(depot_, nom_en_cours);
    Descripteur source;
    if (S_ISREG(etat.st_mode)) {
        // Non-blocking: a lease that a local owner holds on it makes the
        // open fail at once instead of waiting for the lease to break.
        source = Descripteur(::openat(depot_.en_cours.descripteur(), nom_en_cours.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!source.valide() || ::fstat(source.get(), &etat) != 0) return reclamation_illisible(depot_, nom_en_cours);
    }
    // Too large to be copied: placed as it is, like a file that is no
    // regular one, never read.
    const auto taille = static_cast<unsigned long long>(etat.st_size);
    const bool copiee = S_ISREG(etat.st_mode) && taille <= regles.taille_max;
    if (copiee) {
        auto analyse = copier_et_analyser(depot_, regles, std::move(source), nom_en_cours, nom_copie);
        if (!analyse) return faute_de_copie(nom_en_cours, refaite, std::move(analyse.echec()));
        if (analyse->trop_grand) {
            // Grown past the limit since it was claimed (its sender kept it
            // open, or linked): placed as it is, as a file too large from
            // the start would be. What was copied of it was never named:
            // its output went with copier_et_analyser().
            trop_grand(enregistrement, analyse->octets.taille, regles, true);
        } else {
            enregistrement.decision.taille = analyse->octets.taille;
            enregistrement.decision.sha256 = analyse->octets.sha256;
            bool propres_cles = false;
            if (auto choisie =
                    choisir_issue(*analyse, regles, journal_, depot_, excusees, enregistrement, propres_cles);
                !choisie)
                return choisie;
            if (propres_cles) dire_enregistrement_introuvable(journal_, enregistrement);
            if (auto accuse = accuser_reception(regles, analyse->elements, enregistrement); !accuse)
                return faute_de_copie(nom_en_cours, refaite, std::move(accuse.echec()));
            if (refaite) {
                std::string message = latin1_vers_utf8(MSG_DECISION_REFAITE.c_str());
                if (!enregistrement.message.empty()) message += '\n';
                enregistrement.message = message + enregistrement.message;
            }
        }
    } else if (S_ISREG(etat.st_mode)) {
        trop_grand(enregistrement, taille, regles);
    } else {
        enregistrement.decision.issue = Issue::erreur;
        enregistrement.message = latin1_vers_utf8(nature(etat.st_mode));
        enregistrement.sans_accuse = latin1_vers_utf8(
            regles.accusation != nullptr ? MSG_SANS_ACCUSE_ERREUR.c_str() : MSG_SANS_ACCUSE_NON_DEMANDES.c_str());
    }
    const Dossier& dossier = depot_.dossier_de(enregistrement.decision.issue);
    enregistrement.decision.destination = chemin_dans(dossier, nom_libre(dossier, enregistrement.nom));
    const bool accuse = !enregistrement.decision.accuse_sha256.empty();
    mettre_en_attente({nom_en_cours, std::move(enregistrement), true, true, accuse});
    return {};
}

Resultat<> Lot::accuser_reception(const ReglesDeReception& regles, const ElementsSignature& elements,
                                  Enregistrement& enregistrement)
{
    if (regles.accusation == nullptr) {
        enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_NON_DEMANDES.c_str());
        return {};
    }
    if (enregistrement.decision.issue == Issue::erreur) {
        enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_ERREUR.c_str());
        return {};
    }
    // Only a sender that the partner file names (or, without one, that the
    // key fixed at the build vouched for) is answered: nothing in the file
    // alone decides where an answer goes.
    const Partenaires* partenaires = regles.confiance.partenaires;
    const bool connu =
        partenaires != nullptr ? partenaires->emetteur_connu(elements.en_tetes) : enregistrement.verdict == Verdict::ok;
    if (!connu) {
        enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_INCONNU.c_str());
        return {};
    }
    // A lane is answered only for a sender it may speak for: never with
    // an answer meant for another partner.
    if (enregistrement.compte_refuse ||
        (depot_.avec_voies() &&
         (partenaires == nullptr || !partenaires->emetteur_connu(elements.en_tetes, enregistrement.compte)))) {
        enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_COMPTE.c_str());
        return {};
    }
    const Dossier* accuses = accuses_de(enregistrement.identifiant);
    if (accuses == nullptr) return accuses_hors_service(depot_, nom_d_accuse(enregistrement.identifiant));
    const auto empreintes = empreintes_signees(elements);
    if (!empreintes) return echec_openssl(MSG_MAJ_EMPREINTE);
    auto date = lire_date_heure_locale();
    if (!date) return std::move(date.echec());
    const Accuse accuse = accuse_de(elements, *empreintes, enregistrement.erreur_de_securite,
                                    std::string(date->data(), TAILLE_DATE_HEURE));
    auto texte = signer_accuse(accuse, syntaxe_de(elements.unb), regles.accusation->cle, regles.accusation->cle_hexa);
    if (!texte) return std::move(texte.echec());
    // Written whole and named, unsynced: the group's first syncfs puts it
    // on the disk before its record is written.
    const std::string nom = nom_d_accuse(enregistrement.identifiant);
    SortieAtomique fichier;
    if (auto ouvert = fichier.ouvrir_dans(depot_.en_cours, nom, false); !ouvert) return std::move(ouvert.echec());
    // A lane's account reads its acknowledgements through the group of its
    // accuses/, which the file takes here (en_cours/ gives it its own).
    const Voie* voie = depot_.voie(enregistrement.compte);
    if (voie != nullptr && ::fchown(fichier.descripteur(), static_cast<uid_t>(-1), voie->groupe_accuses) != 0)
        return std::move(echec_fichier(MSG_ACCUSE_GROUPE_DEBUT, voie->accuses.chemin(), MSG_ACCUSE_GROUPE_FIN)
                             .portee(Portee::entree));
    if (!ecrire_tout(fichier.descripteur(), texte->data(), texte->size()) || !fichier.terminer(Durabilite::aucune))
        return echec_fichier(MSG_ACCUSE_ECRITURE_DEBUT, chemin_dans(depot_.en_cours, nom), MSG_FIN_LIGNE);
    enregistrement.decision.accuse_sha256 = sha256_hexa(*texte);
    if (enregistrement.decision.accuse_sha256.empty()) return echec_openssl(MSG_FIN_EMPREINTE);
    enregistrement.decision.accuse_destination =
        chemin_dans(*accuses, nom_libre(*accuses, nom_d_accuse_livre(enregistrement.nom)));
    return {};
}

Echec Lot::faute_de_copie(const std::string& nom_en_cours, bool refaite, Echec echec)
{
    if (!faute_de_place(echec.cause_systeme())) return echec;
    echec.portee(Portee::entree);
    // Its copy and acknowledgement are dropped with it: nothing of it is
    // in the group yet. A claim whose record is being redone stays, as
    // recorded, for a later pass.
    if (refaite) return echec;
    if (auto nom = rendre_a_l_arrivee(depot_, nom_en_cours)) rendue_ = {nom_en_cours, std::move(*nom)};
    return echec;
}

// 4. Recorded, not delivered: the copy goes as recorded once its bytes
// are checked against the record, else the decision is taken anew (the
// claim's own keys excused), and the record says so.
Resultat<> Lot::reprendre_enregistre(const ReglesDeReception& regles, const std::string& nom_en_cours,
                                     const Constat& constat)
{
    const Decision& decision = *constat.decision;
    if (decision.sha256.empty()) {
        mettre_en_attente(reprise(nom_en_cours, decision, true));
        return {};
    }
    const std::string identifiant = identifiant_de_reclamation(nom_en_cours);
    auto bonne = copie_conforme(depot_, nom_de_copie(identifiant), decision);
    if (!bonne) return std::move(bonne.echec());
    if (!*bonne) return decider(regles, nom_en_cours, decision.cles, true);
    if (constat.accuse) {
        // Never sent what was not signed for this record: decided anew.
        auto bon = accuse_verifie(identifiant, decision);
        if (!bon) return std::move(bon.echec());
        if (!*bon) return decider(regles, nom_en_cours, decision.cles, true);
    }
    mettre_en_attente(reprise(nom_en_cours, decision, true, constat.accuse, constat.accuse_non_decrit));
    return {};
}

// 5 and 6. The copy delivered (looked for at its destination, and said when
// not found there: the translator may have taken it since; a file is never
// delivered twice): what is left is its acknowledgement, then the claim,
// removed once the group's sync has put the names given on the disk, as
// for a file this run delivers. Removed at once, a power loss could leave
// the copy back in en_cours/ without its claim.
Resultat<> Lot::reprendre_remis(const std::string& nom_en_cours, const Constat& constat)
{
    const Decision& decision = *constat.decision;
    const std::string identifiant = identifiant_de_reclamation(nom_en_cours);
    if (!remise_a_sa_destination(depot_.dossier_de(decision.issue), decision))
        ecrire_message_fichier(MSG_COPIE_DISPARUE_DEBUT,
                               chemin_dans(depot_.en_cours, nom_de_copie(identifiant)).c_str(), MSG_COPIE_DISPARUE_FIN);
    // An acknowledgement that the record does not describe (its field
    // damaged): never sent unchecked, never left in silence.
    if (constat.accuse_non_decrit) return accuse_non_decrit_par(nom_d_accuse(identifiant));
    if (constat.accuse) {
        auto bon = accuse_verifie(identifiant, decision);
        if (!bon) return std::move(bon.echec());
        // Once the copy is delivered, an acknowledgement that is no longer
        // the one recorded is left, and said.
        if (!*bon)
            return std::move(Echec(MSG_ACCUSE_NON_CONFORME_DEBUT,
                                   chemin_dans(depot_.en_cours, nom_d_accuse(identifiant)), MSG_ACCUSE_NON_CONFORME_FIN)
                                 .portee(Portee::entree));
    }
    mettre_en_attente(reprise(nom_en_cours, decision, false, constat.accuse));
    return {};
}

Lot::EnAttente Lot::reprise(const std::string& nom_en_cours, const Decision& decision, bool livrer_fichier,
                            bool livrer_accuse, bool accuse_non_decrit)
{
    EnAttente en_attente{nom_en_cours, {}, false, livrer_fichier, livrer_accuse, accuse_non_decrit};
    en_attente.enregistrement.decision = decision;
    en_attente.enregistrement.identifiant = identifiant_de_reclamation(nom_en_cours);
    return en_attente;
}

Resultat<bool> Lot::accuse_verifie(const std::string& identifiant, const Decision& decision) const
{
    const std::string nom_accuse = nom_d_accuse(identifiant);
    if (accuses_de(identifiant) == nullptr) return accuses_hors_service(depot_, nom_accuse);
    return accuse_conforme(depot_, nom_accuse, decision);
}

Echec Lot::accuse_non_decrit_par(const std::string& nom_accuse) const
{
    return std::move(
        Echec(MSG_ACCUSE_NON_DECRIT_DEBUT, chemin_dans(depot_.en_cours, nom_accuse), MSG_ACCUSE_NON_DECRIT_FIN)
            .portee(Portee::entree));
}

// 7. Nothing of it left to deliver, nor any copy that could come back:
// only the name kept beside it goes.
Resultat<> Lot::finir(const std::string& nom_en_cours)
{
    if (!oublier_reclamation(depot_, nom_en_cours)) return echec_de_rangement(depot_.en_cours, nom_en_cours);
    finis_.emplace_back(nom_en_cours, Resultat<>());
    return {};
}

bool Lot::livrer_copie_orpheline(const std::string& identifiant)
{
    const auto decision = journal_.decision(identifiant);
    if (!decision || decision->sha256.empty()) return false;
    const bool copie = existe(depot_.en_cours, nom_de_copie(identifiant));
    const bool accuse = !decision->accuse_sha256.empty() && existe(depot_.en_cours, nom_d_accuse(identifiant));
    const auto conforme = [](const Resultat<bool>& lu) { return lu && *lu; };
    if (copie && !conforme(copie_conforme(depot_, nom_de_copie(identifiant), *decision))) return false;
    if (accuse && (accuses_de(identifiant) == nullptr ||
                   !conforme(accuse_conforme(depot_, nom_d_accuse(identifiant), *decision))))
        return false;
    // Handled as its claim would be: under the identifier alone, which
    // names no file (its removal finds nothing).
    mettre_en_attente(reprise(identifiant, *decision, copie, accuse));
    return true;
}
