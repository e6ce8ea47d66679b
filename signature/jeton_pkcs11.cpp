#include "signature/jeton_pkcs11.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <p11-kit/p11-kit.h>
#include <p11-kit/uri.h>

#include "commun/sortie_erreur.hpp"
#include "signature/messages_signature.hpp"
#include "signature/phrase_secrete.hpp"
#include "signature/uri_pkcs11.hpp"

namespace {

using PtrUri = std::unique_ptr<P11KitUri, LiberateurObjetC<p11_kit_uri_free>>;
using PtrParametres = std::unique_ptr<OSSL_PARAM, LiberateurObjetC<OSSL_PARAM_free>>;
using PtrConstructeur = std::unique_ptr<OSSL_PARAM_BLD, LiberateurObjetC<OSSL_PARAM_BLD_free>>;
using PtrNombre = std::unique_ptr<BIGNUM, LiberateurObjetC<BN_free>>;

// A token that is gone, or a session that went with it.
bool jeton_parti(CK_RV rv)
{
    return rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_SESSION_HANDLE_INVALID ||
           rv == CKR_SESSION_CLOSED || rv == CKR_DEVICE_ERROR || rv == CKR_TOKEN_NOT_RECOGNIZED;
}

// A call that failed, named with the token's code and its name.
Echec echec_appel(const char* appel, CK_RV rv)
{
    // Tested before the code is formatted, so a token pulled out gives the same message whichever
    // call noticed it.
    if (jeton_parti(rv)) return Echec(MSG_PKCS11_RETIRE);
    char code[32];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(rv));
    const char* nom = p11_kit_strerror(rv);
    Echec echec(MSG_PKCS11_APPEL_DEBUT);
    echec.texte(appel).texte(MSG_PKCS11_APPEL_MILIEU).texte(code);
    if (nom != nullptr) echec.texte(" (").exterieur(nom).texte(")");
    return std::move(echec.texte(MSG_FIN_LIGNE));
}

// An attribute's value, its size asked first; nothing when the object has
// none, or keeps it secret.
std::optional<std::vector<unsigned char>> attribut(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session,
                                                   CK_OBJECT_HANDLE objet, CK_ATTRIBUTE_TYPE type)
{
    // A null pValue makes the call report only the length; a length of -1 means the value is not
    // available.
    CK_ATTRIBUTE demande{type, nullptr, 0};
    if (module->C_GetAttributeValue(session, objet, &demande, 1) != CKR_OK ||
        demande.ulValueLen == static_cast<CK_ULONG>(-1))
        return std::nullopt;
    std::vector<unsigned char> valeur(demande.ulValueLen);
    demande.pValue = valeur.data();
    if (module->C_GetAttributeValue(session, objet, &demande, 1) != CKR_OK) return std::nullopt;
    // The second call sets the length actually written, which may be less than the one announced.
    valeur.resize(demande.ulValueLen);
    return valeur;
}

// Why the URI can match nothing, with the URI as it may be shown.
Echec choix_impossible_dit(const std::string& montre, const ChoixImpossible& impossible)
{
    Echec echec(MSG_PKCS11_IMPOSSIBLE_DEBUT);
    echec.exterieur(montre).texte(MSG_PKCS11_IMPOSSIBLE_MILIEU);
    if (!impossible.attribut.empty()) echec.texte(MSG_PKCS11_L_ATTRIBUT).exterieur(impossible.attribut);
    return std::move(echec.texte(impossible.raison));
}

// The module of module-path where p11-kit would look for it (a path that is
// not absolute is in p11-kit's folder of modules), when it is a regular
// file: a named pipe or a device would hold the load for ever, and a
// directory is no module. The load then takes this same path.
Resultat<std::string> chemin_du_module(const char* chemin)
{
    std::string complet = chemin;
    if (!complet.starts_with('/')) complet = std::string(DOSSIER_MODULES_P11KIT) + "/" + complet;
    struct stat etat {};
    if (::stat(complet.c_str(), &etat) != 0) return echec_fichier(MSG_PKCS11_MODULE_DEBUT, complet, MSG_FIN_LIGNE);
    if (!S_ISREG(etat.st_mode))
        return Echec(MSG_PKCS11_MODULE_PAS_FICHIER_DEBUT, complet, MSG_PKCS11_MODULE_PAS_FICHIER_FIN);
    return complet;
}

