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

namespace {

constexpr std::string_view SUFFIXE_COPIE = ".copie";
// The acknowledgement of receipt written beside the copy.
constexpr std::string_view SUFFIXE_ACCUSE = ".accuse";
// After the name received, the acknowledgement's name in accuses/.
constexpr std::string_view SUFFIXE_NOM_D_ACCUSE = ".accuse.edi";
// Beside a claim whose arrival name is too long to go into its own name:
// that name.
constexpr std::string_view SUFFIXE_NOM = ".nom";
constexpr std::size_t LONGUEUR_NOM_MAXIMALE = NAME_MAX;

struct Reclamation {
    std::string identifiant; // the identifier
    std::string nom;         // the name it arrived under
};

Reclamation lire_reclamation(const std::string& nom_en_cours)
{
    const std::size_t souligne = nom_en_cours.find('_');
    if (souligne == std::string::npos) return {nom_en_cours, nom_en_cours};
    return {nom_en_cours.substr(0, souligne), nom_en_cours.substr(souligne + 1)};
}

// A file kept beside a claim (its copy, its long name): the identifier
// alone, which has no '_', then the suffix.
bool est_annexe(std::string_view nom, std::string_view suffixe)
{
    return !nom.starts_with('.') && nom.find('_') == std::string_view::npos && nom.ends_with(suffixe);
}

// For a file kept beside a claim with that suffix, the claim's identifier.
std::optional<std::string> identifiant_d_annexe(std::string_view nom, std::string_view suffixe)
{
    if (!est_annexe(nom, suffixe)) return std::nullopt;
    return std::string(nom.substr(0, nom.size() - suffixe.size()));
}

// Whether a name in en_cours/ is a claim, rather than a claim's copy, a
// name kept beside one, or a hidden name being written.
bool est_reclamation(std::string_view nom)
{
    return !nom.starts_with('.') && !est_annexe(nom, SUFFIXE_COPIE) && !est_annexe(nom, SUFFIXE_ACCUSE) &&
           !est_annexe(nom, SUFFIXE_NOM);
}

// The identifier of a claim, from its name in en_cours/.
std::string identifiant_de_reclamation(const std::string& nom_en_cours)
{
    return lire_reclamation(nom_en_cours).identifiant;
}

std::string nom_de_copie(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_COPIE);
}

std::string nom_d_accuse(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_ACCUSE);
}

std::string nom_garde(const std::string& identifiant)
{
    return identifiant + std::string(SUFFIXE_NOM);
}

