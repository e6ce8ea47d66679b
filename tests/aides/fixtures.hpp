// Test data: files, temporary directories, and interchanges signed by the
// tests themselves, through OpenSSL directly, never through the programs
// under test.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outils/assembleur.hpp"

namespace fixtures {

std::filesystem::path donnees(std::string_view nom); // tests/donnees/<nom>
std::filesystem::path demo(std::string_view nom);    // demo/<nom>

std::string lire_fichier(const std::filesystem::path& chemin);
void ecrire_fichier(const std::filesystem::path& chemin, std::string_view contenu);
// Writes all the bytes to a descriptor (a pipe), however many calls it takes.
void ecrire_tout(int fd, std::string_view donnees);
// The names in a directory, sorted.
std::vector<std::string> fichiers_de(const std::filesystem::path& repertoire);

// A fresh directory, removed with its content at the end of its scope.
class RepertoireTemporaire {
public:
    RepertoireTemporaire();
    ~RepertoireTemporaire();
    RepertoireTemporaire(const RepertoireTemporaire&) = delete;
    RepertoireTemporaire& operator=(const RepertoireTemporaire&) = delete;
    const std::filesystem::path& chemin() const { return chemin_; }
    std::filesystem::path operator/(std::string_view nom) const { return chemin_ / nom; }
    // Writes a file in the directory and returns its path.
    std::string ecrire(std::string_view nom, std::string_view contenu) const;

private:
    std::filesystem::path chemin_;
};

// The demo public key's Base64 body on one line: the verifier's expected
// key in the tests.
std::string base64_cle_publique_demo();

// The ISO-8859-1 bytes of a UTF-8 text (Latin-1 characters only), as the
// programs write their messages.
std::string latin1(std::string_view utf8);

std::array<unsigned char, 32> sha256(std::string_view donnees);
std::string hexa(const unsigned char* octets, std::size_t taille);
std::string hexa(std::string_view octets);

// The 44-byte block that is signed: the group's SHA-256 digest, then the
// date and time.
std::string bloc_a_signer(std::string_view groupe, std::string_view date_heure);

// Signature text (upper-case hexadecimal) of that block, under the key of a
// PEM file: raw PKCS #1 v1.5 type 1 padding, no DigestInfo.
std::string signer_groupe(std::string_view groupe, std::string_view date_heure,
                          const std::filesystem::path& cle_privee);

// The block recovered from a signature text with the public key of a PEM
// file (public-key operation, check of the type 1 padding).
std::string recuperer_bloc(std::string_view signature_hexa, const std::filesystem::path& cle_publique);

// The first functional group as an EDIFACT reader sees it: from the tag of
// the first segment tagged UNG through the terminator of the first segment
// tagged UNE after it; nothing when there is none. Written apart from the
// programs' search, to check it: each release character takes the byte
// after it, line breaks between segments are skipped, and a UNA at the
// start (nine bytes) is passed over, whatever separators it declares.
std::optional<std::string> premier_groupe_lu(std::string_view interchange);

// What comes before the first group (UNB and all), and the group, as
// premier_groupe_lu() finds it.
struct Decoupage {
    std::string unb;
    std::string groupe;
};
Decoupage decouper(std::string_view interchange);

inline constexpr std::string_view DATE_HEURE = "202607141243";

// The demo group grown by a segment of n filler bytes before its UNE, to be
// read across many buffers: mostly 'Y', and every 1021st byte in turn a
// terminator, a release character, a line feed and a NUL, so that the
// searches meet each of them at every offset (never the last byte, which
// would release the UNE's own start).
std::string groupe_agrandi(std::size_t n);

// The group signed with the demo key and assembled with the demo public key,
// after the UNB given.
std::string interchange_signe(std::string_view groupe, std::string_view date_heure = DATE_HEURE,
                              const std::filesystem::path& cle_privee = demo("cle_privee_demo.pem"),
                              std::string_view unb = UNB_PAR_DEFAUT);

// A signed interchange of its own, from emetteur to DESTINATAIRE: its
// group and its UNB's control reference (REF<numero> unless given) carry
// the number, so that each has its own signature.
std::string interchange_numerote(int numero, const std::string& reference = "",
                                 const std::string& emetteur = "EMETTEUR");

} // namespace fixtures
