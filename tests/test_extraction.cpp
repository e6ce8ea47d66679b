#include <gtest/gtest.h>

#include <unistd.h>

#include "extraction.hpp"
#include "fixtures.hpp"

using namespace fixtures;

namespace {

TEST(RecupererElementsSignature, CopieLeGroupeOctetPourOctetEtLitLesTroisChamps)
{
    RepertoireTemporaire repertoire;
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    // Zero bytes, line feeds and a released apostrophe inside UNE.
    groupe.insert(groupe.find("'UNE+"), std::string("FTX+A\0\n\r\xFF", 10));
    groupe.insert(groupe.size() - 1, "?'X");
    const std::string interchange = interchange_signe(groupe, "202512312359");
    const std::string chemin = repertoire.ecrire("interchange.edi", interchange);

    FichierDeTravail travail("controler_test_extraction", ::getpid());
    ElementsSignature elements;
    ASSERT_TRUE(recuperer_elements_signature(chemin.c_str(), travail, elements));
    EXPECT_EQ(lire_fichier(travail.chemin()), groupe);
    EXPECT_EQ(elements.empreinte_groupe, sha256(groupe));
    EXPECT_STREQ(elements.date_heure.data(), "202512312359");
    const std::size_t r = interchange.find("'USR+");
    EXPECT_EQ(std::string(elements.cle_hexa.data()), interchange.substr(r + 79, 784));
    const std::size_t y = interchange.find("'USY+");
    EXPECT_EQ(std::string(elements.signature_hexa.data()), interchange.substr(y + 9, 512));

    travail.supprimer();
    EXPECT_FALSE(std::filesystem::exists(travail.chemin()));
}

// A group far larger than the reader's buffer, starting at an offset that
// is not a multiple of anything: copied and digested whole.
TEST(RecupererElementsSignature, GrandGroupeCopieEtDigereEnEntier)
{
    RepertoireTemporaire repertoire;
    std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    std::string charge(5 * LecteurFichier::CAPACITE + 12345, '\0');
    for (std::size_t i = 0; i < charge.size(); ++i) charge[i] = static_cast<char>("ABC\n\0?+:"[i % 9]);
    groupe.insert(groupe.find("'UNE+"), charge);
    const std::string chemin = repertoire.ecrire("interchange.edi", interchange_signe(groupe));

    // Also where the work file must be named from the start (a /tmp that
    // cannot hold a file without a name).
    for (const bool toujours_nomme : {false, true}) {
        FichierDeTravail travail("controler_test_extraction", ::getpid());
        if (toujours_nomme) travail.toujours_nommer();
        ElementsSignature elements;
        ASSERT_TRUE(recuperer_elements_signature(chemin.c_str(), travail, elements));
        EXPECT_TRUE(lire_fichier(travail.chemin()) == groupe) << toujours_nomme;
        EXPECT_EQ(elements.empreinte_groupe, sha256(groupe));
        EXPECT_STREQ(elements.date_heure.data(), std::string(DATE_HEURE).c_str());
    }
}

// The group's end missing, or the name taken: no work file is left, and
// what already had the name stays as it was, whichever way the file was
// prepared. The missing end is said first.
TEST(RecupererElementsSignature, EchecsAvantLeNomNeLaissentRien)
{
    RepertoireTemporaire repertoire;
    const std::string signe = interchange_signe(lire_fichier(demo("groupe_demo.edi")));
    const std::string sans_fin = repertoire.ecrire("sans_fin.edi", signe.substr(0, signe.find("'UNE+")) + "X");
    const std::string complet = repertoire.ecrire("complet.edi", signe);
    for (const bool toujours_nomme : {false, true}) {
        for (const bool nom_pris : {false, true}) {
            const std::string nom = "/tmp/controler_test_echec_" + std::to_string(::getpid());
            if (nom_pris) ecrire_fichier(nom, "autre");
            for (const std::string& chemin : {sans_fin, complet}) {
                if (chemin == complet && !nom_pris) continue;
                FichierDeTravail travail("controler_test_echec", ::getpid());
                if (toujours_nomme) travail.toujours_nommer();
                ElementsSignature elements;
                testing::internal::CaptureStderr();
                EXPECT_FALSE(recuperer_elements_signature(chemin.c_str(), travail, elements));
                const std::string erreurs = testing::internal::GetCapturedStderr();
                const std::string attendu = chemin == sans_fin
                                                ? latin1("Erreur : premier segment UNE (fin des données signées) "
                                                         "non trouvé\n")
                                                : latin1("Erreur de création du fichier temporaire ") + nom + "\n";
                EXPECT_EQ(erreurs, attendu) << toujours_nomme << nom_pris;
                EXPECT_EQ(std::filesystem::exists(nom), nom_pris) << toujours_nomme << nom_pris;
                if (nom_pris) {
                    EXPECT_EQ(lire_fichier(nom), "autre");
                }
            }
            std::filesystem::remove(nom);
        }
    }
}

TEST(RecupererElementsSignature, LecturesArreteesParUnSautDeLigne)
{
    RepertoireTemporaire repertoire;
    std::string interchange = interchange_signe(lire_fichier(demo("groupe_demo.edi")));
    const std::size_t y = interchange.find("'USY+");
    interchange[y + 9 + 20] = '\n';
    FichierDeTravail travail("controler_test_extraction", ::getpid());
    ElementsSignature elements;
    ASSERT_TRUE(recuperer_elements_signature(repertoire.ecrire("i", interchange).c_str(), travail, elements));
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

TEST(FichierDeTravail, CheminSelonLeNomEtLeProcessus)
{
    EXPECT_STREQ(FichierDeTravail("/usr/local/bin/controler_signature", 417).chemin(), "/tmp/controler_signature_417");
    const FichierDeTravail long_nom(std::string(2000, 'a'), 2147483647);
    const std::string chemin = long_nom.chemin();
    EXPECT_EQ(chemin.size(), 5u + 255u);
    EXPECT_EQ(chemin.substr(0, 6), "/tmp/a");
    EXPECT_EQ(chemin.substr(chemin.size() - 11), "_2147483647");
}

} // namespace
