// A PKCS#11 module that stands in front of a real one (ESPION_PKCS11_MODULE,
// its path) and passes every call through, but for these, which it notes
// or changes, so that a test can see what a signer asks of a token:
//   - each C_Login is written as a line "C_Login" to the file
//     ESPION_PKCS11_JOURNAL, and each C_Sign as "C_Sign";
//   - with ESPION_PKCS11_RETRAIT_APRES=N, C_Sign fails after N signatures
//     as if the token had been pulled out (CKR_DEVICE_REMOVED);
//   - with ESPION_PKCS11_PIN_BLOQUE set, C_Login answers CKR_PIN_LOCKED;
//   - with ESPION_PKCS11_DRAPEAUX=N, C_GetTokenInfo adds the flags N (say
//     0x40000, CKF_USER_PIN_LOCKED) to the token's own;
//   - with ESPION_PKCS11_SANS_SIGNATURE set, every key says it may not sign
//     (CKA_SIGN false), as one made for decryption only does.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include <p11-kit/pkcs11.h>

namespace {

CK_FUNCTION_LIST liste;
CK_FUNCTION_LIST_PTR reelle = nullptr;
unsigned long signatures = 0;
bool retire = false; // the token played as pulled out

void noter(const char* appel)
{
    const char* journal = std::getenv("ESPION_PKCS11_JOURNAL");
    if (journal == nullptr) return;
    if (std::FILE* f = std::fopen(journal, "a")) {
        std::fprintf(f, "%s\n", appel);
        std::fclose(f);
    }
}

CK_RV espion_login(CK_SESSION_HANDLE session, CK_USER_TYPE type, CK_UTF8CHAR_PTR pin, CK_ULONG taille)
{
    noter("C_Login");
    if (std::getenv("ESPION_PKCS11_PIN_BLOQUE") != nullptr) return CKR_PIN_LOCKED;
    return reelle->C_Login(session, type, pin, taille);
}

CK_RV espion_info_jeton(CK_SLOT_ID fente, CK_TOKEN_INFO_PTR information)
{
    const CK_RV rv = reelle->C_GetTokenInfo(fente, information);
    if (const char* drapeaux = std::getenv("ESPION_PKCS11_DRAPEAUX"); drapeaux != nullptr && rv == CKR_OK)
        information->flags |= std::strtoul(drapeaux, nullptr, 0);
    return rv;
}

CK_RV espion_attributs(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE objet, CK_ATTRIBUTE_PTR attributs, CK_ULONG nombre)
{
    const CK_RV rv = reelle->C_GetAttributeValue(session, objet, attributs, nombre);
    if (std::getenv("ESPION_PKCS11_SANS_SIGNATURE") == nullptr) return rv;
    for (CK_ULONG i = 0; i < nombre; ++i) {
        if (attributs[i].type == CKA_SIGN && attributs[i].pValue != nullptr &&
            attributs[i].ulValueLen == sizeof(CK_BBOOL))
            *static_cast<CK_BBOOL*>(attributs[i].pValue) = CK_FALSE;
    }
    return rv;
}

// Once pulled out, nothing more can start on the token.
CK_RV espion_sign_init(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mecanisme, CK_OBJECT_HANDLE cle)
{
    if (retire) return CKR_DEVICE_REMOVED;
    return reelle->C_SignInit(session, mecanisme, cle);
}

CK_RV espion_sign(CK_SESSION_HANDLE session, CK_BYTE_PTR donnees, CK_ULONG taille, CK_BYTE_PTR signature,
                  CK_ULONG_PTR taille_signature)
{
    noter("C_Sign");
    const char* retrait = std::getenv("ESPION_PKCS11_RETRAIT_APRES");
    retire = retire || (retrait != nullptr && signatures >= std::strtoul(retrait, nullptr, 10));
    if (retire) return CKR_DEVICE_REMOVED;
    ++signatures;
    return reelle->C_Sign(session, donnees, taille, signature, taille_signature);
}

} // namespace

extern "C" CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR resultat)
{
    const char* chemin = std::getenv("ESPION_PKCS11_MODULE");
    void* module = chemin != nullptr ? ::dlopen(chemin, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (module == nullptr) return CKR_GENERAL_ERROR;
    using Liste = CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR);
    const auto obtenir = reinterpret_cast<Liste>(::dlsym(module, "C_GetFunctionList"));
    if (obtenir == nullptr) return CKR_GENERAL_ERROR;
    if (const CK_RV rv = obtenir(&reelle); rv != CKR_OK) return rv;
    liste = *reelle;
    liste.C_Login = espion_login;
    liste.C_Sign = espion_sign;
    liste.C_SignInit = espion_sign_init;
    liste.C_GetAttributeValue = espion_attributs;
    liste.C_GetTokenInfo = espion_info_jeton;
    *resultat = &liste;
    return CKR_OK;
}
