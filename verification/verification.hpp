// The verifier's checks, once the signature elements are extracted, and
// the verdict.
#pragma once

#include <string>
#include <string_view>

#include "extraction.hpp"

enum class Verdict { erreur, ok, ko };

// The checks once the elements are extracted: the accreditation key against
// cle_attendue, then the digest, the date's length and the signature
// against the group's digest. Writes the messages of an error,
// and for KO the two digests (after the KO line on standard output when
// ecrire_ko), but nothing for OK.
Verdict juger_signature(const ElementsSignature& elements, std::string_view cle_attendue, bool ecrire_ko = false);

// The checks once the elements are extracted: the accreditation key
// against cle_attendue, then the digest, the date's length and the
// signature against the group's digest. Writes the verdict and returns
// the exit status. With OK, the copy of the whole interchange, when there
// is one, takes its name; otherwise it vanishes with its owner.
int verifier_elements_signature(const ElementsSignature& elements, std::string_view cle_attendue,
                                SortieAtomique* copie = nullptr);

// The expected key's SHA-256 fingerprint: the digest of its DER form (the
// Base64 text decoded), in lower-case hexadecimal as openssl dgst writes
// it; empty if the text does not decode.
std::string empreinte_cle_attendue(std::string_view cle_attendue);

// What --version says of the expected key: its fingerprint, how to compute
// it, and a warning for the demo key.
void ecrire_version_cle_attendue(std::string_view cle_attendue, bool cle_de_demonstration);
