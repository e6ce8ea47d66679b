#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <openssl/err.h>
#include <openssl/evperr.h>

#include "commun/echec.hpp"
#include "tests/aides/fixtures.hpp"
#include "commun/sortie_erreur.hpp"

using namespace fixtures;

namespace {

// A failure as the programs build one: their text around a path from
// outside, the system's cause, and the library's report, which is taken
// when the failure is made and not when it is written.
Echec echec_complet()
{
    ERR_raise(ERR_LIB_EVP, EVP_R_EXPECTING_AN_RSA_KEY);
    errno = ENOENT;
    Echec echec = echec_fichier(latin1("Erreur de création du fichier ").c_str(), "a\nb\xE9", "\n");
    echec.rapport_openssl();
    return echec;
}

std::string ecrit(const Echec& echec)
{
    testing::internal::CaptureStderr();
    echec.ecrire();
    return testing::internal::GetCapturedStderr();
}

TEST(Echec, TexteCheminCauseEtRapportDansCetOrdre)
{
    const Echec echec = echec_complet();
    // The queue was emptied into the failure: nothing left for a later one.
    EXPECT_EQ(ERR_peek_error(), 0u);
    const struct {
        const char* locale;
        std::string attendu_debut;
    } cas[] = {
        // The programs' texts follow the locale; the path's bytes never do,
        // only its control bytes are shown.
        {"C", latin1("Erreur de création du fichier a\\x0Ab\xC3\xA9\nCause : fichier ou répertoire absent (ENOENT)\n")},
        {"C.UTF-8", "Erreur de cr\xC3\xA9"
                    "ation du fichier a\\x0Ab\xE9\nCause : fichier ou r\xC3\xA9pertoire absent (ENOENT)\n"},
    };
    for (const auto& c : cas) {
        ::setenv("LC_ALL", c.locale, 1);
        adopter_codage_des_messages();
        const std::string texte = ecrit(echec);
        EXPECT_EQ(texte.substr(0, c.attendu_debut.size()), c.attendu_debut) << c.locale;
        // Then the library's record, in its own line format.
        const std::string rapport = texte.substr(std::min(texte.size(), c.attendu_debut.size()));
        EXPECT_NE(rapport.find(":error:"), std::string::npos) << rapport;
        EXPECT_NE(rapport.find("expecting an rsa key"), std::string::npos) << rapport;
        EXPECT_EQ(std::count(rapport.begin(), rapport.end(), '\n'), 1) << rapport;
    }
    // Back to what the other tests expect: ISO-8859-1.
    ::setenv("LC_ALL", "C", 1);
    adopter_codage_des_messages();
    ::unsetenv("LC_ALL");
}

TEST(Echec, LeResultatPorteSaValeurOuSonEchec)
{
    Resultat<int> reussi = 7;
    Resultat<int> rate = Echec("rate\n");
    ASSERT_TRUE(reussi);
    EXPECT_EQ(*reussi, 7);
    ASSERT_FALSE(rate);
    EXPECT_EQ(statut_de_sortie(std::move(reussi)), 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(statut_de_sortie(std::move(rate)), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "rate\n");
}

} // namespace
