/*
 * Turns key text into an RSA key object, or into a canonical Base64 form with its SHA-256. PEM
 * text goes through lire_pem_rsa, which unwraps the first block and hands its DER to
 * decoder_spki_rsa; lire_cle_pem then checks the key's size and encodes it again. empreinte_cle
 * starts from Base64 instead and hashes the decoded bytes without parsing a key.
 */
#include "partenaires/cle_publique.hpp"

#include <cstring>
#include <openssl/asn1.h>
#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "commun/hexa.hpp"
#include "lecture_interchange/empreinte.hpp"
#include "partenaires/messages_partenaires.hpp"

namespace {

using PtrOctets = std::unique_ptr<unsigned char, LiberateurObjetC<liberer_memoire_openssl>>;

constexpr int BITS_ATTENDUS = 2048;

} // namespace

// Decoding it directly spares the run the search through every decoder the
// library offers, which costs more than the whole rest of a verification.
PtrCle decoder_spki_rsa(const unsigned char* der, long taille)
{
    const unsigned char* p = der;
    long longueur = 0;
    int etiquette = 0, classe = 0;
    // Says in the report what the checks below found wrong.
    const auto structure_invalide = [] {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_BAD_OBJECT_HEADER);
        return nullptr;
    };
    // ASN1_get_object moves p past the header. Its result equals V_ASN1_CONSTRUCTED only for a
    // constructed value of definite length: an error sets 0x80, an indefinite length 0x01.
    if (ASN1_get_object(&p, &longueur, &etiquette, &classe, taille) != V_ASN1_CONSTRUCTED ||
        etiquette != V_ASN1_SEQUENCE)
        return structure_invalide();
    const unsigned char* const fin = p + longueur;
    const std::unique_ptr<X509_ALGOR, LiberateurObjetC<X509_ALGOR_free>> algorithme(
        d2i_X509_ALGOR(nullptr, &p, fin - p));
    if (!algorithme) return nullptr;
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithme.get());
    if (OBJ_obj2nid(oid) != NID_rsaEncryption) {
        ERR_raise(ERR_LIB_EVP, EVP_R_EXPECTING_AN_RSA_KEY);
        return nullptr;
    }
    const std::unique_ptr<ASN1_BIT_STRING, LiberateurObjetC<ASN1_BIT_STRING_free>> bits(
        d2i_ASN1_BIT_STRING(nullptr, &p, fin - p));
    if (!bits) return nullptr;
    // Each d2i call moved p past what it read, so bytes left over inside the SEQUENCE make p
    // differ from fin.
    if (p != fin) return structure_invalide();
    const unsigned char* cle = ASN1_STRING_get0_data(bits.get());
    return PtrCle(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cle, ASN1_STRING_length(bits.get())));
}

namespace {

std::string empreinte_der(const unsigned char* der, std::size_t taille)
{
    const auto empreinte = empreinte_sha256({der, taille});
    return empreinte ? texte_hexa(*empreinte, Casse::minuscules) : std::string();
}

} // namespace

std::string empreinte_cle(std::string_view base64)
{
    std::string der(base64.size(), '\0');
    // Four characters give three bytes: the 392 of a canonical 2048-bit key give 294, with no
    // padding to count.
    const int taille =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (taille <= 0) return {};
    return empreinte_der(reinterpret_cast<const unsigned char*>(der.data()), static_cast<std::size_t>(taille));
}

PtrCle lire_pem_rsa(std::string_view pem, bool* bloc_public)
{
    PtrBio source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    char* nom = nullptr;
    char* entete = nullptr;
    unsigned char* der = nullptr;
    long taille = 0;
    if (bloc_public != nullptr) *bloc_public = false;
    if (!source || PEM_read_bio(source.get(), &nom, &entete, &der, &taille) != 1) return nullptr;
    // Owned before the name is tested, so that the early return below frees all three buffers.
    const PtrOctets possede_nom(reinterpret_cast<unsigned char*>(nom));
    const PtrOctets possede_entete(reinterpret_cast<unsigned char*>(entete));
    const PtrOctets possede_der(der);
    if (std::strcmp(nom, PEM_STRING_PUBLIC) != 0) return nullptr;
    // Set before decoding, so that lire_cle_pem can tell a missing block from one whose key is
    // refused.
    if (bloc_public != nullptr) *bloc_public = true;
    return decoder_spki_rsa(der, taille);
}

Resultat<CleConnue> lire_cle_pem(std::string_view pem)
{
    bool bloc_public = false;
    PtrCle cle = lire_pem_rsa(pem, &bloc_public);
    if (!bloc_public) {
        ERR_clear_error();
        return Echec(MSG_CLE_PEM_ILLISIBLE);
    }
    // Whatever a refused decoding queued is dropped here, so that it does not linger into later
    // OpenSSL calls.
    ERR_clear_error();
    if (!cle || EVP_PKEY_get_bits(cle.get()) != BITS_ATTENDUS) return Echec(MSG_CLE_PAS_RSA_2048);
    unsigned char* der = nullptr;
    // Given a null der, i2d_PUBKEY allocates the buffer itself; possede frees it on every return.
    const int taille = i2d_PUBKEY(cle.get(), &der);
    const PtrOctets possede(der);
    if (taille <= 0) return echec_openssl(MSG_CLE_PAS_RSA_2048);
    // For 294 bytes, 4 * (296 / 3) + 1 = 393: 392 characters and the NUL that EVP_EncodeBlock
    // writes, which the resize drops.
    std::string base64(4 * ((static_cast<std::size_t>(taille) + 2) / 3) + 1, '\0');
    const int longueur = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, taille);
    base64.resize(static_cast<std::size_t>(longueur));
    return CleConnue{std::move(base64), empreinte_der(der, static_cast<std::size_t>(taille))};
}
