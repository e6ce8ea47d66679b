/*
 * Takes one claimed interchange from its bytes to an outcome. The source is copied, hashed and
 * searched for its signature elements in a single pass, the signature is judged, and content
 * outside the signed group is counted on the finished copy. The resulting Analyse is then turned
 * into a record: accepted, duplicate, refused or error, with the message that explains it and,
 * once the refusal checks are passed, the keys that detect duplicates. A returned failure means
 * that the machine, a file or the journal let the program down, while a faulty or untrusted
 * interchange is an ordinary result written in the record. Other functions compare files already
 * written with the size and digests a decision holds, and write the one-line announcements.
 */
#include "recevoir_interchanges/decision.hpp"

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
#include "lecture_interchange/empreinte.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "verification/extraction.hpp"
#include "commun/hexa.hpp"
#include "recevoir_interchanges/messages.hpp"
#include "commun/openssl.hpp"
#include "commun/sortie_erreur.hpp"
#include "verification/verification.hpp"

#include "recevoir_interchanges/en_cours.hpp"

bool faute_de_place(int cause)
{
    return cause == ENOSPC || cause == EDQUOT;
}

// An empty string means the digest failed, which cannot be confused with a real one, always 64 hex
// characters. cles_de_doublon() relies on this.
std::string sha256_hexa(std::string_view texte)
{
    const auto empreinte = empreinte_sha256(texte);
    return empreinte ? texte_hexa(*empreinte) : std::string();
}

// Meant for a mode already known not to be a regular file's, since whatever matches no test, a
// regular file included, comes out as a device. The link case can only be met with a mode taken
// without following links.
const char* nature(mode_t mode)
{
    if (S_ISLNK(mode)) return MSG_NATURE_LIEN;
    if (S_ISFIFO(mode)) return MSG_NATURE_TUBE;
    if (S_ISDIR(mode)) return MSG_NATURE_REPERTOIRE;
    if (S_ISSOCK(mode)) return MSG_NATURE_SOCKET;
    return MSG_NATURE_PERIPHERIQUE;
}

// Finalising ends the context's use: it takes no more bytes unless initialised again. Empty on
// failure, so callers test for that before storing the result.
std::string empreinte_finie(EVP_MD_CTX* empreinte)
{
    unsigned char resultat[EVP_MAX_MD_SIZE];
    unsigned int taille = 0;
    if (EVP_DigestFinal_ex(empreinte, resultat, &taille) != 1) return {};
    return texte_hexa({resultat, taille});
}

// Size and digest come from the same read, so they describe the same bytes.
Resultat<Octets> octets_en_cours(const Depot& depot, const std::string& nom)
{
    const std::string chemin = chemin_dans(depot.en_cours, nom);
    // Opened relative to the folder's descriptor, so renaming the folder's path changes nothing;
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link.
    Descripteur fichier(::openat(depot.en_cours.descripteur(), nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fichier.valide()) return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE);
    const PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    if (!empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);
    Octets octets;
    {
        // The digest follows the reader, so both live in this block and terminer() is checked
        // before empreinte_finie() closes the context: a digest with a failed update is reported,
        // not returned.
        LecteurFichier lecteur(std::move(fichier));
        SuiviEmpreinte suivi = lecteur.suivre_empreinte(empreinte.get());
        if (!lecteur.lire_jusqu_a_la_fin()) return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE);
        if (!suivi.terminer()) return echec_openssl(MSG_MAJ_EMPREINTE);
        octets.taille = lecteur.position();
    }
    octets.sha256 = empreinte_finie(empreinte.get());
    if (octets.sha256.empty()) return echec_openssl(MSG_FIN_EMPREINTE);
    return octets;
}

// False means the copy was read and differs; a copy that cannot be read is a failure, so callers
// must not take one for the other.
Resultat<bool> copie_conforme(const Depot& depot, const std::string& nom_copie, const Decision& decision)
{
    auto octets = octets_en_cours(depot, nom_copie);
    if (!octets) return std::move(octets.echec());
    return octets->taille == decision.taille && octets->sha256 == decision.sha256;
}