// The file a pin-source names: "file:CHEMIN", or the path itself.
std::string fichier_de_pin_source(std::string_view source)
{
    return std::string(source.starts_with("file:") ? source.substr(5) : source);
}

// Where the PIN comes from, in the order the opening reads them:
// --phrase-secrete, else pin-source, else pin-value, else the token's own
// pad when it has one; nothing when none gives it.
std::optional<SourceDuPin> source_du_pin(P11KitUri* uri, const char* source_phrase, const CK_TOKEN_INFO& jeton)
{
    if (source_phrase != nullptr) {
        const std::string_view source = source_phrase;
        SourceDuPin pin{std::string(source), std::nullopt};
        if (source.starts_with("file:")) pin.fichier = std::string(source.substr(5));
        return pin;
    }
    if (const char* source = p11_kit_uri_get_pin_source(uri))
        return SourceDuPin{"pin-source dans l'URI", fichier_de_pin_source(source)};
    if (p11_kit_uri_get_pin_value(uri) != nullptr) return SourceDuPin{"pin-value dans l'URI", std::nullopt};
    if ((jeton.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0) return SourceDuPin{"", std::nullopt, true};
    return std::nullopt;
}

// The PIN from its source; nothing read for the token's pad.
Resultat<> lire_pin(PhraseSecrete& pin, P11KitUri* uri, const char* source_phrase)
{
    if (source_phrase != nullptr) return pin.lire(source_phrase);
    if (const char* source = p11_kit_uri_get_pin_source(uri)) {
        auto lu = pin.lire("file:" + fichier_de_pin_source(source));
        if (lu) return {};
        // Said by its form only: a PIN typed there by mistake must not
        // reach a log.
        Echec echec(MSG_PKCS11_PIN_SOURCE_ILLISIBLE);
        const std::string_view texte = source;
        if (const std::size_t deux_points = texte.find(':'); deux_points != std::string_view::npos)
            echec.texte(MSG_PKCS11_FORME_DEBUT).exterieur(texte.substr(0, deux_points + 1)).texte(MSG_PKCS11_FORME_FIN);
        return std::move(echec.texte(MSG_FIN_LIGNE).cause(lu.echec().cause_systeme()));
    }
    if (const char* valeur = p11_kit_uri_get_pin_value(uri)) {
        ecrire_message(MSG_PKCS11_PIN_EN_CLAIR);
        return pin.lire_texte(valeur);
    }
    return {};
}

// Whether the token refused the PIN itself, rather than failed: by its
// answer, or by what it says afterwards of the tries left.
bool pin_refuse(CK_RV rv, CK_FLAGS drapeaux_apres)
{
    constexpr CK_FLAGS ESSAIS_USES = CKF_USER_PIN_LOCKED | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_COUNT_LOW;
    return rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LOCKED || rv == CKR_PIN_INVALID || rv == CKR_PIN_LEN_RANGE ||
           (drapeaux_apres & ESSAIS_USES) != 0;
}

// One login, never more: a loop would spend the token's tries, and a token
// that says its PIN is locked is not asked at all. True when this login
// is one to end (not one already open).
Resultat<bool> se_connecter(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, CK_SLOT_ID fente,
                            const CK_TOKEN_INFO& jeton, P11KitUri* uri, const char* source_phrase, GardeDuPin* garde)
{
    const auto source = source_du_pin(uri, source_phrase, jeton);
    if (!source) return Echec(MSG_PKCS11_PIN_ABSENT);
    if (garde != nullptr) {
        if (auto permise = garde->avant_connexion(*source); !permise) return std::move(permise.echec());
    }
    const auto refus = [&](Echec echec) -> Resultat<bool> {
        if (garde != nullptr) garde->apres_connexion(true);
        return echec;
    };
    if ((jeton.flags & CKF_USER_PIN_LOCKED) != 0) return refus(Echec(MSG_PKCS11_PIN_BLOQUE));
    PhraseSecrete pin;
    if (auto lu = lire_pin(pin, uri, source_phrase); !lu) return std::move(lu.echec());
    const std::string_view texte_pin = pin.texte();
    const CK_RV rv = module->C_Login(
        session, CKU_USER,
        source->clavier ? nullptr : reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(texte_pin.data())),
        source->clavier ? 0 : texte_pin.size());
    pin.effacer();
    if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
        if (garde != nullptr) garde->apres_connexion(false);
        return rv == CKR_OK;
    }
    CK_TOKEN_INFO apres{};
    const CK_FLAGS drapeaux = module->C_GetTokenInfo(fente, &apres) == CKR_OK ? apres.flags : 0;
    if (rv == CKR_PIN_LOCKED) return refus(Echec(MSG_PKCS11_PIN_BLOQUE));
    Echec echec = rv == CKR_PIN_INCORRECT ? Echec(MSG_PKCS11_PIN_FAUX) : echec_appel("C_Login", rv);
    if ((drapeaux & CKF_USER_PIN_LOCKED) != 0) {
        echec.texte(MSG_PKCS11_PIN_BLOQUE);
    } else if ((drapeaux & CKF_USER_PIN_FINAL_TRY) != 0) {
        echec.texte(MSG_PKCS11_PIN_DERNIER);
    } else if ((drapeaux & CKF_USER_PIN_COUNT_LOW) != 0) {
        echec.texte(MSG_PKCS11_PIN_PEU);
    }
    if (!pin_refuse(rv, drapeaux)) return echec;
    return refus(std::move(echec));
}

