// The verifier's checks, once the signature elements are extracted, and
// the verdict.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "verification/extraction.hpp"
#include "partenaires/partenaires.hpp"

// refus: the key is not trusted for this group; no signature work is done.
enum class Verdict { erreur, ok, ko, refus };
// The words of an OK or a KO as the verifier prints them, line feed
// excepted; empty for the others, which have no verdict line.
std::string_view texte_du_verdict(Verdict verdict);

// A verdict, OK or KO, and for KO the two digests its report compares; or
// a refusal, and why.
struct Jugement {
    Verdict verdict = Verdict::erreur;
    Empreinte calculee{};
    Empreinte dechiffree{};
    std::string date_signee;   // for OK: the date and time the signature holds, as signed
    CleRetenue cle_retenue;    // for OK and KO: the trusted key the signature was checked with
    std::string empreinte_lue; // SHA-256 of the accreditation's key, whatever the verdict
    std::optional<Echec> refus;
};

// Whom a verdict trusts: the partners of a partner file when one is in
// force, otherwise the key fixed at the build (its Base64 text).
struct Confiance {
    std::string_view cle_attendue;
    const Partenaires* partenaires = nullptr;
};

// The checks once the elements are extracted, in this order: the
// accreditation key trusted for the group (a refusal otherwise), then the
// digest, the date's length and the signature against the group's digest.
// Fails on the first check that cannot be made; nothing is written.
Resultat<Jugement> juger_signature(const ElementsSignature& elements, const Confiance& confiance);

// How far the date a signature holds may stand from UTC: the signer
// stamps its local time, which no time zone puts a day away.
inline constexpr std::time_t ECART_DE_FUSEAU_MAXIMAL = 24 * 3600;

// The instant a signed date names (AAAAMMJJhhmm, read as UTC); nothing
// when it is no date of the calendar.
std::optional<std::time_t> instant_signe(std::string_view date);

// Whether the date a signature holds (an OK's) comes more than
// ECART_DE_FUSEAU_MAXIMAL before the first day its partner was given the
// key: signed at a time the key was not yet trusted for. A date that is
// no date is not judged here.
bool signee_avant_sa_cle(std::string_view date_signee, const CleRetenue& cle);
// The refusal of such a signature, as the verifier says it.
Echec refus_signee_avant_sa_cle(const Jugement& jugement);

// What follows a KO: the digest computed and the one the signature holds;
// its text, in ISO-8859-1.
void ecrire_rapport_ko(const Jugement& jugement);
std::string texte_rapport_ko(const Jugement& jugement);

// The same checks, then the verdict written, and the exit status given.
// With OK, the copy of the whole interchange, when there is one, takes its
// name; otherwise it vanishes with its owner.
// A refusal is said, with status 1, as a failure: the key's, and an OK
// signed before the first day of its key.
Resultat<int> rendre_verdict(const ElementsSignature& elements, const Confiance& confiance,
                             SortieAtomique* copie = nullptr);

// What the build fixed: the expected key's Base64 text (empty: none),
// whether it is the demo key, and the demo key's text.
struct CleDeConstruction {
    std::string_view attendue;
    bool de_demonstration = false;
    std::string_view demonstration;
};

// The key a partner file may never name: the demo key, unless the build is
// a demo build.
std::string_view cle_refusee(const CleDeConstruction& construction);

// What decides the verdicts of a run: the partner file given (or, without
// one, the one installed), read whole with every key when seul is absent,
// otherwise only the lines of that partner, and their keys; nothing when
// there is no partner file, and the key fixed at the
// build decides. Fails when the file is refused, or when neither exists.
Resultat<std::optional<Partenaires>> lire_les_partenaires(const char* donne, const CleDeConstruction& construction,
                                                          std::optional<std::string_view> seul = std::nullopt);

// What --version says of the expected key: its fingerprint, how to compute
// it, and a warning for the demo key; or that the build fixed none.
void ecrire_version_cle_attendue(const CleDeConstruction& construction);