// Only the digest is compared here, the decision's size being that of the interchange and not of
// its receipt.
Resultat<bool> accuse_conforme(const Depot& depot, const std::string& nom_accuse, const Decision& decision)
{
    auto octets = octets_en_cours(depot, nom_accuse);
    if (!octets) return std::move(octets.echec());
    return octets->sha256 == decision.accuse_sha256;
}

// When no judgement can be made, only the messages are filled and the verdict stays as Analyse was
// created. An ok verdict leaves the messages empty, and a ko or a refusal puts its explanation
// there in UTF-8.
void juger(Analyse& analyse, const ReglesDeReception& regles)
{
    auto jugement = juger_signature(analyse.elements, regles.confiance);
    if (!jugement) {
        analyse.messages = jugement.echec().texte_utf8();
        return;
    }
    analyse.verdict = jugement->verdict;
    analyse.date_signee = jugement->date_signee;
    analyse.cle_retenue = jugement->cle_retenue;
    analyse.empreinte_lue = jugement->empreinte_lue;
    if (analyse.verdict == Verdict::ko) analyse.messages = latin1_vers_utf8(texte_rapport_ko(*jugement));
    if (analyse.verdict == Verdict::refus) analyse.messages = jugement->refus->texte_utf8();
}

// Call only when lue.arret is set, as it is dereferenced unchecked.
Echec panne_de_copie(const Depot& depot, const std::string& nom_en_cours, const std::string& nom_copie,
                     const CopieExtraite& lue)
{
    // Puts back the cause saved when the copy stopped, since later calls may have overwritten
    // errno before the file failure is built.
    errno = lue.cause;
    switch (*lue.arret) {
    case ArretDeCopie::lecture:
        return reclamation_illisible(depot, nom_en_cours);
    case ArretDeCopie::ecriture:
        return echec_fichier(MSG_COPIE_DEBUT, chemin_dans(depot.en_cours, nom_copie), MSG_FIN_LIGNE);
    case ArretDeCopie::empreinte:
        break;
    }
    return echec_openssl(MSG_MAJ_EMPREINTE);
}

// One pass does the copy, the digest and the extraction, so the bytes judged are the bytes kept,
// even if someone changes the source meanwhile. An interchange whose elements cannot be extracted
// still gives an Analyse, with the reason in its messages.
Resultat<Analyse> copier_et_analyser(const Depot& depot, const ReglesDeReception& regles, Descripteur source,
                                     const std::string& nom_en_cours, const std::string& nom_copie)
{
    Analyse analyse;
    SortieAtomique copie;
    if (auto ouverte = copie.ouvrir_dans(depot.en_cours, nom_copie, false); !ouverte) return std::move(ouverte.echec());
    const std::string chemin_copie = chemin_dans(depot.en_cours, nom_copie);
    const PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    if (!empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);
    CopieExtraite lue = lire_copier_et_extraire(std::move(source), chemin_copie.c_str(), copie.descripteur(),
                                                empreinte.get(), analyse.elements, regles.taille_max);
    if (lue.arret) return panne_de_copie(depot, nom_en_cours, nom_copie, lue);
    analyse.octets.taille = lue.taille;
    // Leaves before terminer() and without a digest: an Analyse marked trop_grand has a size but
    // no sha256 and no verdict from juger().
    if (lue.limite_depassee) {
        analyse.trop_grand = true;
        return analyse;
    }
    analyse.octets.sha256 = empreinte_finie(empreinte.get());
    if (analyse.octets.sha256.empty()) return echec_openssl(MSG_FIN_EMPREINTE);
    // The copy must be finished before it is opened again by name below. No durability is asked
    // for at this point.
    if (!copie.terminer(Durabilite::aucune)) return echec_fichier(MSG_COPIE_DEBUT, chemin_copie, MSG_FIN_LIGNE);
    if (!lue.extraits) {
        analyse.messages = lue.extraits.echec().texte_utf8();
    } else {
        juger(analyse, regles);
        // The source descriptor was given away to the first pass, so the count reads the copy,
        // starting from where extraction found the group's end.
        Descripteur relue(::openat(depot.en_cours.descripteur(), nom_copie.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!compter_contenu_non_couvert(std::move(relue), analyse.elements.fin_du_groupe, analyse.non_couvert))
            return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin_copie, MSG_FIN_LIGNE);
    }
    return analyse;
}