// What the URI names that no token has, with the URI as it may be shown.
Echec non_trouve(const char* debut, const std::string& montre)
{
    return std::move(Echec(debut).exterieur(montre).texte(MSG_PKCS11_FIN_GUILLEMET));
}

} // namespace

// What the opening took, given back in the reverse order when it goes; and
// the opening's steps, in their order: the modules, the token, the
// session, the login, the key.
struct JetonPkcs11::Etat {
    CK_FUNCTION_LIST** inscrits = nullptr; // the modules registered with p11-kit, when loaded so
    CK_FUNCTION_LIST* charge = nullptr;    // the module of module-path, when loaded so
    bool charge_initialise = false;
    CK_FUNCTION_LIST* module = nullptr; // the one that holds the token
    CK_SLOT_ID fente = 0;
    CK_TOKEN_INFO jeton{};
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    // True only when our own C_Login succeeded; a login found already in place is not ours to end.
    bool connecte = false;
    CK_OBJECT_HANDLE cle = CK_INVALID_HANDLE;
    // Big-endian bytes. The modulus is stored without leading zeros, 256 bytes long, so its size
    // is also that of a signature.
    std::vector<unsigned char> module_rsa, exposant;

    Etat() = default;
    Etat(const Etat&) = delete;
    Etat& operator=(const Etat&) = delete;
    // The session is closed before the modules are released, since the calls that close it go
    // through the module's function table.
    ~Etat()
    {
        if (module != nullptr && session != CK_INVALID_HANDLE) {
            if (connecte) module->C_Logout(session);
            module->C_CloseSession(session);
        }
        if (inscrits != nullptr) p11_kit_modules_finalize_and_release(inscrits);
        if (charge != nullptr) {
            if (charge_initialise) p11_kit_module_finalize(charge);
            p11_kit_module_release(charge);
        }
    }

    Resultat<std::vector<CK_FUNCTION_LIST*>> charger_modules(P11KitUri* uri);
    bool choisir_jeton(P11KitUri* uri, const std::vector<CK_FUNCTION_LIST*>& candidats);
    Resultat<> ouvrir_session();
    Resultat<> se_connecter_si_demande(P11KitUri* uri, const char* source_phrase, GardeDuPin* garde);
    Resultat<> trouver_cle(P11KitUri* uri, const std::string& montre);
    Resultat<> lire_moitie_publique();

private:
    std::optional<CK_OBJECT_HANDLE> cle_publique_appariee() const;
};