// The name it arrived under: in the claim's own name, or, when that was
// too long, in the file kept beside it.
std::string nom_arrive(const Depot& depot, const std::string& nom_en_cours)
{
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    if (reclamation.nom != reclamation.identifiant) return reclamation.nom;
    const Descripteur garde(::openat(depot.en_cours.descripteur(), nom_garde(reclamation.identifiant).c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char texte[LONGUEUR_NOM_MAXIMALE + 1];
    const ssize_t lus = garde.valide() ? lire(garde.get(), texte, sizeof texte) : -1;
    if (lus <= 0 || static_cast<std::size_t>(lus) > LONGUEUR_NOM_MAXIMALE) return reclamation.nom;
    return std::string(texte, static_cast<std::size_t>(lus));
}

// The claim is done with: its file, and the name kept beside it.
bool oublier_reclamation(const Depot& depot, const std::string& nom_en_cours)
{
    const int dossier = depot.en_cours.descripteur();
    if (::unlinkat(dossier, nom_en_cours.c_str(), 0) != 0 && errno != ENOENT) return false;
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    if (reclamation.nom == reclamation.identifiant) ::unlinkat(dossier, nom_garde(reclamation.identifiant).c_str(), 0);
    return true;
}

// The path of a name in a folder, for the messages.
std::string chemin_dans(const Dossier& dossier, const std::string& nom)
{
    return dossier.chemin() + "/" + nom;
}

// The claimed file cannot be read: its own failure, tried again later.
Echec reclamation_illisible(const Depot& depot, const std::string& nom_en_cours)
{
    return std::move(echec_fichier(MSG_LECTURE_RECU_DEBUT, chemin_dans(depot.en_cours, nom_en_cours), MSG_FIN_LIGNE)
                         .portee(Portee::entree));
}

bool existe(const Dossier& dossier, const std::string& nom)
{
    struct stat etat {};
    return ::fstatat(dossier.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0;
}

// A byte that continues a UTF-8 character.
bool suite_utf8(char octet)
{
    return (static_cast<unsigned char>(octet) & 0xC0) == 0x80;
}

// At most the first n bytes of texte, cut between two characters when the
// name is UTF-8 (a name that is not is cut on any byte).
std::string_view debut_de(std::string_view texte, std::size_t n, bool utf8)
{
    if (texte.size() <= n) return texte;
    while (utf8 && n > 0 && suite_utf8(texte[n])) --n;
    return texte.substr(0, n);
}

// The bytes of the first character.
std::size_t premier_caractere(std::string_view texte, bool utf8)
{
    std::size_t n = texte.empty() ? 0 : 1;
    while (utf8 && n < texte.size() && suite_utf8(texte[n])) ++n;
    return n;
}

// What a name is made of, for the number a free name gets: the head, then
// what is kept whole after it (".accuse" before an acknowledgement's
// ".edi"), then the last extension, which the number goes before.
struct PartiesDuNom {
    std::string_view tete, garde, suite;
};

PartiesDuNom parties_du_nom(std::string_view nom)
{
    // A numbered name is never hidden: leading dots, which no name claimed
    // has but an earlier version could record, are dropped. A dot then
    // first starts no extension: the head is never empty.
    nom.remove_prefix(std::min(nom.size(), nom.find_first_not_of('.')));
    const std::size_t point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return {nom, {}, {}};
    PartiesDuNom parties{nom.substr(0, point), {}, nom.substr(point)};
    const std::string_view accuse = SUFFIXE_NOM_D_ACCUSE.substr(0, SUFFIXE_NOM_D_ACCUSE.rfind('.'));
    if (parties.tete.size() > accuse.size() && parties.tete.ends_with(accuse)) {
        parties.garde = parties.tete.substr(parties.tete.size() - accuse.size());
        parties.tete.remove_suffix(accuse.size());
    }
    return parties;
}

// The name numbered n, within NAME_MAX: the number is never cut, the head
// is shortened at its end down to its first character (the name never
// starts with a dot), then, for an extension too long for even that, the
// extension at its end; never inside a character of a UTF-8 name.
std::string nom_numerote(const PartiesDuNom& parties, unsigned long n, bool utf8)
{
    const std::string numero = "." + std::to_string(n);
    const std::size_t place = LONGUEUR_NOM_MAXIMALE - parties.garde.size() - numero.size();
    const std::size_t tete_minimale = premier_caractere(parties.tete, utf8);
    std::string_view suite = parties.suite;
    std::size_t place_de_la_tete = place > suite.size() ? place - suite.size() : 0;
    if (place_de_la_tete < tete_minimale) {
        place_de_la_tete = tete_minimale;
        suite = debut_de(suite, place - tete_minimale, utf8);
    }
    std::string nom(debut_de(parties.tete, place_de_la_tete, utf8));
    nom += parties.garde;
    nom += numero;
    nom += suite;
    return nom;
}

// The name itself when it is free, else a free one of "nom.1.edi",
// "nom.2.edi"... (the number before the last extension, the name
// shortened to make room for it), found by doubling the number, then
// halving the gap: a few look-ups even among hundreds of thousands of
// names taken (the lowest free number is not sought).
std::string premier_nom_libre(const std::string& nom, const std::function<bool(const std::string&)>& pris)
{
    if (nom.size() <= LONGUEUR_NOM_MAXIMALE && !pris(nom)) return nom;
    const PartiesDuNom parties = parties_du_nom(nom);
    const bool utf8 = est_utf8(nom);
    const auto candidat = [&](unsigned long n) { return nom_numerote(parties, n, utf8); };
    unsigned long pris_a = 0, libre = 1;
    while (pris(candidat(libre))) {
        pris_a = libre;
        libre *= 2;
    }
    // Taken at pris_a (or pris_a is 0), free at libre: narrowed to two
    // neighbours.
    while (libre - pris_a > 1) {
        const unsigned long milieu = pris_a + (libre - pris_a) / 2;
        (pris(candidat(milieu)) ? pris_a : libre) = milieu;
    }
    return candidat(libre);
}

// Empty when the library fails: never a key that all failures share.
std::string sha256_hexa(std::string_view texte)
{
    unsigned char empreinte[EVP_MAX_MD_SIZE];
    unsigned int taille = 0;
    if (EVP_Digest(texte.data(), texte.size(), empreinte, &taille, EVP_sha256(), nullptr) != 1) return {};
    return texte_hexa({empreinte, taille});
}

// What a file that is not a regular one is, for the journal.
const char* nature(mode_t mode)
{
    if (S_ISLNK(mode)) return MSG_NATURE_LIEN;
    if (S_ISFIFO(mode)) return MSG_NATURE_TUBE;
    if (S_ISDIR(mode)) return MSG_NATURE_REPERTOIRE;
    if (S_ISSOCK(mode)) return MSG_NATURE_SOCKET;
    return MSG_NATURE_PERIPHERIQUE;
}

// The bytes a decision is taken on: their size and SHA-256.
struct Octets {
    unsigned long long taille = 0;
    std::string sha256;
};

// The digest finished, in hexadecimal; empty when the library fails.
std::string empreinte_finie(EVP_MD_CTX* empreinte)
{
    unsigned char resultat[EVP_MAX_MD_SIZE];
    unsigned int taille = 0;
    if (EVP_DigestFinal_ex(empreinte, resultat, &taille) != 1) return {};
    return texte_hexa({resultat, taille});
}

// The size and SHA-256 of the file en_cours/<nom>, read to its end by
// the reader, which digests as it reads; fails with the cause of the call
// that failed (its open, a read, the digest).
Resultat<Octets> octets_en_cours(const Depot& depot, const std::string& nom)
{
    const std::string chemin = chemin_dans(depot.en_cours, nom);
    Descripteur fichier(::openat(depot.en_cours.descripteur(), nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fichier.valide()) return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE);
    const PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    if (!empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);
    Octets octets;
    {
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

// Whether the copy en_cours/<nom_copie> holds the bytes the record
// decided on (their size and SHA-256); fails when it cannot be read.
Resultat<bool> copie_conforme(const Depot& depot, const std::string& nom_copie, const Decision& decision)
{
    auto octets = octets_en_cours(depot, nom_copie);
    if (!octets) return std::move(octets.echec());
    return octets->taille == decision.taille && octets->sha256 == decision.sha256;
}

// Whether the acknowledgement en_cours/<nom_accuse> holds the bytes the
// record names (their SHA-256); fails when it cannot be read.
Resultat<bool> accuse_conforme(const Depot& depot, const std::string& nom_accuse, const Decision& decision)
{
    auto octets = octets_en_cours(depot, nom_accuse);
    if (!octets) return std::move(octets.echec());
    return octets->sha256 == decision.accuse_sha256;
}

// The verification of our copy, as controler_signature runs it, what it
// says gathered for the journal: the failure, or the report of a KO.
struct Analyse {
    Octets octets; // of the copy, which is what is decided on
    Verdict verdict = Verdict::erreur;
    ElementsSignature elements;
    ContenuNonCouvert non_couvert;
    std::string date_signee;
    CleRetenue cle_retenue;
    std::string empreinte_lue; // of the accreditation's key, for a refusal's record
    std::string messages;
};

// The verdict, and for the journal what the verifier would say besides: its
// failure, the report of a KO, or the refusal.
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

// Why the reading of a claim into its copy stopped: the claim cannot be
// read (its own failure), or the copy cannot be written, or digested (the
// machine's).
Echec panne_de_copie(const Depot& depot, const std::string& nom_en_cours, const std::string& nom_copie,
                     const CopieExtraite& lue)
{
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

// Copies the claimed file, open as source, into en_cours/<nom_copie>, whole
// and named before anything is decided on it (the group's commit puts it on
// the disk), and verifies it in the same reading: the elements are taken
// from the very bytes written into the copy, and digested with them. Only
// what follows the signed group, a few hundred bytes in an interchange as
// it should be, is read again, from the copy, to count what the signature
// does not cover. Fails on the machine's failures and the claim's own
// read: never a verdict on the file.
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
                                                empreinte.get(), analyse.elements);
    if (lue.arret) return panne_de_copie(depot, nom_en_cours, nom_copie, lue);
    analyse.octets.taille = lue.taille;
    analyse.octets.sha256 = empreinte_finie(empreinte.get());
    if (analyse.octets.sha256.empty()) return echec_openssl(MSG_FIN_EMPREINTE);
    if (!copie.terminer(Durabilite::aucune)) return echec_fichier(MSG_COPIE_DEBUT, chemin_copie, MSG_FIN_LIGNE);
    if (!lue.extraits) {
        analyse.messages = lue.extraits.echec().texte_utf8();
    } else {
        juger(analyse, regles);
        Descripteur relue(::openat(depot.en_cours.descripteur(), nom_copie.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!compter_contenu_non_couvert(std::move(relue), analyse.elements.fin_du_groupe, analyse.non_couvert))
            return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin_copie, MSG_FIN_LIGNE);
    }
    return analyse;
}

void noter_elements(const Analyse& analyse, Enregistrement& enregistrement)
{
    const EnTetes& en_tetes = analyse.elements.en_tetes;
    if (en_tetes.interchange) {
        enregistrement.emetteur = en_tetes.interchange->emetteur.identification;
        enregistrement.destinataire = en_tetes.interchange->destinataire.identification;
        enregistrement.reference = en_tetes.reference;
    }
    // The date the signature holds: the AUTACK's own is not verified.
    enregistrement.date_signature = analyse.date_signee;
    enregistrement.groupes = analyse.non_couvert.groupes;
    enregistrement.messages = analyse.non_couvert.messages;
    enregistrement.segments = analyse.non_couvert.segments;
}

// The keys under which an accepted interchange is remembered, hashed so
// that the journal's memory has a fixed size per interchange: what the
// signature covers (the signed group's digest, the signature value), which
// alone make a duplicate, then the UNB's sender and control reference,
// which are not signed and only make a remark.
constexpr std::size_t CLES_DE_CONTENU = 2;
// Nothing when a digest fails.
std::optional<std::vector<std::string>> cles_de_doublon(const Enregistrement& e, const ElementsSignature& elements)
{
    std::string signature = elements.signature_hexa.data();
    std::transform(signature.begin(), signature.end(), signature.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string groupe = "groupe\x1F";
    groupe += texte_hexa(elements.empreinte_groupe);
    std::vector<std::string> cles{sha256_hexa(groupe), sha256_hexa("signature\x1F" + signature)};
    if (!e.emetteur.empty() && !e.reference.empty())
        cles.push_back(sha256_hexa("reference\x1F" + e.emetteur + "\x1F" + e.reference));
    if (std::any_of(cles.begin(), cles.end(), [](const std::string& cle) { return cle.empty(); })) return std::nullopt;
    return cles;
}

// Whether the date and time the signature holds (AAAAMMJJhhmm, read as
// UTC) is no date of the calendar, or further ahead of this machine's
// clock than any time zone puts it: a signature made for later is no
// interchange of now.
bool date_signee_hors_du_temps(const std::string& date)
{
    const auto instant = instant_signe(date);
    return !instant || *instant - std::time(nullptr) > ECART_DE_FUSEAU_MAXIMAL;
}

// Whether the key accepted was put in the index by this very claim, in an
// earlier handling whose record is gone: never a duplicate of itself.
bool cle_de_la_reclamation(const Journal& journal, const std::string& cle, const std::string& identifiant)
{
    const auto premier = journal.premier_accepte(cle);
    return premier && premier->identifiant == identifiant;
}

// Decides the outcome, in this order: the verdict, then the signed date,
// then what the signature does not cover, then, for what would be
// accepted, a replay. The keys excusees are the claim's own from a record
// it supersedes; so are those the index holds from the claim itself,
// whose record is gone (propres_cles then says so). Fails when the
// journal's memory (the deposit's index) cannot be read: nothing is
// decided.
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
        enregistrement.issue = Issue::erreur;
        enregistrement.message = analyse.messages;
        return {};
    case Verdict::refus:
        // A key that is not trusted for the group is the partner's
        // refusal, not an accident of the file.
    case Verdict::ko:
        enregistrement.issue = Issue::refuse;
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
        if (auto admis = verifier_compte(analyse.cle_retenue, enregistrement.compte); !admis) {
            enregistrement.issue = Issue::refuse;
            enregistrement.message = admis.echec().texte_utf8();
            enregistrement.compte_refuse = true;
            return {};
        }
    }
    if (date_signee_hors_du_temps(analyse.date_signee)) {
        enregistrement.issue = Issue::refuse;
        enregistrement.message = latin1_vers_utf8(MSG_DATE_HORS_DU_TEMPS.c_str()) + analyse.date_signee;
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::date_hors_du_temps);
        return {};
    }
    // Just as far out of time: signed before its key's first day.
    if (signee_avant_sa_cle(analyse.date_signee, analyse.cle_retenue)) {
        enregistrement.issue = Issue::refuse;
        enregistrement.message = latin1_vers_utf8(MSG_DATE_AVANT_LA_CLE_DEBUT.c_str()) +
                                 texte_jour(*analyse.cle_retenue.premier_jour) + MSG_DATE_AVANT_LA_CLE_FIN +
                                 analyse.date_signee;
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::date_hors_du_temps);
        return {};
    }
    if (enregistrement.segments > 0 && !regles.accepter_non_couvert) {
        enregistrement.issue = Issue::refuse;
        enregistrement.message = latin1_vers_utf8(MSG_NON_COUVERT);
        enregistrement.erreur_de_securite = static_cast<int>(ErreurDeSecurite::contenu_non_couvert);
        return {};
    }
    auto cles = cles_de_doublon(enregistrement, analyse.elements);
    if (!cles) return echec_openssl(MSG_MAJ_EMPREINTE);
    enregistrement.cles = std::move(*cles);
    bool reference_vue = false;
    const std::string* doublon_par = nullptr; // the first key of content accepted before
    for (std::size_t i = 0; i < enregistrement.cles.size(); ++i) {
        const std::string& cle = enregistrement.cles[i];
        if (std::find(excusees.begin(), excusees.end(), cle) != excusees.end()) continue;
        auto deja = journal.deja_accepte(cle);
        if (!deja) return std::move(deja.echec());
        if (!*deja) continue;
        if (cle_de_la_reclamation(journal, cle, enregistrement.identifiant)) {
            propres_cles = true;
            continue;
        }
        if (i >= CLES_DE_CONTENU) {
            reference_vue = true;
        } else if (doublon_par == nullptr) {
            doublon_par = &cle;
        }
    }
    const bool doublon = doublon_par != nullptr;
    enregistrement.issue = doublon ? Issue::doublon : Issue::accepte;
    if (doublon) {
        enregistrement.doublon_de = journal.premier_accepte(*doublon_par);
        enregistrement.message = latin1_vers_utf8(MSG_DOUBLON.c_str());
    } else if (reference_vue) {
        enregistrement.message = latin1_vers_utf8(MSG_REFERENCE_DEJA_VUE.c_str());
    }
    return {};
}

// A claim whose keys the index holds from its own earlier handling, and
// whose record no journal gives: decided anew as a new file, said once,
// on standard error and in the journal, naming the claim.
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
    if (auto note = journal.noter("enregistrement_introuvable", texte); !note) note.echec().ecrire();
}

