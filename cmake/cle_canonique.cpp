// Run at configuration: reads the PEM public key file given and prints two
// lines, the Base64 text, on one line, of its DER SubjectPublicKeyInfo as
// the library encodes it, then the SHA-256 of that DER in lower-case
// hexadecimal. A key is known by what it is, not by how a file spells it:
// two encodings of the same key give the same lines. Exit status 1, with a
// message, for anything but a 2048-bit RSA public key.
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>

namespace {

struct LiberateurCle {
    void operator()(EVP_PKEY* cle) const { EVP_PKEY_free(cle); }
};
struct LiberateurOctets {
    void operator()(unsigned char* octets) const { OPENSSL_free(octets); }
};

int refuser(const char* chemin, const char* raison)
{
    std::fprintf(stderr, "%s : %s\n", chemin, raison);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return refuser("cle_canonique", "un argument attendu : le fichier PEM de la clé publique");
    std::FILE* fichier = std::fopen(argv[1], "r");
    if (fichier == nullptr) return refuser(argv[1], "fichier illisible");
    const std::unique_ptr<EVP_PKEY, LiberateurCle> cle(PEM_read_PUBKEY(fichier, nullptr, nullptr, nullptr));
    std::fclose(fichier);
    if (!cle) return refuser(argv[1], "aucune clé publique PEM (BEGIN PUBLIC KEY) lisible");
    if (EVP_PKEY_get_base_id(cle.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(cle.get()) != 2048)
        return refuser(argv[1], "la clé n'est pas une clé publique RSA de 2048 bits");
    unsigned char* der = nullptr;
    const int taille = i2d_PUBKEY(cle.get(), &der);
    const std::unique_ptr<unsigned char, LiberateurOctets> possede(der);
    if (taille <= 0) return refuser(argv[1], "encodage DER impossible");
    std::string base64(4 * ((static_cast<std::size_t>(taille) + 2) / 3) + 1, '\0');
    const int longueur = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, taille);
    unsigned char empreinte[EVP_MAX_MD_SIZE];
    unsigned int taille_empreinte = 0;
    if (EVP_Digest(der, static_cast<std::size_t>(taille), empreinte, &taille_empreinte, EVP_sha256(), nullptr) != 1)
        return refuser(argv[1], "empreinte SHA-256 impossible");
    std::printf("%.*s\n", longueur, base64.c_str());
    for (unsigned int i = 0; i < taille_empreinte; ++i) std::printf("%02x", empreinte[i]);
    std::printf("\n");
    return 0;
}