// The modules the key may be in: the one of module-path, or those
// registered with p11-kit that match its module-name and module
// attributes.
Resultat<std::vector<CK_FUNCTION_LIST*>> JetonPkcs11::Etat::charger_modules(P11KitUri* uri)
{
    std::vector<CK_FUNCTION_LIST*> candidats;
    if (const char* demande = p11_kit_uri_get_module_path(uri)) {
        auto chemin = chemin_du_module(demande);
        if (!chemin) return std::move(chemin.echec());
        charge = p11_kit_module_load(chemin->c_str(), 0);
        charge_initialise = charge != nullptr && p11_kit_module_initialize(charge) == CKR_OK;
        if (!charge_initialise) return Echec(MSG_PKCS11_MODULE_DEBUT, *chemin, MSG_FIN_LIGNE);
        candidats.push_back(charge);
        return candidats;
    }
    inscrits = p11_kit_modules_load_and_initialize(0);
    if (inscrits == nullptr || inscrits[0] == nullptr) return Echec(MSG_PKCS11_AUCUN_MODULE);
    const char* const nom_voulu = p11_kit_uri_get_module_name(uri);
    for (CK_FUNCTION_LIST** inscrit = inscrits; *inscrit != nullptr; ++inscrit) {
        if (nom_voulu != nullptr) {
            char* const nom = p11_kit_module_get_name(*inscrit);
            const bool meme = nom != nullptr && std::strcmp(nom, nom_voulu) == 0;
            std::free(nom);
            if (!meme) continue;
        }
        CK_INFO information{};
        if ((*inscrit)->C_GetInfo(&information) != CKR_OK || !p11_kit_uri_match_module_info(uri, &information))
            continue;
        candidats.push_back(*inscrit);
    }
    return candidats;
}

// The first token present that matches, its module and its slot; false
// when none does.
bool JetonPkcs11::Etat::choisir_jeton(P11KitUri* uri, const std::vector<CK_FUNCTION_LIST*>& candidats)
{
    const CK_SLOT_ID fente_voulue = p11_kit_uri_get_slot_id(uri);
    for (CK_FUNCTION_LIST* candidat : candidats) {
        CK_ULONG nombre = 0;
        if (candidat->C_GetSlotList(CK_TRUE, nullptr, &nombre) != CKR_OK || nombre == 0) continue;
        std::vector<CK_SLOT_ID> fentes(nombre);
        if (candidat->C_GetSlotList(CK_TRUE, fentes.data(), &nombre) != CKR_OK) continue;
        fentes.resize(nombre);
        for (const CK_SLOT_ID f : fentes) {
            if (fente_voulue != static_cast<CK_SLOT_ID>(-1) && f != fente_voulue) continue;
            CK_SLOT_INFO information{};
            if (candidat->C_GetSlotInfo(f, &information) != CKR_OK || !p11_kit_uri_match_slot_info(uri, &information))
                continue;
            if (candidat->C_GetTokenInfo(f, &jeton) != CKR_OK || !p11_kit_uri_match_token_info(uri, &jeton)) continue;
            module = candidat;
            fente = f;
            return true;
        }
    }
    return false;
}

Resultat<> JetonPkcs11::Etat::ouvrir_session()
{
    if (const CK_RV rv = module->C_OpenSession(fente, CKF_SERIAL_SESSION, nullptr, nullptr, &session); rv != CKR_OK) {
        session = CK_INVALID_HANDLE;
        return echec_appel("C_OpenSession", rv);
    }
    return {};
}

// The login, when the token asks for one.
Resultat<> JetonPkcs11::Etat::se_connecter_si_demande(P11KitUri* uri, const char* source_phrase, GardeDuPin* garde)
{
    if ((jeton.flags & CKF_LOGIN_REQUIRED) == 0) return {};
    auto connexion = se_connecter(module, session, fente, jeton, uri, source_phrase, garde);
    if (!connexion) return std::move(connexion.echec());
    connecte = *connexion;
    return {};
}

// The private key the URI's object attributes name: one, and only one.
Resultat<> JetonPkcs11::Etat::trouver_cle(P11KitUri* uri, const std::string& montre)
{
    CK_ULONG nombre_attributs = 0;
    CK_ATTRIBUTE* const attributs = p11_kit_uri_get_attributes(uri, &nombre_attributs);
    std::vector<CK_ATTRIBUTE> modele(attributs, attributs + nombre_attributs);
    CK_OBJECT_CLASS classe = CKO_PRIVATE_KEY;
    if (std::none_of(modele.begin(), modele.end(), [](const CK_ATTRIBUTE& a) { return a.type == CKA_CLASS; }))
        modele.push_back({CKA_CLASS, &classe, sizeof classe});
    CK_OBJECT_HANDLE trouves[2];
    CK_ULONG nombre_trouves = 0;
    if (const CK_RV rv = module->C_FindObjectsInit(session, modele.data(), modele.size()); rv != CKR_OK)
        return echec_appel("C_FindObjectsInit", rv);
    const CK_RV cherche = module->C_FindObjects(session, trouves, 2, &nombre_trouves);
    module->C_FindObjectsFinal(session);
    if (cherche != CKR_OK) return echec_appel("C_FindObjects", cherche);
    if (nombre_trouves == 0) return non_trouve(MSG_PKCS11_OBJET_DEBUT, montre);
    if (nombre_trouves > 1)
        return std::move(Echec(MSG_PKCS11_PLUSIEURS_DEBUT).exterieur(montre).texte(MSG_PKCS11_PLUSIEURS_FIN));
    cle = trouves[0];
    return {};
}

