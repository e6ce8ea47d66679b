/*
 * Opens a signing key from a PEM file or a PKCS#11 token, and signs blocks with it. Opening
 * settles which: a token stays held beside its public half, a file leaves only the private key,
 * and signing follows whichever is there. The public half is also turned into accreditation text.
 */
#include "signature/cle_de_signature.hpp"

#include <algorithm>
#include <openssl/x509.h>

#include "commun/hexa.hpp"
#include "commun/presentation.hpp"
#include "signature/messages_signature.hpp"

#ifdef SIGNATURE_PKCS11
#include "signature/jeton_pkcs11.hpp"
#else
// Without p11-kit, no token is ever opened: the type only has to be whole
// for the key's destructor.
class JetonPkcs11 {
public:
    // Never reached, since opening fails first in this build; it lets signer() compile.
    Resultat<SignatureCalculee> signer(const BlocSigne&) const { return Echec(MSG_PKCS11_NON_PRIS_EN_CHARGE); }
};
#endif

bool est_uri_pkcs11(std::string_view cle)
{
    return cle.starts_with("pkcs11:");
}

bool pkcs11_pris_en_charge()
{
#ifdef SIGNATURE_PKCS11
    return true;
#else
    return false;
#endif
}

void ecrire_version_pkcs11()
{
    ecrire_ligne_de_version(MSG_VERSION_PKCS11, pkcs11_pris_en_charge() ? MSG_PKCS11_OUI : MSG_PKCS11_NON);
}

// Defined here because the header only declares JetonPkcs11, and unique_ptr needs the whole type
// to delete it.
CleDeSignature::CleDeSignature(CleDeSignature&&) noexcept = default;
CleDeSignature& CleDeSignature::operator=(CleDeSignature&&) noexcept = default;
CleDeSignature::~CleDeSignature() = default;

Resultat<CleDeSignature> CleDeSignature::ouvrir(const char* cle, const char* source_phrase, GardeDuPin* garde)
{
    CleDeSignature ouverte;
    if (!est_uri_pkcs11(cle)) {
        auto lue = lire_cle_privee_selon_source(cle, source_phrase);
        if (!lue) return std::move(lue.echec());
        ouverte.cle_ = std::move(*lue);
        return ouverte;
    }
#ifdef SIGNATURE_PKCS11
    auto jeton = JetonPkcs11::ouvrir(cle, source_phrase, garde);
    if (!jeton) return std::move(jeton.echec());
    auto publique = (*jeton)->cle_publique();
    if (!publique) return std::move(publique.echec());
    ouverte.cle_ = std::move(*publique);
    ouverte.jeton_ = std::move(*jeton);
    return ouverte;
#else
    static_cast<void>(garde);
    return Echec(MSG_PKCS11_NON_PRIS_EN_CHARGE);
#endif
}

Resultat<SignatureCalculee> CleDeSignature::signer(const BlocSigne& bloc) const
{
    // The token goes first: with one, cle_ holds no private part to sign with.
    if (jeton_) return jeton_->signer(bloc);
    return signer_bloc(cle_.get(), bloc);
}

Resultat<std::string> texte_cle_publique(EVP_PKEY* cle)
{
    unsigned char* der = nullptr;
    // i2d_PUBKEY allocates the buffer because der is null; another key size gives -1 and leaves it
    // null.
    const int taille_der = EVP_PKEY_get_bits(cle) == 2048 ? i2d_PUBKEY(cle, &der) : -1;
    const std::unique_ptr<unsigned char, LiberateurObjetC<liberer_memoire_openssl>> possede_der(der);
    // Usual exponent 65537: 294 bytes of DER give 4 * 98 = 392 characters, plus the NUL
    // EVP_EncodeBlock writes.
    std::string base64(4 * ((static_cast<std::size_t>(std::max(taille_der, 0)) + 2) / 3) + 1, '\0');
    if (taille_der <= 0 || EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, taille_der) !=
                               static_cast<int>(TAILLE_CLE_BASE64))
        return Echec(MSG_CLE_PAS_2048);
    return texte_hexa({reinterpret_cast<const unsigned char*>(base64.data()), TAILLE_CLE_BASE64});
}
