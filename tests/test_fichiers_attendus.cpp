// Both signers against outputs made beforehand, independently of them
// (tests/donnees/attendus/fabriquer.sh, with the openssl command alone),
// the clock fixed: byte for byte, the whole output.
#include <gtest/gtest.h>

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
#endif

} // namespace