// The public key of the same CKA_ID as the private key, when the token
// holds exactly one.
std::optional<CK_OBJECT_HANDLE> JetonPkcs11::Etat::cle_publique_appariee() const
{
    const auto identifiant = attribut(module, session, cle, CKA_ID);
    if (!identifiant) return std::nullopt;
    CK_OBJECT_CLASS publique = CKO_PUBLIC_KEY;
    std::vector<CK_ATTRIBUTE> recherche{{CKA_CLASS, &publique, sizeof publique},
                                        {CKA_ID, const_cast<unsigned char*>(identifiant->data()), identifiant->size()}};
    CK_OBJECT_HANDLE paire = CK_INVALID_HANDLE;
    CK_ULONG n = 0;
    if (module->C_FindObjectsInit(session, recherche.data(), recherche.size()) == CKR_OK) {
        module->C_FindObjects(session, &paire, 1, &n);
        module->C_FindObjectsFinal(session);
    }
    if (n != 1) return std::nullopt;
    return paire;
}

// The key is RSA of 2048 bits, allowed to sign; its modulus and exponent,
// on the private key or else on the public key of the same CKA_ID.
Resultat<> JetonPkcs11::Etat::lire_moitie_publique()
{
    CK_KEY_TYPE type = 0;
    CK_BBOOL peut_signer = CK_FALSE;
    CK_ATTRIBUTE proprietes[] = {{CKA_KEY_TYPE, &type, sizeof type}, {CKA_SIGN, &peut_signer, sizeof peut_signer}};
    if (const CK_RV rv = module->C_GetAttributeValue(session, cle, proprietes, 2); rv != CKR_OK)
        return echec_appel("C_GetAttributeValue", rv);
    if (type != CKK_RSA) return Echec(MSG_PKCS11_PAS_2048);
    auto lu_module = attribut(module, session, cle, CKA_MODULUS);
    auto lu_exposant = attribut(module, session, cle, CKA_PUBLIC_EXPONENT);
    if (!lu_module || !lu_exposant) {
        if (const auto paire = cle_publique_appariee()) {
            lu_module = attribut(module, session, *paire, CKA_MODULUS);
            lu_exposant = attribut(module, session, *paire, CKA_PUBLIC_EXPONENT);
        }
    }
    if (!lu_module || !lu_exposant) return Echec(MSG_PKCS11_PAS_2048);
    while (!lu_module->empty() && lu_module->front() == 0) lu_module->erase(lu_module->begin());
    if (lu_module->size() != 256 || (lu_module->front() & 0x80) == 0) return Echec(MSG_PKCS11_PAS_2048);
    if (peut_signer != CK_TRUE) return Echec(MSG_PKCS11_PAS_SIGNER);
    module_rsa = std::move(*lu_module);
    exposant = std::move(*lu_exposant);
    return {};
}