void noter_elements(const Analyse& analyse, Enregistrement& enregistrement)
{
    const EnTetes& en_tetes = analyse.elements.en_tetes;
    // Without a UNB the sender, recipient and reference are left unset, and cles_de_doublon() then
    // makes no reference key.
    if (en_tetes.interchange) {
        enregistrement.emetteur = en_tetes.interchange->emetteur.identification;
        enregistrement.destinataire = en_tetes.interchange->destinataire.identification;
        enregistrement.reference = en_tetes.reference;
    }
    // The date the signature holds: the AUTACK's own is not verified.
    enregistrement.date_signature = analyse.date_signee;
    // Noted whatever the verdict: choisir_issue() refuses on segments, and annoncer() shows the
    // three counts.
    enregistrement.groupes = analyse.non_couvert.groupes;
    enregistrement.messages = analyse.non_couvert.messages;
    enregistrement.segments = analyse.non_couvert.segments;
}

// The order is a contract: group, signature, then the reference if there is one, because
// choisir_issue() tells content keys from the reference by their index. The prefixes keep the
// kinds apart, and the \x1F between fields keeps sender 12 with reference 345 distinct from sender
// 123 with reference 45.
std::optional<std::vector<std::string>> cles_de_doublon(const Enregistrement& e, const ElementsSignature& elements)
{
    std::string signature = elements.signature_hexa.data();
    // Upper case makes "ab" and "AB", the same signature value, give the same key. The lambda
    // takes unsigned char because toupper() is undefined for negative values.
    std::transform(signature.begin(), signature.end(), signature.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string groupe = "groupe\x1F";
    groupe += texte_hexa(elements.empreinte_groupe);
    std::vector<std::string> cles{sha256_hexa(groupe), sha256_hexa("signature\x1F" + signature)};
    if (!e.emetteur.empty() && !e.reference.empty())
        cles.push_back(sha256_hexa("reference\x1F" + e.emetteur + "\x1F" + e.reference));
    // One failed digest voids the whole list: an empty key kept in it would be shared by unrelated
    // interchanges.
    if (std::any_of(cles.begin(), cles.end(), [](const std::string& cle) { return cle.empty(); })) return std::nullopt;
    return cles;
}

// A date that cannot be read counts as out of time. Only the future is bounded: a date exactly
// ECART_DE_FUSEAU_MAXIMAL ahead passes, one second more does not, and a past date gives a negative
// difference and passes.
bool date_signee_hors_du_temps(const std::string& date)
{
    const auto instant = instant_signe(date);
    return !instant || *instant - std::time(nullptr) > ECART_DE_FUSEAU_MAXIMAL;
}

// Tells a claim taken up again, whose keys the journal already holds under its own identifier,
// from a real repeat.
bool cle_de_la_reclamation(const Journal& journal, const std::string& cle, const std::string& identifiant)
{
    return journal.accepte_par(cle) == identifiant;
}

// The checks run in order and the first that fails settles the outcome: verdict, account, signed
// date, key's first day, uncovered content, duplicates. A refusal returns success with the record
// filled in. propres_cles is only ever set to true here, so the caller must initialise it.
Resultat<> choisir_issue(const Analyse& analyse, const ReglesDeReception& regles, const Journal& journal,
                         const Depot& depot, const std::vector<std::string>& excusees, Enregistrement& enregistrement,
                         bool& propres_cles)
{
    noter_elements(analyse, enregistrement);
    if (analyse.verdict == Verdict::ok || analyse.verdict == Verdict::ko) {
        enregistrement.partenaire = analyse.cle_retenue.partenaire;
        enregistrement.empreinte_cle = analyse.cle_retenue.empreinte;
        if (!analyse.cle_retenue.partenaire.empty())
            enregistrement.fenetre_cle = texte_fenetre(analyse.cle_retenue.du, analyse.cle_retenue.au);
    } else if (analyse.verdict == Verdict::refus) {
        // The key refused, as a field a script can read.
        enregistrement.empreinte_cle = analyse.empreinte_lue;
    }
    switch (analyse.verdict) {
    case Verdict::erreur:
        enregistrement.decision.issue = Issue::erreur;
        enregistrement.message = analyse.messages;
        return {};
    case Verdict::refus:
        // A key that is not trusted for the group is the partner's
        // refusal, not an accident of the file.
    case Verdict::ko:
        enregistrement.decision.issue = Issue::refuse;
        enregistrement.verdict = analyse.verdict;
        enregistrement.message = analyse.messages;
        enregistrement.erreur_de_securite = static_cast<int>(
            analyse.verdict == Verdict::ko ? ErreurDeSecurite::signature_ko : ErreurDeSecurite::cle_refusee);
        return {};
    case Verdict::ok:
        enregistrement.verdict = Verdict::ok;
        break;
    }
    // Under --entrees, a signature speaks only through the lane of an
    // account its key's line names: whoever else brings it is not its
    // sender.
    if (depot.avec_voies()) {
        // This refusal keeps the ok verdict and is marked by compte_refuse, with no
        // erreur_de_securite set.
        if (auto admis = verifier_compte(analyse.cle_retenue, enregistrement.compte); !admis) {
            enregistrement.decision.issue = Issue::refuse;
            enregistrement.message = admis.echec().texte_utf8();
            enregistrement.compte_refuse = true;
            return {};
        }
    }
    if (date_signee_hors_du_temps(analyse.date_signee)) {
        enregistrement.decision.issue = Issue::refuse;
        enregistrement.message = latin1_vers_utf8(MSG_DATE_HORS_DU_TEMPS.c_str()) + analyse.date_signee;
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::date_hors_du_temps);
        return {};
    }
    // Just as far out of time: signed before its key's first day.
    if (signee_avant_sa_cle(analyse.date_signee, analyse.cle_retenue)) {
        enregistrement.decision.issue = Issue::refuse;
        // premier_jour is dereferenced on the strength of the test above, which must therefore
        // stay false when the key has no first day.
        enregistrement.message = latin1_vers_utf8(MSG_DATE_AVANT_LA_CLE_DEBUT.c_str()) +
                                 texte_jour(*analyse.cle_retenue.premier_jour) + MSG_DATE_AVANT_LA_CLE_FIN +
                                 analyse.date_signee;
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::date_hors_du_temps);
        return {};
    }
    if (enregistrement.segments > 0 && !regles.accepter_non_couvert) {
        enregistrement.decision.issue = Issue::refuse;
        enregistrement.message = latin1_vers_utf8(MSG_NON_COUVERT);
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::contenu_non_couvert);
        return {};
    }
    auto cles = cles_de_doublon(enregistrement, analyse.elements);
    if (!cles) return echec_openssl(MSG_MAJ_EMPREINTE);
    // Moved into the record before the loop because doublon_par will point into this vector, which
    // must not change until premier_accepte() has used it.
    enregistrement.decision.cles = std::move(*cles);
    bool reference_vue = false;
    const std::string* doublon_par = nullptr; // the first key of content accepted before
    for (std::size_t i = 0; i < enregistrement.decision.cles.size(); ++i) {
        const std::string& cle = enregistrement.decision.cles[i];
        // An excused key is skipped before the journal is asked, so it causes neither a duplicate
        // nor the repeated-reference message.
        if (std::find(excusees.begin(), excusees.end(), cle) != excusees.end()) continue;
        auto deja = journal.deja_accepte(cle);
        if (!deja) return std::move(deja.echec());
        if (!*deja) continue;
        // Without this, an interchange resumed after its acceptance was journalled would be
        // declared a duplicate of itself.
        if (cle_de_la_reclamation(journal, cle, enregistrement.identifiant)) {
            propres_cles = true;
            continue;
        }
        // A reference seen before is not enough for a duplicate. If only the reference is known,
        // the interchange is accepted with a message; if the signature is known too, it is a
        // duplicate.
        if (i >= CLES_DE_CONTENU) {
            reference_vue = true;
        } else if (doublon_par == nullptr) {
            doublon_par = &cle;
        }
    }
    const bool doublon = doublon_par != nullptr;
    enregistrement.decision.issue = doublon ? Issue::doublon : Issue::accepte;
    if (doublon) {
        // The earlier acceptance is looked up by the first content key found, so by the group's
        // when both group and signature are known.
        enregistrement.doublon_de = journal.premier_accepte(*doublon_par);
        enregistrement.message = latin1_vers_utf8(MSG_DOUBLON.c_str());
    } else if (reference_vue) {
        enregistrement.message = latin1_vers_utf8(MSG_REFERENCE_DEJA_VUE.c_str());
    }
    return {};
}

