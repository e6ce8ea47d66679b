// The text of a token's URI as the programs read it beside p11-kit: what a
// message shows of it (never a PIN), and the choices no token can answer.
#include <gtest/gtest.h>

#include <string>

#include "signature/messages_signature.hpp"
#include "signature/uri_pkcs11.hpp"

namespace {

struct Montre {
    const char* uri;
    bool analysee;
    const char* attendu;
};

TEST(UriPkcs11, MontreSansJamaisLeCodePin)
{
    const Montre cas[] = {
        {"pkcs11:token=essai;object=cle", true, "pkcs11:token=essai;object=cle"},
        {"pkcs11:token=essai;pin-value=1234;object=cle", true, "pkcs11:token=essai;object=cle"},
        {"pkcs11:pin-value=1234;token=essai", true, "pkcs11:token=essai"},
        // p11-kit reads a path's pin-value up to the next ';', '&' included.
        {"pkcs11:token=essai;pin-value=1234&module-path=/m.so", true, "pkcs11:token=essai"},
        {"pkcs11:token=essai?pin-value=1234&module-path=/m.so", true, "pkcs11:token=essai?module-path=/m.so"},
        {"pkcs11:token=essai?module-path=/m.so&pin-value=1234", true, "pkcs11:token=essai?module-path=/m.so"},
        {"pkcs11:token=essai?pin-value=1234", true, "pkcs11:token=essai"},
        {"pkcs11:token=essai?pin-source=file:/etc/1234", true, "pkcs11:token=essai"},
        // Names p11-kit does not take for the PIN's, which may still be one.
        {"pkcs11:token=essai;pin%2Dvalue=1234", true, "pkcs11:token=essai;..."},
        {"pkcs11:token=essai?pin=1234", true, "pkcs11:token=essai?..."},
        // Not parsed: names only, and only known ones.
        {"pkcs11:token=x%ZZ;object=cle;pin-value=1234", false, "pkcs11:token=...;object=..."},
        {"pkcs11:token=essai;1234", false, "pkcs11:token=...;..."},
        {"pkcs11:pin-value=12?34", false, "pkcs11:?..."},
        {"pkcs11:", true, "pkcs11:"},
    };
    for (const Montre& c : cas) EXPECT_EQ(uri_montrable(c.uri, c.analysee), c.attendu) << c.uri;
}

struct Choix {
    std::string uri;
    const char* attribut; // nullptr: a choice a token can answer
    const char* raison;
};

TEST(UriPkcs11, ChoixQueNulJetonNePeutSatisfaire)
{
    const std::string a32(32, 'a');
    const Choix cas[] = {
        {"pkcs11:token=essai;object=cle", nullptr, nullptr},
        {"pkcs11:token=" + a32 + ";serial=0123456789abcdef", nullptr, nullptr},
        {"pkcs11:token=essai;id=%00%01", nullptr, nullptr}, // bytes, not text
        {"pkcs11:slot-id=0", nullptr, nullptr},
        {"pkcs11:slot-id=18446744073709551614", nullptr, nullptr},
        {"pkcs11:token=essai?x-vendeur=1", nullptr, nullptr}, // the query's own, passed over
        {"pkcs11:token=%00", "token", MSG_PKCS11_ATTRIBUT_NUL},
        {"pkcs11:token=essai;object=cle%00x", "object", MSG_PKCS11_ATTRIBUT_NUL},
        {"pkcs11:token=essai?module-path=/m.so%00x", "module-path", MSG_PKCS11_ATTRIBUT_NUL},
        {"pkcs11:token=" + a32 + "a", "token", MSG_PKCS11_ATTRIBUT_LONG},
        {"pkcs11:serial=0123456789abcdefX", "serial", MSG_PKCS11_ATTRIBUT_LONG},
        {"pkcs11:slot-id=18446744073709551615", "slot-id", MSG_PKCS11_ATTRIBUT_FENTE},
        {"pkcs11:slot-id=18446744073709551616", "slot-id", MSG_PKCS11_ATTRIBUT_FENTE},
        {"pkcs11:slot-id=", "slot-id", MSG_PKCS11_ATTRIBUT_FENTE},
        {"pkcs11:token=a;token=b", "token", MSG_PKCS11_ATTRIBUT_DOUBLE},
        {"pkcs11:tokn=essai", "", MSG_PKCS11_ATTRIBUT_INCONNU},
    };
    for (const Choix& c : cas) {
        const auto impossible = choix_impossible(c.uri);
        if (c.attribut == nullptr) {
            EXPECT_FALSE(impossible) << c.uri;
            continue;
        }
        ASSERT_TRUE(impossible) << c.uri;
        EXPECT_EQ(impossible->attribut, c.attribut) << c.uri;
        EXPECT_EQ(impossible->raison, c.raison) << c.uri;
    }
}

} // namespace
