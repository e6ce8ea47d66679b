// A claim's decision: its copy written and verified in one reading, the
// verdict, and the outcome chosen from it (refusals, dates, what the
// signature does not cover, replays against the index), then said on
// standard error. Nothing here renames a file: the decision goes into a
// record, which the claim's states (traitement.cpp) carry out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "commun/openssl.hpp"
#include "recevoir_interchanges/journal.hpp"
#include "recevoir_interchanges/traitement.hpp"
#include "verification/extraction.hpp"
#include "verification/verification.hpp"

// Empty when the library fails: never a key that all failures share.
std::string sha256_hexa(std::string_view texte);

// What a file that is not a regular one is, for the journal.
const char* nature(mode_t mode);

// The bytes a decision is taken on: their size and SHA-256.
struct Octets {
    unsigned long long taille = 0;
    std::string sha256;
};

// The digest finished, in hexadecimal; empty when the library fails.
std::string empreinte_finie(EVP_MD_CTX* empreinte);

// The size and SHA-256 of the file en_cours/<nom>, read to its end by
// the reader, which digests as it reads; fails with the cause of the call
// that failed (its open, a read, the digest).
Resultat<Octets> octets_en_cours(const Depot& depot, const std::string& nom);

// Whether the copy en_cours/<nom_copie> holds the bytes the record
// decided on (their size and SHA-256); fails when it cannot be read.
Resultat<bool> copie_conforme(const Depot& depot, const std::string& nom_copie, const Decision& decision);

// Whether the acknowledgement en_cours/<nom_accuse> holds the bytes the
// record names (their SHA-256); fails when it cannot be read.
Resultat<bool> accuse_conforme(const Depot& depot, const std::string& nom_accuse, const Decision& decision);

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
    // Grown past the size limit while it was copied: nothing is judged.
    bool trop_grand = false;
};

// The verdict, and for the journal what the verifier would say besides: its
// failure, the report of a KO, or the refusal.
void juger(Analyse& analyse, const ReglesDeReception& regles);

// Why the reading of a claim into its copy stopped: the claim cannot be
// read (its own failure), or the copy cannot be written, or digested (the
// machine's).
Echec panne_de_copie(const Depot& depot, const std::string& nom_en_cours, const std::string& nom_copie,
                     const CopieExtraite& lue);

// Copies the claimed file, open as source, into en_cours/<nom_copie>, whole
// and named before anything is decided on it (the group's commit puts it on
// the disk), and verifies it in the same reading: the elements are taken
// from the very bytes written into the copy, and digested with them. Only
// what follows the signed group, a few hundred bytes in an interchange as
// it should be, is read again, from the copy, to count what the signature
// does not cover. Fails on the machine's failures and the claim's own
// read: never a verdict on the file.
Resultat<Analyse> copier_et_analyser(const Depot& depot, const ReglesDeReception& regles, Descripteur source,
                                     const std::string& nom_en_cours, const std::string& nom_copie);

void noter_elements(const Analyse& analyse, Enregistrement& enregistrement);

// The keys under which an accepted interchange is remembered, hashed so
// that the journal's memory has a fixed size per interchange: what the
// signature covers (the signed group's digest, the signature value), which
// alone make a duplicate, then the UNB's sender and control reference,
// which are not signed and only make a remark.
inline constexpr std::size_t CLES_DE_CONTENU = 2;

// Nothing when a digest fails.
std::optional<std::vector<std::string>> cles_de_doublon(const Enregistrement& e, const ElementsSignature& elements);

// Whether the date and time the signature holds (AAAAMMJJhhmm, read as
// UTC) is no date of the calendar, or further ahead of this machine's
// clock than any time zone puts it: a signature made for later is no
// interchange of now.
bool date_signee_hors_du_temps(const std::string& date);

// Whether the key accepted was put in the index by this very claim, in an
// earlier handling whose record is gone: never a duplicate of itself.
bool cle_de_la_reclamation(const Journal& journal, const std::string& cle, const std::string& identifiant);

// Decides the outcome, in this order: the verdict, then the signed date,
// then what the signature does not cover, then, for what would be
// accepted, a replay. The keys excusees are the claim's own from a record
// it supersedes; so are those the index holds from the claim itself,
// whose record is gone (propres_cles then says so). Fails when the
// journal's memory (the deposit's index) cannot be read: nothing is
// decided.
Resultat<> choisir_issue(const Analyse& analyse, const ReglesDeReception& regles, const Journal& journal,
                         const Depot& depot, const std::vector<std::string>& excusees, Enregistrement& enregistrement,
                         bool& propres_cles);

// The record of a file larger than the limit: an error, nothing read; or,
// when it grew past the limit while it was copied, the bytes read of it.
void trop_grand(Enregistrement& enregistrement, unsigned long long taille, const ReglesDeReception& regles,
                bool a_grandi = false);

// A claim whose keys the index holds from its own earlier handling, and
// whose record no journal gives: decided anew as a new file, said once,
// on standard error and in the journal, naming the claim.
void dire_enregistrement_introuvable(Journal& journal, const Enregistrement& e);

// One line on standard error for each interchange, its name first, written
// in one call.
void annoncer(const Enregistrement& e);