// One line on standard error for each interchange, its name first, written
// in one call.
void annoncer(const Enregistrement& e)
{
    dire_d_un_seul_appel([&] {
        ecrire_texte_echappe(e.nom);
        ecrire_message(decrire(e.issue).annonce);
        // The verdict for a KO, else the first line of the message; the
        // journal's own texts are UTF-8, written here as every message is.
        std::string raison = e.verdict == Verdict::ko
                                 ? std::string(texte_du_verdict(e.verdict))
                                 : texte_utf8_des_messages(e.message.substr(0, e.message.find('\n')));
        if (e.issue == Issue::refuse && e.segments > 0) {
            raison += " (" + std::to_string(e.groupes) + " groupe(s), " + std::to_string(e.messages) + " message(s), " +
                      std::to_string(e.segments) + " segment(s))";
        }
        if (!raison.empty()) {
            std::fputs(", ", flux_des_messages());
            ecrire_texte_echappe(raison);
        }
        std::fputs(" -> ", flux_des_messages());
        ecrire_texte_echappe(e.destination);
        std::fputs("\n", flux_des_messages());
    });
}

// The name at the end of a recorded destination.
std::string nom_final_de(const std::string& destination)
{
    const std::size_t barre = destination.rfind('/');
    return barre == std::string::npos ? destination : destination.substr(barre + 1);
}

