#include <gtest/gtest.h>

#include "verification/extraction.hpp"
#include "tests/aides/fixtures.hpp"

using namespace fixtures;

namespace {

TEST(RecupererElementsSignature, DigereLeGroupeOctetPourOctetEtLitLesTroisChamps)
{
    RepertoireTemporaire repertoire;
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    // Zero bytes, line feeds and a released apostrophe inside UNE.
    groupe.insert(groupe.find("'UNE+"), std::string("FTX+A\0\n\r\xFF", 10));
    groupe.insert(groupe.size() - 1, "?'X");
    const std::string interchange = interchange_signe(groupe, "202512312359");
    const std::string chemin = repertoire.ecrire("interchange.edi", interchange);

    ElementsSignature elements;
    ASSERT_TRUE(recuperer_elements_signature(chemin.c_str(), elements));
    EXPECT_EQ(elements.empreinte_groupe, sha256(groupe));
    EXPECT_STREQ(elements.date_heure.data(), "202512312359");
    const std::size_t r = interchange.find("'USR+");
    EXPECT_EQ(std::string(elements.cle_hexa.data()), interchange.substr(r + 79, 784));
    const std::size_t y = interchange.find("'USY+");
    EXPECT_EQ(std::string(elements.signature_hexa.data()), interchange.substr(y + 9, 512));
}

// A group far larger than the reader's buffer, starting at an offset that
// is not a multiple of anything: digested whole. A group without its end
// is said so.
TEST(RecupererElementsSignature, GrandGroupeDigereEnEntierEtGroupeSansFin)
{
    RepertoireTemporaire repertoire;
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    std::string charge(5 * LecteurFichier::CAPACITE + 12345, '\0');
    for (std::size_t i = 0; i < charge.size(); ++i) charge[i] = static_cast<char>("ABC\n\0?+:"[i % 9]);
    groupe.insert(groupe.find("'UNE+"), charge);
    const std::string signe = interchange_signe(groupe);
    const std::string chemin = repertoire.ecrire("interchange.edi", signe);
    ElementsSignature elements;
    ASSERT_TRUE(recuperer_elements_signature(chemin.c_str(), elements));
    EXPECT_EQ(elements.empreinte_groupe, sha256(groupe));
    EXPECT_STREQ(elements.date_heure.data(), std::string(DATE_HEURE).c_str());

    const std::string sans_fin = repertoire.ecrire("sans_fin.edi", signe.substr(0, signe.find("'UNE+")) + "X");
    testing::internal::CaptureStderr();
    auto extraits = recuperer_elements_signature(sans_fin.c_str(), elements);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(extraits);
    testing::internal::CaptureStderr();
    extraits.echec().ecrire();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              latin1("Erreur : premier segment UNE (fin des données signées) non trouvé\n"));
}

TEST(RecupererElementsSignature, LecturesArreteesParUnSautDeLigne)
{
    RepertoireTemporaire repertoire;
    std::string interchange = interchange_signe(lire_fichier(demo("groupe_demo.edi")));
    const std::size_t y = interchange.find("'USY+");
    interchange[y + 9 + 20] = '\n';
    ElementsSignature elements;
    ASSERT_TRUE(recuperer_elements_signature(repertoire.ecrire("i", interchange).c_str(), elements));
    // The line feed is kept and ends the text.
    EXPECT_EQ(std::string(elements.signature_hexa.data()), interchange.substr(y + 9, 21));
}

TEST(NomDeBase, CommeBasename)
{
    const struct {
        std::string_view chemin, attendu;
    } cas[] = {{"/usr/local/bin/controler_signature", "controler_signature"},
               {"controler_signature", "controler_signature"},
               {"rep/nom/", "nom"},
               {"/", "/"},
               {"//", "/"},
               {"", "."}};
    for (const auto& c : cas) EXPECT_EQ(nom_de_base(c.chemin), c.attendu) << c.chemin;
}

} // namespace
