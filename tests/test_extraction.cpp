#include <gtest/gtest.h>

#include <fcntl.h>

#include "verification/extraction.hpp"
#include "tests/aides/fixtures.hpp"

using namespace fixtures;

namespace {

// The demo group with a load of taille bytes before its UNE: zero bytes,
// line feeds, release characters and separators, in a cycle.
std::string grand_groupe(std::size_t taille)
{
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    std::string charge(taille, '\0');
    for (std::size_t i = 0; i < charge.size(); ++i) charge[i] = static_cast<char>("ABC\n\0?+:"[i % 9]);
    groupe.insert(groupe.find("'UNE+"), charge);
    return groupe;
}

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
    const std::string groupe = grand_groupe(5 * LecteurFichier::CAPACITE + 12345);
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

// One reading into a copy, as the receiver takes a file: whatever the
// elements give, the copy is every byte of the file and its digest theirs;
// where the elements are found, they are those a separate extraction
// finds. Large enough for both digests to go to their workers.
TEST(LireCopierEtExtraire, LaCopieEstLeFichierEntierQuoiQueDisentLesElements)
{
    RepertoireTemporaire repertoire;
    const std::string groupe = grand_groupe(7 * LecteurFichier::CAPACITE + 4321);
    const std::string signe = interchange_signe(groupe);
    const std::string charge(4 * LecteurFichier::CAPACITE, 'C');
    const struct {
        const char* nom;
        std::string contenu;
        bool extraits;
    } cas[] = {
        {"signé", signe, true},
        {"signé, du contenu après", signe + std::string(3 * LecteurFichier::CAPACITE, 'Z'), true},
        {"sans fin de groupe", signe.substr(0, signe.find("'UNE+")) + "X", false},
        {"sans groupe", "UNB+UNOA:1+E+D+260101:1200+R'" + charge + "UNZ+0+R'", false},
        {"sans AUTACK", signe.substr(0, signe.find("UNH+", signe.find("'UNE+"))), false},
        {"vide", "", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const std::string chemin = repertoire.ecrire("entree.edi", c.contenu);
        const std::string chemin_copie = (repertoire.chemin() / "copie.edi").string();
        Descripteur copie(::open(chemin_copie.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
        ASSERT_EQ(EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr), 1);
        ElementsSignature elements;
        CopieExtraite lue = lire_copier_et_extraire(Descripteur(::open(chemin.c_str(), O_RDONLY | O_CLOEXEC)),
                                                    chemin.c_str(), copie.get(), empreinte.get(), elements);
        EXPECT_FALSE(lue.arret);
        EXPECT_EQ(static_cast<bool>(lue.extraits), c.extraits);
        EXPECT_EQ(lue.taille, c.contenu.size());
        Empreinte integrale{};
        ASSERT_EQ(EVP_DigestFinal_ex(empreinte.get(), integrale.data(), nullptr), 1);
        EXPECT_EQ(integrale, sha256(c.contenu));
        copie.fermer();
        EXPECT_TRUE(lire_fichier(chemin_copie) == c.contenu);
        if (!c.extraits) continue;
        ElementsSignature separes;
        ASSERT_TRUE(recuperer_elements_signature(chemin.c_str(), separes));
        EXPECT_EQ(elements.empreinte_groupe, sha256(groupe));
        EXPECT_EQ(elements.fin_du_groupe, separes.fin_du_groupe);
        EXPECT_STREQ(elements.signature_hexa.data(), separes.signature_hexa.data());
        EXPECT_STREQ(elements.cle_hexa.data(), separes.cle_hexa.data());
        EXPECT_STREQ(elements.date_heure.data(), separes.date_heure.data());
    }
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
