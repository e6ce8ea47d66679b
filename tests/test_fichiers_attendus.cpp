// Both signers against outputs made beforehand, independently of them
// (tests/donnees/attendus/fabriquer.sh, with the openssl command alone),
// the clock fixed: byte for byte, the whole output.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;

namespace {

#ifdef HEURE_FIXE
OptionsProcessus a_l_heure_fixe()
{
    OptionsProcessus options;
    options.environnement_en_plus = {"LD_PRELOAD=" HEURE_FIXE, "TZ=UTC"};
    return options;
}

TEST(FichiersAttendus, LesDeuxSignatairesOctetPourOctet)
{
    const auto calcul = executer(
        PROGRAMME_CALCULER, {demo("groupe_demo.edi").string(), demo("cle_privee_demo.pem").string()}, a_l_heure_fixe());
    EXPECT_EQ(calcul.statut, 0) << calcul.erreurs;
    EXPECT_EQ(calcul.sortie, lire_fichier(donnees("attendus/calculer_signature_demo.txt")));

    const auto signe = executer(PROGRAMME_SIGNER_INTERCHANGE,
                                {demo("interchange_a_signer.edi").string(), "-", demo("cle_privee_demo.pem").string()},
                                a_l_heure_fixe());
    EXPECT_EQ(signe.statut, 0) << signe.erreurs;
    EXPECT_TRUE(signe.sortie == lire_fichier(donnees("attendus/signer_interchange_demo.edi"))) << signe.sortie;
}

// The receiver's acknowledgement of receipt of the demo interchange, under
// the other test key, decided at the same minute.
TEST(FichiersAttendus, AccuseDeReceptionOctetPourOctet)
{
    RepertoireTemporaire repertoire;
    const std::filesystem::path depot = repertoire / "depot";
    std::filesystem::create_directories(depot / "arrivee");
    std::filesystem::copy_file(demo("interchange_demo.edi"), depot / "arrivee" / "interchange_demo.edi");
    const std::string partenaires =
        repertoire.ecrire("partenaires", "partenaire EURPROD " + demo("cle_publique_demo.pem").string() + "\n");
    const auto recu = executer(PROGRAMME_RECEVOIR,
                               {"--une-fois", "--stabilite", "0", "--partenaires", partenaires, "--accuser-reception",
                                donnees("autre_cle_privee.pem").string(), depot.string()},
                               a_l_heure_fixe());
    EXPECT_EQ(recu.statut, 0) << recu.erreurs;
    EXPECT_TRUE(lire_fichier(depot / "accuses" / "interchange_demo.edi.accuse.edi") ==
                lire_fichier(donnees("attendus/accuse_demo.edi")));
}
#endif

} // namespace