void trop_grand(Enregistrement& enregistrement, unsigned long long taille, const ReglesDeReception& regles,
                bool a_grandi)
{
    enregistrement.decision.issue = Issue::erreur;
    enregistrement.decision.taille = taille;
    enregistrement.message = latin1_vers_utf8(a_grandi ? MSG_A_GRANDI_DEBUT.c_str() : MSG_TROP_GRAND_DEBUT.c_str()) +
                             std::to_string(taille) + latin1_vers_utf8(MSG_TROP_GRAND_MILIEU.c_str()) +
                             std::to_string(regles.taille_max) + MSG_TROP_GRAND_FIN;
    // The record always says why there is no receipt: either the outcome is an error, or receipts
    // were not asked for, which a null accusation means.
    enregistrement.sans_accuse = latin1_vers_utf8(regles.accusation != nullptr ? MSG_SANS_ACCUSE_ERREUR.c_str()
                                                                               : MSG_SANS_ACCUSE_NON_DEMANDES.c_str());
}

void dire_enregistrement_introuvable(Journal& journal, const Enregistrement& e)
{
    std::string texte = dire_d_un_seul_appel([&] {
        ecrire_message(MSG_ENREGISTREMENT_INTROUVABLE_DEBUT);
        ecrire_texte_echappe(e.identifiant);
        std::fputs(" (", flux_des_messages());
        ecrire_texte_echappe(e.nom);
        ecrire_message(MSG_ENREGISTREMENT_INTROUVABLE_FIN);
    });
    while (!texte.empty() && texte.back() == '\n') texte.pop_back();
    // The journal gets the text just shown, without its final newlines. If noting it fails, that
    // is only written out, since this function has no result to return.
    if (auto note = journal.noter("enregistrement_introuvable", texte); !note) note.echec().ecrire();
}

