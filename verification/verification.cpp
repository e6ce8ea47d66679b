#include "verification/verification.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <openssl/asn1.h>
#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/rsa.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "commun/sortie_atomique.hpp"
#include "partenaires/cle_publique.hpp"
#include "commun/hexa.hpp"
#include "verification/messages_verification.hpp"
#include "commun/openssl.hpp"
#include "commun/sortie_erreur.hpp"

namespace {

// The key text read from the accreditation: Base64 characters, terminated.
using CleLue = std::array<char, TAILLE_CLE_BASE64 + 1>;

Resultat<> decoder_cle(const ElementsSignature& elements, CleLue& cle)
{
    if (hexa_vers_binaire(elements.cle_hexa, TAILLE_CLE_BASE64, reinterpret_cast<unsigned char*>(cle.data())))
        return {};
    return Echec(MSG_CONVERSION_HEXA);
}

bool est_caractere_base64(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// The key text comes from the interchange: any byte that has no place in
// Base64 (a line feed, a terminal escape) is shown as \xNN, so that the
// report cannot forge lines or drive the terminal of whoever reads it.
std::string texte_base64_lisible(const char* texte)
{
    std::string lisible;
    for (; *texte != '\0'; ++texte) {
        const auto octet = static_cast<unsigned char>(*texte);
        if (est_caractere_base64(octet)) {
            lisible += static_cast<char>(octet);
        } else {
            lisible += "\\x" + texte_hexa({&octet, 1});
        }
    }
    return lisible;
}

// The pinned key is compared before any RSA work.
Resultat<> verifier_cle_attendue(const CleLue& cle, std::string_view cle_attendue)
{
    if (cle_attendue.size() == TAILLE_CLE_BASE64 &&
        std::memcmp(cle.data(), cle_attendue.data(), TAILLE_CLE_BASE64) == 0)
        return {};
    Echec echec(MSG_CLE_DIFFERENTE);
    echec.texte(MSG_CLE_LUE).exterieur(texte_base64_lisible(cle.data())).texte(MSG_FIN_LIGNE);
    echec.texte(MSG_CLE_ATTENDUE).exterieur(cle_attendue).texte(MSG_FIN_LIGNE);
    // The keys as the README and --version name them: by fingerprint.
    const std::string lue = empreinte_cle({cle.data(), TAILLE_CLE_BASE64});
    echec.texte(MSG_EMPREINTE_CLE_LUE);
    if (lue.empty()) {
        echec.texte(MSG_EMPREINTE_ILLISIBLE);
    } else {
        echec.exterieur(lue);
    }
    echec.texte(MSG_FIN_LIGNE).texte(MSG_EMPREINTE_CLE_ATTENDUE).exterieur(empreinte_cle(cle_attendue));
    echec.texte(MSG_FIN_LIGNE);
    return echec;
}

// RFC 7468 text of the key: lines of 64 characters between the labels.
std::string envelopper_pem(const CleLue& cle)
{
    std::string pem = "-----BEGIN PUBLIC KEY-----";
    for (std::size_t i = 0; i < TAILLE_CLE_BASE64; i += 64) {
        pem += '\n';
        pem.append(cle.data() + i, std::min<std::size_t>(64, TAILLE_CLE_BASE64 - i));
    }
    pem += "\n-----END PUBLIC KEY-----";
    return pem;
}

// The key from its PEM text, read through an in-memory source.
Resultat<PtrCle> lire_cle_publique(const std::string& pem)
{
    PtrCle cle = lire_pem_rsa(pem);
    if (!cle) return echec_openssl(MSG_LECTURE_CLE_PUBLIQUE);
    return cle;
}

// A digest that failed during the extraction is said here, where digest
// failures come: after the key checks.
Resultat<> verifier_empreinte(const ElementsSignature& elements)
{
    if (elements.echec_empreinte) return *elements.echec_empreinte;
    return {};
}

Resultat<> verifier_format_date(const ElementsSignature& elements)
{
    if (::strnlen(elements.date_heure.data(), elements.date_heure.size()) == TAILLE_DATE_HEURE) return {};
    return Echec(MSG_DATE_FORMAT);
}

using SignatureLue = std::array<unsigned char, TAILLE_SIGNATURE>;
// Room for whatever the recovery gives back; only the digest is compared.
using BlocRecupere = std::array<unsigned char, 512>;

Resultat<> decoder_signature(const ElementsSignature& elements, SignatureLue& signature)
{
    if (hexa_vers_binaire(elements.signature_hexa, TAILLE_SIGNATURE, signature.data())) return {};
    return Echec(MSG_CONVERSION_HEXA);
}

// Public-key operation and check of the PKCS #1 v1.5 type 1 padding; the
// block was signed bare, so no digest algorithm is set. Gives the length of
// what was recovered.
Resultat<std::size_t> recuperer_bloc_signe(EVP_PKEY* cle, const SignatureLue& signature, BlocRecupere& bloc)
{
    PtrContexteCle contexte(EVP_PKEY_CTX_new_from_pkey(nullptr, cle, nullptr));
    std::size_t taille = bloc.size();
    if (contexte && EVP_PKEY_verify_recover_init(contexte.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(contexte.get(), RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_verify_recover(contexte.get(), bloc.data(), &taille, signature.data(), signature.size()) == 1)
        return taille;
    return echec_openssl(MSG_DECHIFFREMENT);
}

// Only a block of exactly the signed length can match: under a small public
// exponent, a forger can make the padding and the first bytes come out
// right and leave garbage after them, which a real signature never has.
bool bloc_correspond(const Empreinte& empreinte, const BlocRecupere& bloc, std::size_t taille_bloc)
{
    return taille_bloc == TAILLE_BLOC_SIGNE && std::memcmp(empreinte.data(), bloc.data(), empreinte.size()) == 0;
}

// A key that is not trusted: a refusal of the interchange, not a failure of
// the verification.
Jugement refuser(Echec&& pourquoi)
{
    Jugement jugement;
    jugement.verdict = Verdict::refus;
    jugement.refus.emplace(std::move(pourquoi));
    return jugement;
}

} // namespace

Resultat<Jugement> juger_signature(const ElementsSignature& elements, const Confiance& confiance)
{
    CleLue cle_lue{};
    if (auto decodee = decoder_cle(elements, cle_lue); !decodee) return std::move(decodee.echec());
    Jugement jugement;
    jugement.empreinte_lue = empreinte_cle({cle_lue.data(), TAILLE_CLE_BASE64});
    // A refusal names the key it refused too.
    const auto refuser_la_cle = [&](Echec&& pourquoi) {
        Jugement refus = refuser(std::move(pourquoi));
        refus.empreinte_lue = jugement.empreinte_lue;
        return refus;
    };
    if (confiance.partenaires != nullptr) {
        auto retenue =
            confiance.partenaires->retenir(elements.en_tetes, {cle_lue.data(), TAILLE_CLE_BASE64}, aujourd_hui());
        if (!retenue) return refuser_la_cle(std::move(retenue.echec()));
        jugement.cle_retenue = std::move(*retenue);
    } else {
        if (auto attendue = verifier_cle_attendue(cle_lue, confiance.cle_attendue); !attendue)
            return refuser_la_cle(std::move(attendue.echec()));
        jugement.cle_retenue.empreinte = empreinte_cle(confiance.cle_attendue);
    }
    auto cle = lire_cle_publique(envelopper_pem(cle_lue));
    if (!cle) return std::move(cle.echec());

    if (auto digeree = verifier_empreinte(elements); !digeree) return std::move(digeree.echec());
    if (auto datee = verifier_format_date(elements); !datee) return std::move(datee.echec());

    SignatureLue signature{};
    BlocRecupere bloc{};
    if (auto decodee = decoder_signature(elements, signature); !decodee) return std::move(decodee.echec());
    auto taille_bloc = recuperer_bloc_signe(cle->get(), signature, bloc);
    if (!taille_bloc) return std::move(taille_bloc.echec());
    jugement.verdict = Verdict::ok;
    jugement.calculee = elements.empreinte_groupe;
    if (bloc_correspond(elements.empreinte_groupe, bloc, *taille_bloc)) {
        jugement.date_signee.assign(reinterpret_cast<const char*>(bloc.data()) + TAILLE_EMPREINTE,
                                    TAILLE_BLOC_SIGNE - TAILLE_EMPREINTE);
        return jugement;
    }
    jugement.verdict = Verdict::ko;
    std::copy_n(bloc.begin(), TAILLE_EMPREINTE, jugement.dechiffree.begin());
    return jugement;
}

std::optional<std::time_t> instant_signe(std::string_view date)
{
    const std::string texte(date);
    std::tm lue{};
    const char* fin = texte.size() == TAILLE_DATE_HEURE ? ::strptime(texte.c_str(), "%Y%m%d%H%M", &lue) : nullptr;
    if (fin == nullptr || *fin != '\0') return std::nullopt;
    // A day the month does not have (31 April) comes back as another.
    std::tm normalisee = lue;
    const std::time_t instant = ::timegm(&normalisee);
    if (normalisee.tm_mday != lue.tm_mday || normalisee.tm_mon != lue.tm_mon || normalisee.tm_hour != lue.tm_hour)
        return std::nullopt;
    return instant;
}

bool signee_avant_sa_cle(std::string_view date_signee, const CleRetenue& cle)
{
    if (!cle.premier_jour) return false;
    const auto instant = instant_signe(date_signee);
    return instant && *instant < static_cast<std::time_t>(*cle.premier_jour) * 86400 - ECART_DE_FUSEAU_MAXIMAL;
}

Echec refus_signee_avant_sa_cle(const Jugement& jugement)
{
    Echec echec(MSG_SIGNEE_AVANT_LA_CLE_DEBUT);
    echec.exterieur(jugement.date_signee).texte(MSG_SIGNEE_AVANT_LA_CLE_MILIEU);
    echec.exterieur(jugement.cle_retenue.partenaire).texte(MSG_SIGNEE_AVANT_LA_CLE_FIN);
    echec.texte(texte_jour(jugement.cle_retenue.premier_jour.value_or(0)).c_str()).texte(")\n");
    return echec;
}

std::string texte_rapport_ko(const Jugement& jugement)
{
    std::string texte = MSG_HASH_CALCULE.c_str();
    texte += texte_hexa(jugement.calculee);
    texte += MSG_SIGNATURE_DECRYPTEE.c_str();
    texte += texte_hexa(jugement.dechiffree);
    texte += MSG_FIN_LIGNE;
    return texte;
}

void ecrire_rapport_ko(const Jugement& jugement)
{
    ecrire_message(texte_rapport_ko(jugement).c_str());
}

std::string_view texte_du_verdict(Verdict verdict)
{
    const auto sans_fin_de_ligne = [](std::string_view ligne) { return ligne.substr(0, ligne.size() - 1); };
    switch (verdict) {
    case Verdict::ok:
        return sans_fin_de_ligne(MSG_SIGNATURE_OK);
    case Verdict::ko:
        return sans_fin_de_ligne(MSG_SIGNATURE_KO);
    case Verdict::erreur:
    case Verdict::refus:
        break;
    }
    return {};
}

Resultat<int> rendre_verdict(const ElementsSignature& elements, const Confiance& confiance, SortieAtomique* copie)
{
    auto jugement = juger_signature(elements, confiance);
    if (!jugement) return std::move(jugement.echec());
    if (jugement->verdict == Verdict::refus) return std::move(*jugement->refus);
    if (signee_avant_sa_cle(jugement->date_signee, jugement->cle_retenue)) return refus_signee_avant_sa_cle(*jugement);
    if (jugement->verdict == Verdict::ok) {
        // The copy of what was verified takes its name first: an OK is
        // never written for a copy that is not there.
        if (copie != nullptr) {
            if (auto nommee = copie->terminer(); !nommee) return std::move(nommee.echec());
        }
        std::fputs(MSG_SIGNATURE_OK, stdout);
    } else {
        // The KO line comes before its report.
        std::fputs(MSG_SIGNATURE_KO, stdout);
        ecrire_rapport_ko(*jugement);
    }
    // A verdict that could not be written is not a verdict: status 1. The
    // copy, already in place of any previous one, is kept and said so:
    // removing it would leave neither the old content nor the new.
    auto ecrit = terminer_sortie_standard();
    if (ecrit) return 0;
    if (copie != nullptr && copie->nom_en_place())
        ecrit.echec().texte(MSG_VERDICT_NON_ECRIT_DEBUT).exterieur(copie->chemin()).texte(MSG_FIN_LIGNE);
    return std::move(ecrit.echec());
}

std::string_view cle_refusee(const CleDeConstruction& construction)
{
    return construction.de_demonstration ? std::string_view{} : construction.demonstration;
}

Resultat<std::optional<Partenaires>> lire_les_partenaires(const char* donne, const CleDeConstruction& construction,
                                                          std::optional<std::string_view> seul)
{
    auto chemin = fichier_des_partenaires(donne);
    if (!chemin) return std::move(chemin.echec());
    if (!*chemin) {
        if (construction.attendue.empty())
            return Echec(MSG_SANS_CONFIANCE_DEBUT, fichier_des_partenaires_installe(), MSG_SANS_CONFIANCE_FIN);
        return std::optional<Partenaires>();
    }
    auto partenaires = Partenaires::lire(**chemin, cle_refusee(construction), seul);
    if (!partenaires) return std::move(partenaires.echec());
    if (auto lues = partenaires->lire_toutes_les_cles(); !lues) return std::move(lues.echec());
    return std::optional<Partenaires>(std::move(*partenaires));
}

void ecrire_version_cle_attendue(const CleDeConstruction& construction)
{
    if (construction.attendue.empty()) {
        ecrire_texte(stdout, MSG_VERSION_SANS_CLE);
        std::fputs(fichier_des_partenaires_installe(), stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        return;
    }
    ecrire_texte(stdout, MSG_VERSION_CLE);
    std::fputs(empreinte_cle(construction.attendue).c_str(), stdout);
    std::fputs(MSG_FIN_LIGNE, stdout);
    ecrire_texte(stdout, MSG_VERSION_COMMANDE);
    if (construction.de_demonstration) ecrire_texte(stdout, MSG_VERSION_DEMO);
}
