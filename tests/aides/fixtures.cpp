/*
 * Makes and takes apart the data that tests give to signers and verifiers. Going forward, a group
 * is hashed, joined to its date and time into a block, signed with an RSA key and handed with the
 * demo public key to assembler_interchange(); going back, recuperer_bloc() turns a signature into
 * its block. Both group lookups rest on segments_de(), so premier_groupe_lu() and decouper() agree
 * on the bounds. Missing files and refused keys throw std::runtime_error, while ecrire_tout()
 * records a test failure instead.
 */
#include "tests/aides/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "outils/assembleur.hpp"

namespace fixtures {

std::filesystem::path donnees(std::string_view nom)
{
    return std::filesystem::path(DONNEES_TESTS) / nom;
}
std::filesystem::path demo(std::string_view nom)
{
    return std::filesystem::path(DONNEES_DEMO) / nom;
}

std::string lire_fichier(const std::filesystem::path& chemin)
{
    // Binary mode keeps CR, LF and NUL bytes as they are: a signature covers exact bytes, so a
    // translated line end would change the digest.
    std::ifstream fichier(chemin, std::ios::binary);
    if (!fichier) throw std::runtime_error("lecture impossible : " + chemin.string());
    std::ostringstream contenu;
    // An empty file sets the fail bit of contenu, not of fichier, and the result is then an empty
    // string, not an exception.
    contenu << fichier.rdbuf();
    return contenu.str();
}

void ecrire_fichier(const std::filesystem::path& chemin, std::string_view contenu)
{
    std::ofstream fichier(chemin, std::ios::binary | std::ios::trunc);
    fichier.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    if (!fichier) throw std::runtime_error("écriture impossible : " + chemin.string());
}

RepertoireTemporaire::RepertoireTemporaire()
{
    // mkdtemp() needs the name to end in six X and overwrites them in place, hence a string of our
    // own that can be modified; afterwards modele holds the real path.
    std::string modele = (std::filesystem::temp_directory_path() / "tests_signature_XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chemin_ = modele;
}

RepertoireTemporaire::~RepertoireTemporaire()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignoree;
    std::filesystem::remove_all(chemin_, ignoree);
}

std::string RepertoireTemporaire::ecrire(std::string_view nom, std::string_view contenu) const
{
    const auto chemin = chemin_ / nom;
    ecrire_fichier(chemin, contenu);
    return chemin.string();
}

std::string base64_cle_publique_demo()
{
    const std::string pem = lire_fichier(demo("cle_publique_demo.pem"));
    std::string base64;
    // Starts after the BEGIN line and stops at the dashes of the END line: a dash is not in the
    // PEM Base64 alphabet, so the body cannot stop the loop early.
    for (std::size_t i = pem.find('\n') + 1; pem.compare(i, 5, "-----") != 0; ++i)
        if (pem[i] != '\n' && pem[i] != '\r') base64 += pem[i];
    return base64;
}

void ecrire_tout(int fd, std::string_view donnees)
{
    while (!donnees.empty()) {
        // A pipe may take only part of the bytes, so what was accepted is cut from the front and
        // the rest is tried again. Empty data makes no call at all.
        const ssize_t n = ::write(fd, donnees.data(), donnees.size());
        if (n <= 0) {
            ADD_FAILURE() << "écriture impossible dans le descripteur " << fd;
            return;
        }
        donnees.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::string> fichiers_de(const std::filesystem::path& repertoire)
{
    std::vector<std::string> noms;
    for (const auto& entree : std::filesystem::directory_iterator(repertoire))
        noms.push_back(entree.path().filename().string());
    // directory_iterator promises no order; sorting lets a test compare the names with a fixed
    // list.
    std::sort(noms.begin(), noms.end());
    return noms;
}

std::string latin1(std::string_view utf8)
{
    std::string octets;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // U+0080 to U+00FF: two bytes, C2 or C3 then the low six bits.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // For example C3 A9 (é): the low two bits of C3 give C0, the low six of A9 give 29,
            // together E9. The increment inside the expression consumes the second byte.
            octets += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            octets += static_cast<char>(c);
        }
    }
    return octets;
}

std::array<unsigned char, 32> sha256(std::string_view donnees)
{
    std::array<unsigned char, 32> empreinte{};
    unsigned int taille = 0;
    if (EVP_Digest(donnees.data(), donnees.size(), empreinte.data(), &taille, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("EVP_Digest");
    return empreinte;
}

std::string hexa(const unsigned char* octets, std::size_t taille)
{
    std::string texte;
    // Two digits and the NUL that snprintf writes.
    char paire[3];
    for (std::size_t i = 0; i < taille; ++i) {
        std::snprintf(paire, sizeof paire, "%02X", octets[i]);
        texte += paire;
    }
    return texte;
}

std::string hexa(std::string_view octets)
{
    return hexa(reinterpret_cast<const unsigned char*>(octets.data()), octets.size());
}

std::string bloc_a_signer(std::string_view groupe, std::string_view date_heure)
{
    const auto empreinte = sha256(groupe);
    // The digest goes in as 32 raw bytes, not as hexadecimal; with a twelve-character date such as
    // DATE_HEURE the block is 32 + 12 = 44 bytes. The length of date_heure is not checked here.
    std::string bloc(reinterpret_cast<const char*>(empreinte.data()), empreinte.size());
    bloc += date_heure;
    return bloc;
}

std::string signer_groupe(std::string_view groupe, std::string_view date_heure, const std::filesystem::path& cle_privee)
{
    const std::string bloc = bloc_a_signer(groupe, date_heure);

    std::unique_ptr<FILE, decltype(&std::fclose)> fichier(std::fopen(cle_privee.c_str(), "r"), &std::fclose);
    if (!fichier) throw std::runtime_error("clé introuvable : " + cle_privee.string());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> cle(
        PEM_read_PrivateKey(fichier.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // An unreadable key leaves cle null, and so contexte null; the test on contexte below comes
    // first and turns both cases into one exception.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> contexte(
        cle ? EVP_PKEY_CTX_new_from_pkey(nullptr, cle.get(), nullptr) : nullptr, &EVP_PKEY_CTX_free);
    std::size_t taille = 0;
    // No digest is set on the context, so OpenSSL pads the block as given. This first
    // EVP_PKEY_sign(), without a buffer, only asks for the size to allocate; the second one signs
    // and sets taille to the length written.
    if (!contexte || EVP_PKEY_sign_init(contexte.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(contexte.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(contexte.get(), nullptr, &taille, reinterpret_cast<const unsigned char*>(bloc.data()),
                      bloc.size()) != 1)
        throw std::runtime_error("signature impossible");
    std::vector<unsigned char> signature(taille);
    if (EVP_PKEY_sign(contexte.get(), signature.data(), &taille, reinterpret_cast<const unsigned char*>(bloc.data()),
                      bloc.size()) != 1)
        throw std::runtime_error("signature impossible");
    return hexa(signature.data(), taille);
}

std::string recuperer_bloc(std::string_view signature_hexa, const std::filesystem::path& cle_publique)
{
    std::vector<unsigned char> signature;
    for (std::size_t i = 0; i + 1 < signature_hexa.size(); i += 2)
        signature.push_back(
            static_cast<unsigned char>(std::stoi(std::string(signature_hexa.substr(i, 2)), nullptr, 16)));
    std::unique_ptr<FILE, decltype(&std::fclose)> fichier(std::fopen(cle_publique.c_str(), "r"), &std::fclose);
    if (!fichier) throw std::runtime_error("clé introuvable : " + cle_publique.string());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> cle(PEM_read_PUBKEY(fichier.get(), nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> contexte(
        cle ? EVP_PKEY_CTX_new_from_pkey(nullptr, cle.get(), nullptr) : nullptr, &EVP_PKEY_CTX_free);
    std::vector<unsigned char> bloc(signature.size());
    // Capacity going in, recovered length coming out. The padding is removed, so the block is
    // shorter than the signature and fits in a buffer of the same size.
    std::size_t taille = bloc.size();
    if (!contexte || EVP_PKEY_verify_recover_init(contexte.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(contexte.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_verify_recover(contexte.get(), bloc.data(), &taille, signature.data(), signature.size()) != 1)
        throw std::runtime_error("signature invérifiable");
    return std::string(reinterpret_cast<const char*>(bloc.data()), taille);
}

namespace {

// etiquette is a view into the text that was searched, so a Segment must not outlive it; debut and
// fin are offsets into that same text.
struct Segment {
    std::string_view etiquette;
    std::size_t debut = 0;
    std::size_t fin = 0; // just after its terminator
    bool termine = false;
};

// The segments of an interchange, one after the other.
std::vector<Segment> segments_de(std::string_view texte)
{
    std::vector<Segment> segments;
    std::size_t i = 0;
    const auto passer_sauts = [&] {
        while (i < texte.size() && (texte[i] == '\r' || texte[i] == '\n')) ++i;
    };
    passer_sauts();
    // The nine bytes include the UNA's own terminator. If the text is shorter, i passes the end
    // and the loops below do not run.
    if (texte.substr(i, 3) == "UNA") i += 9;
    for (passer_sauts(); i < texte.size(); passer_sauts()) {
        Segment segment;
        segment.debut = i;
        std::size_t fin_etiquette = std::string_view::npos;
        // A release character is stepped over with the byte it protects. In FTX+A?'B' the tag ends
        // at 3, the ? at 5 jumps to 7, the scan stops on the quote at 8 and fin becomes 9.
        while (i < texte.size() && texte[i] != '\'') {
            if (fin_etiquette == std::string_view::npos && (texte[i] == '+' || texte[i] == ':')) fin_etiquette = i;
            i += texte[i] == '?' ? 2 : 1;
        }
        // A ? as the very last byte carries i one past the end; brought back, the segment counts
        // as unterminated.
        i = std::min(i, texte.size());
        segment.termine = i < texte.size();
        // Without + or : the whole segment is its tag.
        if (fin_etiquette == std::string_view::npos) fin_etiquette = i;
        segment.etiquette = texte.substr(segment.debut, fin_etiquette - segment.debut);
        if (segment.termine) ++i;
        segment.fin = i;
        segments.push_back(segment);
    }
    return segments;
}

// Where the first group starts and ends (just after its terminator).
std::optional<std::pair<std::size_t, std::size_t>> bornes_premier_groupe(std::string_view interchange)
{
    const auto segments = segments_de(interchange);
    const auto ung =
        std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.etiquette == "UNG"; });
    if (ung == segments.end()) return std::nullopt;
    // Searching from the UNG passes over a UNE that comes before it. A UNE cut off before its
    // terminator gives no group, since its end is unknown.
    const auto une = std::find_if(ung, segments.end(), [](const Segment& s) { return s.etiquette == "UNE"; });
    if (une == segments.end() || !une->termine) return std::nullopt;
    return std::pair{ung->debut, une->fin};
}

} // namespace

std::optional<std::string> premier_groupe_lu(std::string_view interchange)
{
    const auto bornes = bornes_premier_groupe(interchange);
    if (!bornes) return std::nullopt;
    return std::string(interchange.substr(bornes->first, bornes->second - bornes->first));
}

// Unlike premier_groupe_lu(), throws when there is no group. What follows the UNE is dropped.
Decoupage decouper(std::string_view interchange)
{
    const auto bornes = bornes_premier_groupe(interchange);
    if (!bornes) throw std::runtime_error("interchange sans groupe");
    return {std::string(interchange.substr(0, bornes->first)),
            std::string(interchange.substr(bornes->first, bornes->second - bornes->first))};
}

std::string groupe_agrandi(std::size_t n)
{
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    // Built by appending: g++ at -O2 and above takes "literal" + string
    // for an overflowing copy (-Wstringop-overflow).
    std::string charge = "'FTX+AAA+++";
    // The leading quote ends the segment before, and the quote already standing before UNE ends
    // the filler, so the insertion keeps the segments well formed.
    charge.append(n, 'Y');
    // Position 1021 gets ?, 2042 a line feed, 3063 a NUL, 4084 a quote, and so on. The 11 bytes of
    // the opening count too, so n must be at least 1012 for the first change.
    for (std::size_t i = 1021; i + 1 < charge.size(); i += 1021) charge[i] = "'?\n\0"[(i / 1021) % 4];
    groupe.insert(groupe.find("'UNE+"), charge);
    return groupe;
}

std::string interchange_signe(std::string_view groupe, std::string_view date_heure,
                              const std::filesystem::path& cle_privee, std::string_view unb)
{
    // The public key is the demo one whatever cle_privee is: another private key gives an
    // interchange whose signature does not match the key it carries.
    const ValeursAutack valeurs{std::string(date_heure), cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem"))),
                                signer_groupe(groupe, date_heure, cle_privee)};
    return assembler_interchange(unb, groupe, valeurs);
}

std::string interchange_numerote(int numero, const std::string& reference, const std::string& emetteur)
{
    // With numero 7 the number appears in the UNG, the FTX text (N7) and the UNE, so it changes
    // the signed bytes. UNT counts three segments: UNH, FTX and itself.
    const std::string groupe = "UNG+IFTSTA+" + emetteur + "+DESTINATAIRE+260101:1200+" + std::to_string(numero) +
                               "+UN+D:07B'UNH+1+IFTSTA:D:07B:UN'FTX+AAI+++N" + std::to_string(numero) +
                               "'UNT+3+1'UNE+1+" + std::to_string(numero) + "'";
    // The reference goes only into the UNB, outside the signed group: the same numero and emetteur
    // under two references give the same signature.
    const std::string ref = reference.empty() ? "REF" + std::to_string(numero) : reference;
    return interchange_signe(groupe, DATE_HEURE, demo("cle_privee_demo.pem"),
                             "UNB+UNOA:1+" + emetteur + ":ZZ+DESTINATAIRE:ZZ+260101:1200+" + ref + "'");
}

} // namespace fixtures
