#include "traitement.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>

#include "empreinte.hpp"
#include "en_tete.hpp"
#include "extraction.hpp"
#include "hexa.hpp"
#include "messages.hpp"
#include "openssl.hpp"
#include "sortie_erreur.hpp"
#include "verification.hpp"

namespace {

struct Reclamation {
    std::string reprise; // the identifier
    std::string nom;     // the name it arrived under
};

Reclamation lire_reclamation(const std::string& nom_en_cours)
{
    const std::size_t souligne = nom_en_cours.find('_');
    if (souligne == std::string::npos) return {nom_en_cours, nom_en_cours};
    return {nom_en_cours.substr(0, souligne), nom_en_cours.substr(souligne + 1)};
}

bool existe(const DossierDeSortie& dossier, const std::string& nom)
{
    struct stat etat {};
    return ::fstatat(dossier.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name itself when nothing has it, else the first free one of
// "nom.1.edi", "nom.2.edi"... (the number before the last extension).
std::string nom_libre(const DossierDeSortie& dossier, const std::string& nom)
{
    if (!existe(dossier, nom)) return nom;
    const std::size_t point = nom.rfind('.');
    const bool extension = point != std::string::npos && point > 0;
    const std::string base = extension ? nom.substr(0, point) : nom;
    const std::string suite = extension ? nom.substr(point) : "";
    for (unsigned long n = 1;; ++n) {
        std::string candidat = base + "." + std::to_string(n) + suite;
        if (!existe(dossier, candidat)) return candidat;
    }
}

std::string sha256_hexa(std::string_view texte)
{
    unsigned char empreinte[EVP_MAX_MD_SIZE];
    unsigned int taille = 0;
    EVP_Digest(texte.data(), texte.size(), empreinte, &taille, EVP_sha256(), nullptr);
    return texte_hexa({empreinte, taille});
}

// The SHA-256 of everything received, in hexadecimal, read again for a file
// whose verification stopped before its end; empty when it cannot be read.
std::string sha256_du_fichier(const Depot& depot, const std::string& nom_en_cours)
{
    const std::string chemin = depot.en_cours.chemin() + "/" + nom_en_cours;
    // Its failure would only say that there is no digest to record.
    static constexpr MessagesEmpreinte messages{{MSG_OUVERTURE_DEBUT, MSG_FIN_LIGNE},
                                                {MSG_LECTURE_FICHIER_DEBUT, MSG_FIN_LIGNE}};
    const auto empreinte = calculer_empreinte_fichier(chemin.c_str(), messages);
    return empreinte ? texte_hexa(*empreinte) : std::string();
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

// The verification, as controler_signature --sortie runs it, the verified
// copy prepared (not yet named) in acceptes/, what it says gathered for the
// journal: the failure, or the report of a KO.
struct Analyse {
    Verdict verdict = Verdict::erreur;
    ElementsSignature elements;
    std::string messages;
    std::string sha256; // of the whole interchange, when it was read whole
};

// The verdict on what was extracted, and what it says: the failure, or
// the report of a KO.
void juger(Analyse& analyse, const ReglesDeReception& regles)
{
    auto jugement = juger_signature(analyse.elements, regles.cle_attendue);
    if (!jugement) {
        jugement.echec().ecrire();
        return;
    }
    analyse.verdict = jugement->verdict;
    if (analyse.verdict == Verdict::ko) ecrire_rapport_ko(*jugement);
}

Analyse analyser(const Depot& depot, const ReglesDeReception& regles, const std::string& nom_en_cours,
                 SortieAtomique& copie)
{
    Analyse analyse;
    const std::string chemin = depot.en_cours.chemin() + "/" + nom_en_cours;
    MessagesRecueillis recueil;
    // The received bytes are digested as they are copied, in the one read.
    const PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    const bool empreinte_prete = empreinte && EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) == 1;
    auto extraits = recuperer_elements_signature(chemin.c_str(), analyse.elements, &copie,
                                                 empreinte_prete ? empreinte.get() : nullptr);
    if (extraits) {
        unsigned char octets[EVP_MAX_MD_SIZE];
        unsigned int taille = 0;
        if (empreinte_prete && EVP_DigestFinal_ex(empreinte.get(), octets, &taille) == 1)
            analyse.sha256 = texte_hexa({octets, taille});
        juger(analyse, regles);
    } else {
        extraits.echec().ecrire();
    }
    analyse.messages = recueil.texte();
    return analyse;
}

void noter_elements(const ElementsSignature& elements, Enregistrement& enregistrement)
{
    const EnTeteUnb en_tete = lire_en_tete_unb(elements.unb);
    enregistrement.emetteur = en_tete.emetteur;
    enregistrement.destinataire = en_tete.destinataire;
    enregistrement.reference = en_tete.reference;
    enregistrement.date_signature = elements.date_heure.data();
    if (enregistrement.date_signature == "20") enregistrement.date_signature.clear();
    enregistrement.groupes = elements.non_couvert.groupes;
    enregistrement.messages = elements.non_couvert.messages;
    enregistrement.segments = elements.non_couvert.segments;
}

// The two keys under which an accepted interchange is remembered: its
// sender and control reference (when the UNB gives both), and its
// signature value. Hashed, so that the journal's memory has a fixed size
// per interchange.
std::array<std::string, 2> cles_de_doublon(const Enregistrement& e, const ElementsSignature& elements)
{
    std::string signature = elements.signature_hexa.data();
    std::transform(signature.begin(), signature.end(), signature.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::array<std::string, 2> cles;
    if (!e.emetteur.empty() && !e.reference.empty())
        cles[0] = sha256_hexa("reference\x1F" + e.emetteur + "\x1F" + e.reference);
    cles[1] = sha256_hexa("signature\x1F" + signature);
    return cles;
}

// Decides the outcome, in this order: the verdict, then what the signature
// does not cover, then, for what would be accepted, a replay.
// False when the journal's memory cannot be read: nothing is decided.
bool decider(const Analyse& analyse, const ReglesDeReception& regles, const Journal& journal,
             Enregistrement& enregistrement)
{
    noter_elements(analyse.elements, enregistrement);
    if (analyse.verdict != Verdict::erreur) enregistrement.empreinte_cle = regles.empreinte_cle;
    switch (analyse.verdict) {
    case Verdict::erreur:
        enregistrement.issue = "erreur";
        enregistrement.message = analyse.messages;
        return true;
    case Verdict::ko:
        enregistrement.issue = "refuse";
        enregistrement.verdict = "Signature KO !";
        enregistrement.message = analyse.messages;
        return true;
    case Verdict::ok:
        enregistrement.verdict = "Signature OK !";
        break;
    }
    if (enregistrement.segments > 0 && !regles.accepter_non_couvert) {
        enregistrement.issue = "refuse";
        enregistrement.message = latin1_vers_utf8(MSG_NON_COUVERT);
        return true;
    }
    enregistrement.cles_doublon = cles_de_doublon(enregistrement, analyse.elements);
    bool doublon = false;
    for (const std::string& cle : enregistrement.cles_doublon) {
        if (cle.empty()) continue;
        const auto deja = journal.deja_accepte(cle);
        if (!deja) return false;
        doublon = doublon || *deja;
    }
    enregistrement.issue = doublon ? "doublon" : "accepte";
    if (doublon) enregistrement.message = latin1_vers_utf8(MSG_DOUBLON.c_str());
    return true;
}

const char* dossier_de(const std::string& issue)
{
    if (issue == "accepte") return "acceptes";
    if (issue == "refuse") return "refuses";
    if (issue == "doublon") return "doublons";
    return "erreurs";
}

// One line on standard error for each interchange, its name first.
void annoncer(const Enregistrement& e)
{
    ecrire_texte_echappe(e.nom);
    if (e.issue == "accepte") ecrire_message(MSG_ANNONCE_ACCEPTE);
    if (e.issue == "refuse") ecrire_message(MSG_ANNONCE_REFUSE);
    if (e.issue == "doublon") ecrire_message(MSG_ANNONCE_DOUBLON);
    if (e.issue == "erreur") ecrire_message(MSG_ANNONCE_ERREUR);
    // The verdict for a KO, else the first line of the message.
    std::string raison = e.verdict == "Signature KO !" ? e.verdict : e.message.substr(0, e.message.find('\n'));
    if (e.issue == "refuse" && e.segments > 0) {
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
}

// Puts the file where the journal says: the verified copy named in
// acceptes/, or the file as received moved. Never replaces anything.
bool placer(const Depot& depot, const std::string& nom_en_cours, const std::string& issue, const std::string& nom_final,
            SortieAtomique* copie)
{
    if (issue == "accepte") {
        if (copie == nullptr || !copie->terminer(false)) return false;
        return ::unlinkat(depot.en_cours.descripteur(), nom_en_cours.c_str(), 0) == 0;
    }
    return ::renameat2(depot.en_cours.descripteur(), nom_en_cours.c_str(),
                       depot.dossier_nomme(dossier_de(issue)).descripteur(), nom_final.c_str(), RENAME_NOREPLACE) == 0;
}

// After a crash between the record and the placing: placed as decided,
// the verified copy made again if it was not named yet.
bool reprendre(const Depot& depot, const ReglesDeReception& regles, const std::string& nom_en_cours,
               const Decision& decision)
{
    // The folder follows from the outcome; the name ends the path.
    const std::size_t barre = decision.destination.rfind('/');
    if (barre == std::string::npos) return false;
    const std::string nom_final = decision.destination.substr(barre + 1);
    if (decision.issue != "accepte") return placer(depot, nom_en_cours, decision.issue, nom_final, nullptr);
    if (existe(depot.acceptes, nom_final))
        return ::unlinkat(depot.en_cours.descripteur(), nom_en_cours.c_str(), 0) == 0;
    SortieAtomique copie;
    if (!copie.ouvrir_dans(depot.acceptes, nom_final, false)) return false;
    const Analyse analyse = analyser(depot, regles, nom_en_cours, copie);
    return analyse.verdict == Verdict::ok && placer(depot, nom_en_cours, "accepte", nom_final, &copie);
}

} // namespace

std::string nom_de_reclamation(const std::string& nom_arrive)
{
    static unsigned long compteur = 0;
    const auto temps = std::chrono::system_clock::now().time_since_epoch();
    char identifiant[64];
    std::snprintf(identifiant, sizeof identifiant, "%016llx%08x%04lx",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(temps).count()),
                  static_cast<unsigned>(::getpid()), ++compteur & 0xFFFF);
    return std::string(identifiant) + "_" + nom_arrive;
}

bool traiter(const Depot& depot, Journal& journal, const ReglesDeReception& regles, const std::string& nom_en_cours)
{
    const Reclamation reclamation = lire_reclamation(nom_en_cours);
    if (const auto decision = journal.decision(reclamation.reprise))
        return reprendre(depot, regles, nom_en_cours, *decision);

    Enregistrement enregistrement;
    enregistrement.reprise = reclamation.reprise;
    enregistrement.nom = reclamation.nom;
    struct stat etat {};
    if (::fstatat(depot.en_cours.descripteur(), nom_en_cours.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::optional<SortieAtomique> copie;
    const std::string nom_accepte = nom_libre(depot.acceptes, reclamation.nom);
    if (!S_ISREG(etat.st_mode)) {
        // Never opened for reading: a link, a FIFO, a device.
        enregistrement.issue = "erreur";
        enregistrement.message = latin1_vers_utf8(nature(etat.st_mode));
    } else {
        enregistrement.taille = static_cast<unsigned long long>(etat.st_size);
        copie.emplace();
        if (!copie->ouvrir_dans(depot.acceptes, nom_accepte, false)) return false;
        const Analyse analyse = analyser(depot, regles, nom_en_cours, *copie);
        // Read whole when the extraction went through; otherwise read again
        // for its digest alone.
        enregistrement.sha256 = analyse.sha256.empty() ? sha256_du_fichier(depot, nom_en_cours) : analyse.sha256;
        if (!decider(analyse, regles, journal, enregistrement)) return false;
    }
    const char* const dossier = dossier_de(enregistrement.issue);
    const std::string nom_final =
        enregistrement.issue == "accepte" ? nom_accepte : nom_libre(depot.dossier_nomme(dossier), reclamation.nom);
    enregistrement.destination = depot.dossier_nomme(dossier).chemin() + "/" + nom_final;
    if (!journal.ajouter(enregistrement)) return false;
    annoncer(enregistrement);
    if (placer(depot, nom_en_cours, enregistrement.issue, nom_final, copie ? &*copie : nullptr)) return true;
    journal.retenir(reclamation.reprise, {enregistrement.issue, enregistrement.destination});
    return false;
}
