// A private key in a PKCS#11 token, reached through p11-kit: the URI
// parsed (RFC 7512), the module named by module-path or else those
// registered with p11-kit, the token and the key found, one login, and a
// session that signs as many blocks as the run needs. Everything taken is
// given back when it goes: logout, session, module.
#pragma once

#include <memory>
#include <string_view>

#include "commun/echec.hpp"
#include "commun/openssl.hpp"
#include "signature/cle_de_signature.hpp"
#include "signature/signature_bloc.hpp"

class JetonPkcs11 {
public:
    // PIN from source_phrase, else the URI's pin-source, else its
    // pin-value (said to be visible), else none (a token with its own PIN
    // pad, or none needed). The garde, when given, is asked before the
    // login and told what came of it.
    static Resultat<std::unique_ptr<JetonPkcs11>> ouvrir(std::string_view uri, const char* source_phrase,
                                                         GardeDuPin* garde = nullptr);
    ~JetonPkcs11();
    JetonPkcs11(const JetonPkcs11&) = delete;
    JetonPkcs11& operator=(const JetonPkcs11&) = delete;

    // The key's public half, from its modulus and exponent.
    Resultat<PtrCle> cle_publique() const;
    // CKM_RSA_PKCS over the bare block.
    Resultat<SignatureCalculee> signer(const BlocSigne& bloc) const;

private:
    struct Etat;
    explicit JetonPkcs11(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};
