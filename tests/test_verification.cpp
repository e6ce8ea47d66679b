// The checks after the extraction, driven directly: the paths that the
// verifier's expected key, fixed at build time, keeps out of reach of the
// process tests.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "tests/aides/fixtures.hpp"
#include "verification/verification.hpp"

using namespace fixtures;

namespace {

// Elements whose key text is the hexadecimal form of cle_base64.
ElementsSignature elements_pour(const std::string& cle_base64)
{
    ElementsSignature elements;
    std::strcpy(elements.date_heure.data(), "202607141243");
    const std::string cle_hexa = hexa(cle_base64);
    std::memcpy(elements.cle_hexa.data(), cle_hexa.data(), std::min(cle_hexa.size(), elements.cle_hexa.size() - 1));
    std::memset(elements.signature_hexa.data(), '0', elements.signature_hexa.size() - 1);
    return elements;
}

TEST(VerifierElementsSignature, CleAttendueIllisibleSignaleeAvecLeRapport)
{
    RepertoireTemporaire repertoire;
    const struct {
        const char* nom;
        std::string cle;
    } cas[] = {
        {"pas du DER", std::string(392, 'A')},
        // A valid structure, but for an algorithm other than rsaEncryption
        // (1.2.840.113549.1.1.1 becomes ...1.1.2).
        {"pas RSA",
         [] {
             std::string base64 = base64_cle_publique_demo();
             // "9w0BAQEF" is the Base64 of F7 0D 01 01 01 05.
             base64.replace(base64.find("9w0BAQEF"), 8, "9w0BAQIF");
             return base64;
         }()},
    };
    for (const auto& c : cas) {
        ASSERT_EQ(c.cle.size(), 392u);
        testing::internal::CaptureStderr();
        const int statut = statut_de_sortie([&] {
            Confiance confiance{c.cle};
            return rendre_verdict(elements_pour(c.cle), confiance);
        }());
        const std::string erreurs = testing::internal::GetCapturedStderr();
        EXPECT_EQ(statut, 1) << c.nom;
        const std::string message = "Erreur de lecture de la cle publique\n";
        EXPECT_EQ(erreurs.substr(0, message.size()), message) << c.nom;
        EXPECT_NE(erreurs.find(":error:"), std::string::npos) << c.nom << "\n" << erreurs;
    }
}

} // namespace