// Whether a name read from the journal can be given as it is in a folder:
// one name, visible, within NAME_MAX.
bool nom_visible(std::string_view nom)
{
    return !nom.empty() && nom.size() <= LONGUEUR_NOM_MAXIMALE && !nom.starts_with('.') &&
           nom.find('/') == std::string_view::npos && nom.find('\0') == std::string_view::npos;
}

// Whether a recorded destination is one visible name of that folder, as
// this program records them; a damaged or hostile journal can say
// anything else.
bool destination_dans(const Dossier& dossier, const std::string& destination)
{
    const std::string prefixe = dossier.chemin() + "/";
    return destination.starts_with(prefixe) && nom_visible(std::string_view(destination).substr(prefixe.size()));
}

// What the free name of a file whose recorded destination cannot be used
// starts from: the recorded name when it has more than dots (the free-name
// rule drops leading ones and shortens a name too long), else the name it
// arrived under.
std::string base_du_nom_libre(const std::string& nom_enregistre, const std::string& nom_arrive_ou_accuse)
{
    if (nom_enregistre.find_first_not_of('.') == std::string::npos || nom_enregistre.find('\0') != std::string::npos)
        return nom_arrive_ou_accuse;
    return nom_enregistre;
}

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

Echec echec_de_rangement(const Dossier& dossier, const std::string& nom)
{
    const int cause = errno;
    Echec echec = echec_fichier(MSG_RANGEMENT_DEBUT, chemin_dans(dossier, nom), MSG_FIN_LIGNE);
    // A name the folder cannot take, a folder that cannot grow: the file
    // waits in en_cours/, as recorded, and the deposit goes on.
    if (cause == ENAMETOOLONG || faute_de_place(cause)) echec.portee(Portee::entree);
    return echec;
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

// The name of the acknowledgement of a file received under nom: that name
// first, so that an operator pairs them, cut where it must be.
std::string nom_d_accuse_livre(const std::string& nom)
{
    const std::size_t place = LONGUEUR_NOM_MAXIMALE - SUFFIXE_NOM_D_ACCUSE.size();
    return std::string(debut_de(nom, place, est_utf8(nom))) + std::string(SUFFIXE_NOM_D_ACCUSE);
}

// An acknowledgement waits in en_cours/ for a folder that is not in
// service: the deposit's, or its lane's.
Echec accuses_hors_service(const Depot& depot, const std::string& nom_accuse)
{
    const char* fin = depot.avec_voies() ? MSG_ACCUSES_VOIE_HORS_SERVICE_FIN : MSG_ACCUSES_HORS_SERVICE_FIN;
    return std::move(
        Echec(MSG_ACCUSES_HORS_SERVICE_DEBUT, chemin_dans(depot.en_cours, nom_accuse), fin).portee(Portee::entree));
}

// In a lane's claim identifier, what comes before the account, and what
// stands for the account's "_", which ends an identifier in a claim's name
// (no account name has a "+").
constexpr char SEPARATEUR_DE_COMPTE = '@';
constexpr char SOULIGNE_DANS_L_IDENTIFIANT = '+';

std::string nouvel_identifiant()
{
    static unsigned long compteur = 0;
    const auto temps = std::chrono::system_clock::now().time_since_epoch();
    char identifiant[64];
    std::snprintf(identifiant, sizeof identifiant, "%016llx%08x%04lx",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(temps).count()),
                  static_cast<unsigned>(::getpid()), ++compteur & 0xFFFF);
    return identifiant;
}

