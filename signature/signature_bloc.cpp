#include "signature/signature_bloc.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/pemerr.h>
#include <openssl/proverr.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "commun/fichier.hpp"
#include "commun/hexa.hpp"
#include "signature/messages_signature.hpp"
#include "commun/openssl.hpp"

// The pass phrase and the key's primes must never reach a core file, nor
// another process of the same user through ptrace or /proc.
void interdire_les_vidages_memoire()
{
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit aucun{0, 0};
    ::setrlimit(RLIMIT_CORE, &aucun);
}

const char* choisir_cle(const char* cle_en_argument, const char* cle_par_defaut)
{
    if (cle_en_argument != nullptr) return cle_en_argument;
    const char* variable = std::getenv(VARIABLE_CLE_PRIVEE);
    return variable != nullptr && *variable != '\0' ? variable : cle_par_defaut;
}

// Any PEM private key the library reads (traditional or PKCS #8, plain or
// encrypted; blocks of other types before it are skipped), kept only if it
// is RSA. An encrypted key is unlocked through the library's own prompt,
// which uses the controlling terminal, or standard error and standard input
// when there is none.
namespace {

// The library's pass-phrase callback, giving the one read beforehand.
int donner_phrase_secrete(char* tampon, int taille, int, void* donnee)
{
    const std::string_view texte = static_cast<const PhraseSecrete*>(donnee)->texte();
    if (taille < 0 || texte.size() > static_cast<std::size_t>(taille)) return -1;
    std::copy(texte.begin(), texte.end(), tampon);
    return static_cast<int>(texte.size());
}

// Whether the library could not decrypt the key: with a pass phrase, the
// wrong one, most likely.
bool dechiffrement_refuse()
{
    const auto refus = [](unsigned long erreur) {
        return (ERR_GET_LIB(erreur) == ERR_LIB_PEM && ERR_GET_REASON(erreur) == PEM_R_BAD_DECRYPT) ||
               (ERR_GET_LIB(erreur) == ERR_LIB_PROV && ERR_GET_REASON(erreur) == PROV_R_BAD_DECRYPT) ||
               (ERR_GET_LIB(erreur) == ERR_LIB_EVP && ERR_GET_REASON(erreur) == EVP_R_BAD_DECRYPT);
    };
    return refus(ERR_peek_error()) || refus(ERR_peek_last_error());
}

} // namespace

Resultat<PtrCle> lire_cle_privee(const char* chemin, const PhraseSecrete* phrase)
{
    PtrCle cle;
    {
        PtrBio source(BIO_new_file(chemin, "r"));
        if (source) {
            cle.reset(PEM_read_bio_PrivateKey(source.get(), nullptr,
                                              phrase != nullptr ? donner_phrase_secrete : nullptr,
                                              const_cast<PhraseSecrete*>(phrase)));
        }
    }
    if (cle && !EVP_PKEY_is_a(cle.get(), "RSA")) {
        // Say why in the report, which would otherwise be empty.
        ERR_raise(ERR_LIB_EVP, EVP_R_EXPECTING_AN_RSA_KEY);
        cle.reset();
    }
    if (!cle) {
        Echec echec(MSG_LECTURE_CLE_PRIVEE);
        // Said in words before the library's report, which says it its way.
        if (dechiffrement_refuse()) echec.texte(MSG_PHRASE_PROBABLEMENT_FAUSSE);
        return std::move(echec.rapport_openssl());
    }
    return cle;
}

Resultat<PtrCle> lire_cle_privee_selon_source(const char* chemin, const char* source_phrase)
{
    if (source_phrase == nullptr) return lire_cle_privee(chemin);
    PhraseSecrete phrase;
    if (auto lue = phrase.lire(source_phrase); !lue) return std::move(lue.echec());
    auto cle = lire_cle_privee(chemin, &phrase);
    phrase.effacer();
    return cle;
}

Resultat<DateHeure> lire_date_heure_locale()
{
    const std::time_t maintenant = std::time(nullptr);
    std::tm local{};
    char texte[64];
    if (maintenant == static_cast<std::time_t>(-1) || ::localtime_r(&maintenant, &local) == nullptr ||
        std::snprintf(texte, sizeof texte, "%4d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min) != static_cast<int>(TAILLE_DATE_HEURE))
        return Echec(MSG_HORLOGE);
    DateHeure date_heure{};
    std::copy_n(texte, TAILLE_DATE_HEURE, date_heure.begin());
    return date_heure;
}

BlocSigne former_bloc(const Empreinte& empreinte, const DateHeure& date_heure)
{
    BlocSigne bloc{};
    std::copy(empreinte.begin(), empreinte.end(), bloc.begin());
    std::copy_n(date_heure.begin(), TAILLE_DATE_HEURE, bloc.begin() + TAILLE_EMPREINTE);
    return bloc;
}

// PKCS #1 v1.5 type 1 padding applied to the bare block: no digest
// algorithm is set, so no DigestInfo is added.
Resultat<SignatureCalculee> signer_bloc(EVP_PKEY* cle, const BlocSigne& bloc)
{
    const int taille_cle = EVP_PKEY_get_size(cle);
    SignatureCalculee signature;
    if (taille_cle > 0) signature.octets.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(taille_cle)]);
    if (!signature.octets) return echec_openssl(MSG_ALLOCATION);
    signature.taille = static_cast<std::size_t>(taille_cle);
    PtrContexteCle contexte(EVP_PKEY_CTX_new_from_pkey(nullptr, cle, nullptr));
    if (!contexte || EVP_PKEY_sign_init(contexte.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(contexte.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(contexte.get(), signature.octets.get(), &signature.taille, bloc.data(), bloc.size()) != 1)
        return echec_openssl(MSG_CALCUL_SIGNATURE);
    return signature;
}
