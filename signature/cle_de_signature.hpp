// The private key a signer signs with: read from a PEM file, or held in a
// PKCS#11 token (a smart card, an HSM) that signs with it and never lets
// it out. The token's signature is the file's, byte for byte: PKCS#1 v1.5
// type 1 padding over the bare 44-byte block (CKM_RSA_PKCS), deterministic.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commun/echec.hpp"
#include "commun/openssl.hpp"
#include "signature/signature_bloc.hpp"

class JetonPkcs11;

// Whether the text names a key in a token (RFC 7512: "pkcs11:...").
bool est_uri_pkcs11(std::string_view cle);
// Whether this build can use a token (p11-kit found when it was built).
bool pkcs11_pris_en_charge();
// What --version says of it, on a line of its own.
void ecrire_version_pkcs11();

// Where a token's PIN comes from, for a caller that must not give the token
// the same PIN twice.
struct SourceDuPin {
    // What a message may say of it: the --phrase-secrete source as given
    // (file:CHEMIN, fd:N, env:VARIABLE), or which attribute of the URI.
    std::string nom;
    // The file it is read from, when it is one (file:, pin-source).
    std::optional<std::string> fichier;
    // Typed on the token's own pad, by a person, for each login.
    bool clavier = false;
};

// Told of a token's login: asked before the PIN is read, and told whether
// the token refused it (wrong, locked, or its tries running out).
class GardeDuPin {
public:
    virtual ~GardeDuPin() = default;
    // A failure stops the opening there, before any login.
    virtual Resultat<> avant_connexion(const SourceDuPin& source) = 0;
    virtual void apres_connexion(bool refuse) = 0;
};

class CleDeSignature {
public:
    // The key the text names: a pkcs11: URI, or a PEM file. A token's PIN
    // comes from source_phrase (file:, fd:, env:), else from the URI's
    // pin-source or pin-value; one login is tried per run, never more, so
    // that no loop spends the token's tries, and none on a token that says
    // its PIN is locked. A garde, when given, is asked before that login
    // and told what came of it. A file's pass phrase comes from
    // source_phrase, else from the library's prompt.
    static Resultat<CleDeSignature> ouvrir(const char* cle, const char* source_phrase, GardeDuPin* garde = nullptr);

    CleDeSignature(CleDeSignature&&) noexcept;
    CleDeSignature& operator=(CleDeSignature&&) noexcept;
    ~CleDeSignature();

    // The key as OpenSSL holds it: for a file, the private key; for a
    // token, its public half, which is all that leaves it. Either gives
    // the public half (texte_cle_publique()).
    EVP_PKEY* cle_openssl() const { return cle_.get(); }
    // Signs the block, with the file's key or in the token. A token
    // removed, or that refuses, fails with why.
    Resultat<SignatureCalculee> signer(const BlocSigne& bloc) const;

private:
    CleDeSignature() = default;
    PtrCle cle_;
    std::unique_ptr<JetonPkcs11> jeton_;
};

// Hexadecimal text, upper case, of the Base64 text of the key's public half
// (DER SubjectPublicKeyInfo): the accreditation's key text in the AUTACK.
// Only a 2048-bit key gives the 392 characters the verifier reads.
Resultat<std::string> texte_cle_publique(EVP_PKEY* cle);