// The identifier of a claim from the lane of compte.
std::string identifiant_de_voie(const std::string& compte)
{
    std::string identifiant = nouvel_identifiant() + SEPARATEUR_DE_COMPTE + compte;
    std::replace(identifiant.begin(), identifiant.end(), '_', SOULIGNE_DANS_L_IDENTIFIANT);
    return identifiant;
}

// The arrival folder a claim was taken from: the deposit's arrivee/, or
// its lane's; none when that lane is no longer served.
const Dossier* arrivee_de(const Depot& depot, const std::string& identifiant)
{
    const std::string compte = compte_de_l_identifiant(identifiant);
    if (compte.empty()) return &depot.arrivee;
    const Voie* voie = depot.voie(compte);
    return voie != nullptr ? &voie->arrivee : nullptr;
}

// Gives a claim back to the arrival folder it was taken from (its lane's,
// for a lane's claim), under the name it arrived with, what was written
// for it dropped: as if it had never been claimed. Nothing when it cannot
// go back (a new upload has the name, its lane is gone), and stays
// claimed; else the name it is under again.
std::optional<std::string> rendre_a_l_arrivee(const Depot& depot, const std::string& nom_en_cours)
{
    const int en_cours = depot.en_cours.descripteur();
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    const Dossier* arrivee = arrivee_de(depot, reclamation.identifiant);
    if (arrivee == nullptr) return std::nullopt;
    ::unlinkat(en_cours, nom_de_copie(reclamation.identifiant).c_str(), 0);
    ::unlinkat(en_cours, nom_d_accuse(reclamation.identifiant).c_str(), 0);
    const std::string nom = nom_arrive(depot, nom_en_cours);
    // Its name kept beside it cannot be read: never given back under
    // another.
    if (nom == reclamation.identifiant) return std::nullopt;
    if (::renameat2(en_cours, nom_en_cours.c_str(), arrivee->descripteur(), nom.c_str(), RENAME_NOREPLACE) != 0)
        return std::nullopt;
    if (reclamation.nom == reclamation.identifiant) ::unlinkat(en_cours, nom_garde(reclamation.identifiant).c_str(), 0);
    return nom;
}