JetonPkcs11::JetonPkcs11(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
JetonPkcs11::~JetonPkcs11() = default;

Resultat<std::unique_ptr<JetonPkcs11>> JetonPkcs11::ouvrir(std::string_view texte_uri, const char* source_phrase,
                                                           GardeDuPin* garde)
{
    const std::string texte(texte_uri);
    PtrUri uri(p11_kit_uri_new());
    const bool analysee = uri && p11_kit_uri_parse(texte.c_str(), P11_KIT_URI_FOR_ANY, uri.get()) == P11_KIT_URI_OK;
    const std::string montre = uri_montrable(texte, analysee);
    if (!analysee) return non_trouve(MSG_PKCS11_URI_DEBUT, montre);
    // What p11-kit would match loosely (a NUL, a value too long for its
    // field, an unknown attribute, a slot-id that means "none asked") is
    // refused before any module is loaded.
    if (const auto impossible = choix_impossible(texte)) return choix_impossible_dit(montre, *impossible);
    if (p11_kit_uri_any_unrecognized(uri.get())) return choix_impossible_dit(montre, {{}, MSG_PKCS11_ATTRIBUT_INCONNU});

    auto etat = std::make_unique<Etat>();
    auto candidats = etat->charger_modules(uri.get());
    if (!candidats) return std::move(candidats.echec());
    if (!etat->choisir_jeton(uri.get(), *candidats)) return non_trouve(MSG_PKCS11_JETON_DEBUT, montre);
    if (auto ouverte = etat->ouvrir_session(); !ouverte) return std::move(ouverte.echec());
    if (auto connecte = etat->se_connecter_si_demande(uri.get(), source_phrase, garde); !connecte)
        return std::move(connecte.echec());
    if (auto trouvee = etat->trouver_cle(uri.get(), montre); !trouvee) return std::move(trouvee.echec());
    if (auto lue = etat->lire_moitie_publique(); !lue) return std::move(lue.echec());
    return std::unique_ptr<JetonPkcs11>(new JetonPkcs11(std::move(etat)));
}

// Builds an OpenSSL key from the two numbers saved by ouvrir(), without calling the token again.
Resultat<PtrCle> JetonPkcs11::cle_publique() const
{
    // PKCS#11 and BN_bin2bn both use big-endian order, so the bytes pass unchanged; leading zeros
    // in the exponent do not alter its value.
    const PtrNombre n(BN_bin2bn(etat_->module_rsa.data(), static_cast<int>(etat_->module_rsa.size()), nullptr));
    const PtrNombre e(BN_bin2bn(etat_->exposant.data(), static_cast<int>(etat_->exposant.size()), nullptr));
    const PtrConstructeur constructeur(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to n and e and copies them only in OSSL_PARAM_BLD_to_param, so
    // both must live until then.
    if (!n || !e || !constructeur || OSSL_PARAM_BLD_push_BN(constructeur.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(constructeur.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return echec_openssl(MSG_PKCS11_PAS_2048);
    const PtrParametres parametres(OSSL_PARAM_BLD_to_param(constructeur.get()));
    PtrContexteCle contexte(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* cle = nullptr;
    // EVP_PKEY_PUBLIC_KEY selects the public parts alone: n and e suffice, and no private exponent
    // is expected.
    if (!parametres || !contexte || EVP_PKEY_fromdata_init(contexte.get()) != 1 ||
        EVP_PKEY_fromdata(contexte.get(), &cle, EVP_PKEY_PUBLIC_KEY, parametres.get()) != 1)
        return echec_openssl(MSG_PKCS11_PAS_2048);
    return PtrCle(cle);
}

// The token adds the PKCS#1 padding and applies no hash, so the block goes in as it is. A session
// holds one signing operation at a time: calls on one token must follow each other.
Resultat<SignatureCalculee> JetonPkcs11::signer(const BlocSigne& bloc) const
{
    CK_MECHANISM mecanisme{CKM_RSA_PKCS, nullptr, 0};
    CK_FUNCTION_LIST* const module = etat_->module;
    // Needed before each signature, since a completed C_Sign ends the operation. A token can still
    // refuse the key here although CKA_SIGN was true at opening.
    const CK_RV debut = module->C_SignInit(etat_->session, &mecanisme, etat_->cle);
    if (debut == CKR_KEY_FUNCTION_NOT_PERMITTED) return Echec(MSG_PKCS11_PAS_SIGNER);
    if (debut != CKR_OK) return echec_appel("C_SignInit", debut);
    SignatureCalculee signature;
    signature.octets = std::make_unique<unsigned char[]>(etat_->module_rsa.size());
    // On entry the room in the buffer, on return the length written; an RSA signature is as long
    // as the modulus, here 256 bytes.
    CK_ULONG taille = etat_->module_rsa.size();
    const CK_RV rv = module->C_Sign(etat_->session, const_cast<unsigned char*>(bloc.data()), bloc.size(),
                                    signature.octets.get(), &taille);
    if (rv != CKR_OK) return echec_appel("C_Sign", rv);
    signature.taille = taille;
    return signature;
}
