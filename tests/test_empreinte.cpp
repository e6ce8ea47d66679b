#include <gtest/gtest.h>

#include "lecture_interchange/empreinte.hpp"
#include "tests/aides/fixtures.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"

using namespace fixtures;

namespace {

const MessagesEmpreinte MESSAGES{{"ouverture ", " !\n"}, {"lecture ", " !\n"}};

TEST(CalculerEmpreinteFichier, EgaleAuCalculEnUneFoisQuelleQueSoitLaTaille)
{
    RepertoireTemporaire repertoire;
    // Around each buffer's edge through the first reuse of a buffer (the
    // reading waits there for the worker): the buffer count plus one.
    std::vector<std::size_t> tailles{1, 511, 512, 513, 1000003};
    for (std::size_t bord = 1; bord <= LecteurFichier::NOMBRE_TAMPONS + 1; ++bord) {
        for (const std::size_t taille : {bord * LecteurFichier::CAPACITE - 1, bord * LecteurFichier::CAPACITE,
                                         bord * LecteurFichier::CAPACITE + 1})
            tailles.push_back(taille);
    }
    for (const std::size_t taille : tailles) {
        std::string contenu(taille, '\0');
        for (std::size_t i = 0; i < taille; ++i) contenu[i] = static_cast<char>(i * 7 + i / 256);
        const std::string chemin = repertoire.ecrire("donnees", contenu);
        const auto empreinte = calculer_empreinte_fichier(chemin.c_str(), MESSAGES);
        ASSERT_TRUE(empreinte) << taille;
        EXPECT_EQ(*empreinte, sha256(contenu)) << taille;
    }
    // Known digests, whole: of nothing, and of "abc" (FIPS 180-2's example),
    // so that the comparison above is not with a wrong digest both ways.
    const auto vide = calculer_empreinte_fichier(repertoire.ecrire("vide", "").c_str(), MESSAGES);
    ASSERT_TRUE(vide);
    EXPECT_EQ(hexa(vide->data(), vide->size()), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    const auto abc = calculer_empreinte_fichier(repertoire.ecrire("abc", "abc").c_str(), MESSAGES);
    ASSERT_TRUE(abc);
    EXPECT_EQ(hexa(abc->data(), abc->size()), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(CalculerEmpreinteFichier, EchecsAvecMessage)
{
    RepertoireTemporaire repertoire;
    const std::string absent = (repertoire / "absent").string();
    const std::string dossier = repertoire.chemin().string();
    const struct {
        std::string chemin;
        std::string message;
    } cas[] = {
        {absent, "ouverture " + absent + " !\n" + latin1("Cause : fichier ou répertoire absent (ENOENT)\n")},
        {dossier, "lecture " + dossier + " !\n" + latin1("Cause : c'est un répertoire (EISDIR)\n")},
    };
    for (const auto& c : cas) {
        // Nothing is written where it fails; the failure says it all.
        testing::internal::CaptureStderr();
        auto empreinte = calculer_empreinte_fichier(c.chemin.c_str(), MESSAGES);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(empreinte);
        testing::internal::CaptureStderr();
        empreinte.echec().ecrire();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

} // namespace
