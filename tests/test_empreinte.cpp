#include <gtest/gtest.h>

#include "empreinte.hpp"
#include "fixtures.hpp"

using namespace fixtures;

namespace {

const MessagesEmpreinte MESSAGES{{"ouverture ", " !\n"}, {"lecture ", " !\n"}};

TEST(CalculerEmpreinteFichier, EgaleAuCalculEnUneFoisQuelleQueSoitLaTaille)
{
    RepertoireTemporaire repertoire;
    for (const std::size_t taille : {0u, 1u, 511u, 512u, 513u, 131072u, 131073u, 1000003u}) {
        std::string contenu(taille, '\0');
        for (std::size_t i = 0; i < taille; ++i) contenu[i] = static_cast<char>(i * 7 + i / 256);
        const std::string chemin = repertoire.ecrire("donnees", contenu);
        const auto empreinte = calculer_empreinte_fichier(chemin.c_str(), MESSAGES);
        ASSERT_TRUE(empreinte.has_value()) << taille;
        EXPECT_EQ(*empreinte, sha256(contenu)) << taille;
    }
    // The well-known digest of nothing.
    const auto vide = calculer_empreinte_fichier(repertoire.ecrire("vide", "").c_str(), MESSAGES);
    EXPECT_EQ(hexa(vide->data(), vide->size()).substr(0, 8), "E3B0C442");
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
        testing::internal::CaptureStderr();
        const auto empreinte = calculer_empreinte_fichier(c.chemin.c_str(), MESSAGES);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(empreinte.has_value());
    }
}

} // namespace