// The record of a file larger than the limit: an error, nothing read.
void trop_grand(Enregistrement& enregistrement, unsigned long long taille, const ReglesDeReception& regles)
{
    enregistrement.issue = Issue::erreur;
    enregistrement.taille = taille;
    enregistrement.message = latin1_vers_utf8(MSG_TROP_GRAND_DEBUT.c_str()) + std::to_string(taille) +
                             latin1_vers_utf8(MSG_TROP_GRAND_MILIEU.c_str()) + std::to_string(regles.taille_max) +
                             MSG_TROP_GRAND_FIN;
    if (regles.accusation != nullptr) enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_ERREUR.c_str());
}

} // namespace

bool faute_de_place(int cause)
{
    return cause == ENOSPC || cause == EDQUOT;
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

Resultat<std::string> reclamer(const Depot& depot, const Dossier& arrivee, const std::string& compte,
                               const std::string& nom)
{
    const std::string identifiant = compte.empty() ? nouvel_identifiant() : identifiant_de_voie(compte);
    std::string reclame = identifiant + "_" + nom;
    if (reclame.size() > LONGUEUR_NOM_MAXIMALE) {
        // Claimed under its identifier alone; the name, kept beside it, is
        // on the disk before the claim is.
        reclame = identifiant;
        SortieAtomique garde;
        auto ouverte = garde.ouvrir_dans(depot.en_cours, nom_garde(identifiant), false);
        if (!ouverte) return std::move(ouverte.echec());
        if (!ecrire_tout(garde.descripteur(), nom.data(), nom.size()))
            return echec_fichier(MSG_RECLAMATION_DEBUT, nom, MSG_FIN_LIGNE);
        if (auto nommee = garde.terminer(); !nommee) return std::move(nommee.echec());
    }
    if (::renameat2(arrivee.descripteur(), nom.c_str(), depot.en_cours.descripteur(), reclame.c_str(),
                    RENAME_NOREPLACE) != 0) {
        Echec echec = echec_fichier(MSG_RECLAMATION_DEBUT, nom, MSG_FIN_LIGNE);
        // The file's own: gone meanwhile, or one this account may not
        // move; anything else is the deposit's.
        if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EBUSY) echec.portee(Portee::entree);
        if (reclame == identifiant) ::unlinkat(depot.en_cours.descripteur(), nom_garde(identifiant).c_str(), 0);
        return echec;
    }
    return reclame;
}

