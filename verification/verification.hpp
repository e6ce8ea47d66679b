// The verifier's checks, once the signature elements are extracted, and
// the verdict.
#pragma once

#include <string>
#include <string_view>

#include "extraction.hpp"

enum class Verdict { erreur, ok, ko };

// A verdict, OK or KO, and for KO the two digests its report compares.
struct Jugement {
    Verdict verdict = Verdict::erreur;
    Empreinte calculee{};
    Empreinte dechiffree{};
    std::string date_signee; // for OK: the date and time the signature holds, as signed
};

// The checks once the elements are extracted, in this order: the
// accreditation key against cle_attendue, then the digest, the date's
// length and the signature against the group's digest. Fails on the first
// check that cannot be made; nothing is written.
Resultat<Jugement> juger_signature(const ElementsSignature& elements, std::string_view cle_attendue);

// What follows a KO: the digest computed and the one the signature holds.
void ecrire_rapport_ko(const Jugement& jugement);

// The same checks, then the verdict written, and the exit status given.
// With OK, the copy of the whole interchange, when there is one, takes its
// name; otherwise it vanishes with its owner.
Resultat<int> verifier_elements_signature(const ElementsSignature& elements, std::string_view cle_attendue,
                                          SortieAtomique* copie = nullptr);

// The expected key's SHA-256 fingerprint: the digest of its DER form (the
// Base64 text decoded), in lower-case hexadecimal as openssl dgst writes
// it; empty if the text does not decode.
std::string empreinte_cle_attendue(std::string_view cle_attendue);

// What --version says of the expected key: its fingerprint, how to compute
// it, and a warning for the demo key.
void ecrire_version_cle_attendue(std::string_view cle_attendue, bool cle_de_demonstration);
