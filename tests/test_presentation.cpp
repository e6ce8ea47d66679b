// --help and --version of the three programs: answered before anything
// else, on standard output, with exit status 0; "--" ends the options.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <openssl/evp.h>
#include <unistd.h>

#include "fixtures.hpp"
#include "processus.hpp"

using namespace fixtures;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string CALCULER = PROGRAMME_CALCULER;
const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;

// The default key is an encrypted one and there is no terminal: reading it
// would ask for a pass phrase on standard error and fail.
OptionsProcessus sans_cle_lisible(const std::string& nom)
{
    OptionsProcessus options;
    options.nom_invocation = nom;
    options.environnement_en_plus = {"CALCULER_SIGNATURE_CLE_PRIVEE=" + demo("cle_privee_demo_chiffree.pem").string()};
    options.avant_exec = [] { ::setsid(); };
    return options;
}

TEST(Presentation, AideEtVersionAvantToutLeReste)
{
    const struct {
        std::string programme, nom, usage;
    } cas[] = {
        {VERIFICATEUR, "controler_signature", " [--sortie <fichier_verifie>] <fichier_a_controler>\n"},
        {CALCULER, "calculer_signature", " <fichier_des_donnees_UNG_a_signer> [<fichier_cle_privee_au_format_PEM>]\n"},
        {SIGNATAIRE, "signer_interchange",
         " <interchange_a_signer> <interchange_signe> [<fichier_cle_privee_au_format_PEM>]\n"},
    };
    for (const auto& c : cas) {
        const auto aide = executer(c.programme, {"--help"}, sans_cle_lisible(c.nom));
        EXPECT_EQ(aide.statut, 0) << c.nom;
        EXPECT_EQ(aide.erreurs, "") << c.nom;
        EXPECT_EQ(aide.sortie.substr(0, aide.sortie.find('\n') + 1), "Usage : " + c.nom + c.usage) << c.nom;
        EXPECT_NE(aide.sortie.find("man " + c.nom + "\n"), std::string::npos) << c.nom;

        const auto version = executer(c.programme, {"--version", "fichier_absent"}, sans_cle_lisible(c.nom));
        EXPECT_EQ(version.statut, 0) << c.nom;
        EXPECT_EQ(version.erreurs, "") << c.nom;
        EXPECT_TRUE(version.sortie.starts_with(c.nom + " (signature-edifact) ")) << version.sortie;
        EXPECT_NE(version.sortie.find(latin1("\nBibliothèque cryptographique : OpenSSL 3.")), std::string::npos)
            << version.sortie;
    }
}

// The verifier's --version gives the expected key's fingerprint as openssl
// gives it: the SHA-256 of the key's DER form, in lower-case hexadecimal.
TEST(Presentation, EmpreinteDeLaCleAttendue)
{
    const auto version = executer(VERIFICATEUR, {"--version"});
    std::string der(294, '\0');
    const std::string base64 = base64_cle_publique_demo();
    ASSERT_EQ(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                              reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size())),
              294);
    const auto empreinte = sha256(der);
    std::string attendue = hexa(empreinte.data(), empreinte.size());
    for (char& c : attendue) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(version.sortie.find("\n" + attendue + "\n"), std::string::npos) << version.sortie;
    EXPECT_NE(version.sortie.find(latin1("clé de DÉMONSTRATION")), std::string::npos) << version.sortie;
}

// After "--", --help is a file name like any other.
TEST(Presentation, DoubleTiretTermineLesOptions)
{
    RepertoireTemporaire repertoire;
    const std::string nom = (repertoire / "--help").string();
    ecrire_fichier(nom, lire_fichier(demo("interchange_demo.edi")));
    const std::string copie = (repertoire / "copie.edi").string();
    for (const auto& arguments :
         {std::vector<std::string>{"--", nom}, std::vector<std::string>{"--sortie", copie, "--", nom}}) {
        const auto resultat = executer(VERIFICATEUR, arguments);
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << arguments.size();
        EXPECT_EQ(resultat.statut, 0);
    }
    EXPECT_EQ(lire_fichier(copie), lire_fichier(demo("interchange_demo.edi")));
    const auto signe = executer(CALCULER, {"--", nom, demo("cle_privee_demo.pem").string()});
    EXPECT_EQ(signe.statut, 0) << signe.erreurs;
}

} // namespace