// The line reads name, outcome, optional reason, destination. Names and reasons are escaped
// because they can carry characters from outside that would break the line.
void annoncer(const Enregistrement& e)
{
    dire_d_un_seul_appel([&] {
        ecrire_texte_echappe(e.nom);
        ecrire_message(decrire(e.decision.issue).annonce);
        // The verdict for a KO, else the first line of the message; the
        // journal's own texts are UTF-8, written here as every message is.
        std::string raison = e.verdict == Verdict::ko
                                 ? std::string(texte_du_verdict(e.verdict))
                                 : texte_utf8_des_messages(e.message.substr(0, e.message.find('\n')));
        // The counts follow any refusal with uncovered segments, even one decided for another
        // reason, such as a ko signature.
        if (e.decision.issue == Issue::refuse && e.segments > 0) {
            raison += " (" + std::to_string(e.groupes) + " groupe(s), " + std::to_string(e.messages) + " message(s), " +
                      std::to_string(e.segments) + " segment(s))";
        }
        if (!raison.empty()) {
            std::fputs(", ", flux_des_messages());
            ecrire_texte_echappe(raison);
        }
        std::fputs(" -> ", flux_des_messages());
        ecrire_texte_echappe(e.decision.destination);
        std::fputs("\n", flux_des_messages());
    });
}