std::string nom_arrive_de_reclamation(const std::string& nom_en_cours)
{
    return lire_reclamation(nom_en_cours).nom;
}

std::string chemin_d_arrivee(const Depot& depot, const std::string& nom_en_cours)
{
    const Dossier* arrivee = arrivee_de(depot, lire_reclamation(nom_en_cours).identifiant);
    return arrivee != nullptr ? arrivee->chemin() : std::string();
}

std::string compte_de_l_identifiant(const std::string& identifiant)
{
    const std::size_t arobase = identifiant.find(SEPARATEUR_DE_COMPTE);
    if (arobase == std::string::npos) return {};
    std::string compte = identifiant.substr(arobase + 1);
    std::replace(compte.begin(), compte.end(), SOULIGNE_DANS_L_IDENTIFIANT, '_');
    return compte;
}

InventaireEnCours inventorier_en_cours(const std::vector<std::string>& noms)
{
    InventaireEnCours inventaire;
    std::set<std::string> reclames;
    for (const std::string& nom : noms) {
        if (!est_reclamation(nom)) continue;
        inventaire.reclamations.push_back(nom);
        reclames.insert(identifiant_de_reclamation(nom));
    }
    for (const std::string& nom : noms) {
        auto identifiant = identifiant_d_annexe(nom, SUFFIXE_COPIE);
        if (!identifiant) identifiant = identifiant_d_annexe(nom, SUFFIXE_ACCUSE);
        // Once for a copy and its acknowledgement.
        if (identifiant && reclames.insert(*identifiant).second)
            inventaire.copies_orphelines.emplace_back(nom, std::move(*identifiant));
    }
    return inventaire;
}

std::set<std::string> preparer_la_reprise(const Depot& depot, const std::vector<std::string>& en_cours)
{
    std::set<std::string> identifiants;
    for (const std::string& nom : en_cours) {
        // What a copy written under a hidden name left when the program was
        // killed: never a claim, never named.
        if (nom.starts_with('.')) ::unlinkat(depot.en_cours.descripteur(), nom.c_str(), 0);
        if (est_reclamation(nom)) identifiants.insert(identifiant_de_reclamation(nom));
        // A copy or an acknowledgement whose claim is gone: its record is
        // sought too.
        for (const std::string_view suffixe : {SUFFIXE_COPIE, SUFFIXE_ACCUSE}) {
            if (auto identifiant = identifiant_d_annexe(nom, suffixe)) identifiants.insert(std::move(*identifiant));
        }
    }
    // A name kept for a claim that was never made (killed in between).
    for (const std::string& nom : en_cours) {
        const auto identifiant = identifiant_d_annexe(nom, SUFFIXE_NOM);
        if (identifiant && !identifiants.contains(*identifiant))
            ::unlinkat(depot.en_cours.descripteur(), nom.c_str(), 0);
    }
    return identifiants;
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
    mettre_en_attente({identifiant, *decision, std::nullopt, copie, accuse});
    return true;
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
    noms_promis_.insert(
        {depot_.dossier_de(en_attente.decision.issue).descripteur(), nom_final_de(en_attente.decision.destination)});
    const Dossier* accuses = accuses_de(identifiant_de_reclamation(en_attente.nom_en_cours));
    if (!en_attente.decision.accuse_destination.empty() && accuses != nullptr)
        noms_promis_.insert({accuses->descripteur(), nom_final_de(en_attente.decision.accuse_destination)});
    if (en_attente.nouveau) journal_.preparer(*en_attente.nouveau);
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
    const Dossier& dossier = accuse ? *accuses : depot_.dossier_de(e.decision.issue);
    // A claim that is no regular file goes itself; else our copy.
    const std::string source = accuse                      ? nom_d_accuse(identifiant)
                               : e.decision.sha256.empty() ? e.nom_en_cours
                                                           : nom_de_copie(identifiant);
    std::string& destination = accuse ? e.decision.accuse_destination : e.decision.destination;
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
        if (e.nouveau) (accuse ? e.nouveau->accuse_destination : e.nouveau->destination) = destination;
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
        if (e.nouveau) (accuse ? e.nouveau->accuse_destination : e.nouveau->destination) = destination;
    }
    return echec_de_rangement(dossier, nom_final);
}

Resultat<> Lot::accuser_reception(const ReglesDeReception& regles, const ElementsSignature& elements,
                                  Enregistrement& enregistrement)
{
    if (regles.accusation == nullptr) {
        enregistrement.sans_accuse = latin1_vers_utf8(MSG_SANS_ACCUSE_NON_DEMANDES.c_str());
        return {};
    }
    if (enregistrement.issue == Issue::erreur) {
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
    enregistrement.accuse_sha256 = sha256_hexa(*texte);
    if (enregistrement.accuse_sha256.empty()) return echec_openssl(MSG_FIN_EMPREINTE);
    enregistrement.accuse_destination =
        chemin_dans(*accuses, nom_libre(*accuses, nom_d_accuse_livre(enregistrement.nom)));
    return {};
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
    // the decision.
    ::unlinkat(depot_.en_cours.descripteur(), nom_copie.c_str(), 0);
    ::unlinkat(depot_.en_cours.descripteur(), nom_d_accuse(reclamation.identifiant).c_str(), 0);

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
        enregistrement.taille = analyse->octets.taille;
        enregistrement.sha256 = analyse->octets.sha256;
        bool propres_cles = false;
        if (auto choisie = choisir_issue(*analyse, regles, journal_, depot_, excusees, enregistrement, propres_cles);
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
    } else if (S_ISREG(etat.st_mode)) {
        trop_grand(enregistrement, taille, regles);
    } else {
        enregistrement.issue = Issue::erreur;
        enregistrement.message = latin1_vers_utf8(nature(etat.st_mode));
        enregistrement.sans_accuse = latin1_vers_utf8(regles.accusation != nullptr ? MSG_SANS_ACCUSE_ERREUR.c_str()
                                                                                   : MSG_SANS_ACCUSE_NON_DEMANDES.c_str());
    }
    const Dossier& dossier = depot_.dossier_de(enregistrement.issue);
    enregistrement.destination = chemin_dans(dossier, nom_libre(dossier, enregistrement.nom));
    Decision decision{enregistrement.issue,        enregistrement.cles,   enregistrement.destination,
                      enregistrement.taille,       enregistrement.sha256, enregistrement.accuse_destination,
                      enregistrement.accuse_sha256};
    const bool accuse = !decision.accuse_sha256.empty();
    mettre_en_attente({nom_en_cours, std::move(decision), std::move(enregistrement), true, accuse});
    return {};
}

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

// 4. Recorded, not delivered: the copy goes as recorded once its bytes
// are checked against the record, else the decision is taken anew (the
// claim's own keys excused), and the record says so.
Resultat<> Lot::reprendre_enregistre(const ReglesDeReception& regles, const std::string& nom_en_cours,
                                     const Constat& constat)
{
    const Decision& decision = *constat.decision;
    if (decision.sha256.empty()) {
        mettre_en_attente({nom_en_cours, decision, std::nullopt});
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
    mettre_en_attente({nom_en_cours, decision, std::nullopt, true, constat.accuse, constat.accuse_non_decrit});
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
    mettre_en_attente({nom_en_cours, decision, std::nullopt, false, constat.accuse});
    return {};
}

// 7. Nothing of it left to deliver, nor any copy that could come back:
// only the name kept beside it goes.
Resultat<> Lot::finir(const std::string& nom_en_cours)
{
    if (!oublier_reclamation(depot_, nom_en_cours)) return echec_de_rangement(depot_.en_cours, nom_en_cours);
    finis_.emplace_back(nom_en_cours, Resultat<>());
    return {};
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
        journal_.retenir(identifiant_de_reclamation(e.nom_en_cours), e.decision);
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
            if (e.nouveau) annoncer(*e.nouveau);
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
