// The programs' command lines: --help and --version answered before
// anything else, on standard output, with exit status 0; options read left
// to right before the operands, which the first operand or "--" starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <openssl/evp.h>
#include <unistd.h>

#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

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
        {VERIFICATEUR, "controler_signature",
         " [--partenaires FICHIER] [--sortie <fichier_verifie>] <fichier_a_controler>\n"},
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

// --help and --version are read by people: in UTF-8 under a UTF-8 locale,
// in ISO-8859-1 under any other, like the messages on standard error; the
// names that come from outside are left as they are. The signers' version
// names the default private key.
TEST(Presentation, AideEtVersionDansLeCodageDeLaLocale)
{
    const struct {
        std::string programme, nom;
    } cas[] = {{VERIFICATEUR, "controler_signature"},
               {CALCULER, "calculer_signature"},
               {SIGNATAIRE, "signer_interchange"},
               {PROGRAMME_RECEVOIR, "recevoir_interchanges"}};
    for (const auto& c : cas) {
        for (const char* option : {"--help", "--version"}) {
            OptionsProcessus latin = sans_cle_lisible(c.nom + "\xE9");
            latin.environnement_en_plus.push_back("LC_ALL=C");
            OptionsProcessus utf8 = sans_cle_lisible(c.nom + "\xE9");
            utf8.environnement_en_plus.push_back("LC_ALL=C.UTF-8");
            const auto en_latin = executer(c.programme, {option}, latin);
            const auto en_utf8 = executer(c.programme, {option}, utf8);
            EXPECT_EQ(en_latin.statut, 0);
            EXPECT_EQ(en_utf8.statut, 0);
            ASSERT_TRUE(std::any_of(en_latin.sortie.begin(), en_latin.sortie.end(),
                                    [](char o) { return static_cast<unsigned char>(o) >= 0x80; }))
                << c.nom << " " << option;
            std::string attendu;
            for (std::size_t i = 0; i < en_latin.sortie.size(); ++i) {
                // The invocation name, in --help's usage line, as given.
                if (en_latin.sortie.compare(i, c.nom.size() + 1, c.nom + "\xE9") == 0) {
                    attendu += c.nom + "\xE9";
                    i += c.nom.size();
                    continue;
                }
                const auto octet = static_cast<unsigned char>(en_latin.sortie[i]);
                attendu += octet < 0x80 ? std::string(1, static_cast<char>(octet))
                                        : std::string{static_cast<char>(0xC0 | (octet >> 6)),
                                                      static_cast<char>(0x80 | (octet & 0x3F))};
            }
            EXPECT_EQ(en_utf8.sortie, attendu) << c.nom << " " << option;
        }
        const auto version = executer(c.programme, {"--version"}, sans_cle_lisible(c.nom));
        const std::string cle_privee = latin1("\nClé privée par défaut : /");
        const bool signataire = c.programme == CALCULER || c.programme == SIGNATAIRE;
        EXPECT_EQ(version.sortie.find(cle_privee) != std::string::npos, signataire) << version.sortie;
        if (signataire) {
            EXPECT_NE(version.sortie.find("/calculer_signature/cle_privee.pem\n"), std::string::npos) << version.sortie;
        }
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
    ecrire_fichier(repertoire / "--help", lire_fichier(demo("interchange_demo.edi")));
    // Run from the directory, so that the operand is the bare name
    // "--help", not a path that could not be an option anyway.
    OptionsProcessus ici;
    const std::string dossier = repertoire.chemin().string();
    ici.avant_exec = [dossier] {
        if (::chdir(dossier.c_str()) != 0) ::_exit(99);
    };
    for (const auto& arguments : {std::vector<std::string>{"--", "--help"},
                                  std::vector<std::string>{"--sortie", "copie.edi", "--", "--help"}}) {
        const auto resultat = executer(VERIFICATEUR, arguments, ici);
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << arguments.size();
        EXPECT_EQ(resultat.statut, 0);
    }
    EXPECT_EQ(lire_fichier(repertoire / "copie.edi"), lire_fichier(demo("interchange_demo.edi")));
    const auto signe = executer(CALCULER, {"--", "--help", demo("cle_privee_demo.pem").string()}, ici);
    EXPECT_EQ(signe.statut, 0) << signe.erreurs;
    EXPECT_TRUE(signe.sortie.starts_with(latin1("Date et heure"))) << signe.sortie;
}

// Whatever follows "--" or the first operand is a file name; an option
// given twice, unknown, or without its value is a usage error that names
// it (never its value) and points to --help, and so are operands that do
// not make sense to the program: the usage line as the program was invoked,
// then the pointer to --help. Nothing is written.
TEST(LigneDeCommande, LueUneFoisDeGaucheADroite)
{
    RepertoireTemporaire repertoire;
    const std::string x = (repertoire / "x").string();
    const std::string interchange = demo("interchange_demo.edi").string();
    const std::string cle = demo("cle_privee_demo.pem").string();
    const auto usage_controler_comme = [](const std::string& invocation) {
        return "Usage : " + invocation + " <fichier_a_controler>\n";
    };
    const auto usage_signer_comme = [](const std::string& invocation) {
        return "Usage : " + invocation +
               " <interchange_a_signer> <interchange_signe> [<fichier_cle_privee_au_format_PEM>]\n";
    };
    const auto usage_calculer_comme = [](const std::string& invocation) {
        return "Usage : " + invocation + " <fichier_des_donnees_UNG_a_signer> [<fichier_cle_privee_au_format_PEM>]\n";
    };
    const std::string usage_controler = usage_controler_comme("controler_signature");
    const std::string usage_signer = usage_signer_comme("signer_interchange");
    const std::string usage_calculer = usage_calculer_comme("calculer_signature");
    const std::string essayez = latin1("Essayez « --help ».\n");
    const std::string sortie_invalide = latin1("Valeur invalide pour « --sortie » : un fichier, ni « - » : la sortie "
                                               "standard porte le verdict seul ; essayez « --help ».\n");
    const std::string usage_recevoir =
        "Usage : recevoir_interchanges [--une-fois] [--stabilite SECONDES] [--accepter-non-couvert] [--partenaires "
        "FICHIER] [--alerte-expiration JOURS] [--taille-max TAILLE] [--accuser-reception CLE "
        "[--phrase-secrete SOURCE]] [--entrees DOSSIER] "
        "[--arrivee|--en-cours|--acceptes|--refuses|--erreurs|--doublons|--accuses DOSSIER] <depot>\n";
    const auto option = [](const std::string& probleme, const std::string& nom) {
        return latin1(probleme + " : « " + nom + " » ; essayez « --help ».\n");
    };
    const struct {
        std::string programme, nom;
        std::vector<std::string> arguments;
        std::string erreurs;
    } cas[] = {
        {VERIFICATEUR,
         "controler_signature",
         {"--", "--sortie", x, interchange},
         usage_controler + latin1("Essayez « --help ».\n")},
        {VERIFICATEUR,
         "controler_signature",
         {"--sortie", x, "--sortie", x, interchange},
         usage_controler + option("Option répétée", "--sortie")},
        {VERIFICATEUR,
         "controler_signature",
         {"--sortie=" + x, "--sortie", x, interchange},
         usage_controler + option("Option répétée", "--sortie")},
        {VERIFICATEUR,
         "controler_signature",
         {"--sortir", x, interchange},
         usage_controler + option("Option inconnue", "--sortir")},
        {VERIFICATEUR,
         "controler_signature",
         {"-s", x, interchange},
         usage_controler + option("Option inconnue", "-s")},
        {VERIFICATEUR,
         "controler_signature",
         {"--sortie"},
         usage_controler + option("Option sans sa valeur", "--sortie")},
        {VERIFICATEUR,
         "controler_signature",
         {"--help=x", interchange},
         usage_controler + option("Option inconnue", "--help")},
        {SIGNATAIRE,
         "signer_interchange",
         {"--repertoire", x, "--repertoire", x, interchange},
         usage_signer + option("Option répétée", "--repertoire")},
        {SIGNATAIRE,
         "signer_interchange",
         {"--phrase-secrete=mot-de-passe", "--phrase-secrete=autre", interchange, x, cle},
         usage_signer + option("Option répétée", "--phrase-secrete")},
        {SIGNATAIRE,
         "signer_interchange",
         {"--phrase-secret=mot-de-passe", interchange, x, cle},
         usage_signer + option("Option inconnue", "--phrase-secret")},
        {CALCULER,
         "calculer_signature",
         {"--", "--phrase-secrete", "file:" + x, interchange, cle},
         usage_calculer + latin1("Essayez « --help ».\n")},
        // An option put after the files is said as such, never taken for
        // a file.
        {CALCULER,
         "calculer_signature",
         {interchange, "--phrase-secrete", "file:" + x},
         usage_calculer + latin1("Option après les fichiers (les options viennent avant eux ; « -- » devant un "
                                 "fichier nommé ainsi) : « --phrase-secrete » ; essayez « --help ».\n")},
        // Operands the program cannot use; the invocation name as given.
        {CALCULER, "./calculer_signature", {}, usage_calculer_comme("./calculer_signature") + essayez},
        {CALCULER, "./calculer_signature", {"a", "b", "c"}, usage_calculer_comme("./calculer_signature") + essayez},
        {VERIFICATEUR,
         "/chemin/controler_signature",
         {},
         usage_controler_comme("/chemin/controler_signature") + essayez},
        {VERIFICATEUR,
         "/chemin/controler_signature",
         {"a", "b"},
         usage_controler_comme("/chemin/controler_signature") + essayez},
        // Standard output carries the verdict alone: it cannot be the copy.
        {VERIFICATEUR, "controler_signature", {"--sortie", interchange}, usage_controler + essayez},
        {VERIFICATEUR, "controler_signature", {"--sortie", "-", interchange}, usage_controler + sortie_invalide},
        {VERIFICATEUR, "controler_signature", {"--sortie=", interchange}, usage_controler + sortie_invalide},
        // A value the program cannot take: the option named, and what it
        // takes.
        {PROGRAMME_RECEVOIR,
         "recevoir_interchanges",
         {"--stabilite", "abc", x},
         usage_recevoir + latin1("Valeur invalide pour « --stabilite » : un nombre de secondes, de 0 à moins de "
                                 "86400 ; essayez « --help ».\n")},
        {VERIFICATEUR, "controler_signature", {"--sortie", x, interchange, "y"}, usage_controler + essayez},
        {SIGNATAIRE, "/bin/signer_interchange", {"a"}, usage_signer_comme("/bin/signer_interchange") + essayez},
        {SIGNATAIRE,
         "/bin/signer_interchange",
         {"a", "b", "c", "d"},
         usage_signer_comme("/bin/signer_interchange") + essayez},
        {SIGNATAIRE,
         "/bin/signer_interchange",
         {"--repertoire", x},
         usage_signer_comme("/bin/signer_interchange") + essayez},
        {SIGNATAIRE,
         "/bin/signer_interchange",
         {"--cle", cle, interchange, x},
         usage_signer_comme("/bin/signer_interchange") + essayez},
    };
    for (const auto& c : cas) {
        std::string ligne = c.nom;
        for (const auto& argument : c.arguments) ligne += " " + argument;
        OptionsProcessus options = sans_cle_lisible(c.nom);
        const auto resultat = executer(c.programme, c.arguments, options);
        EXPECT_EQ(resultat.statut, 1) << ligne;
        EXPECT_EQ(resultat.sortie, "") << ligne;
        EXPECT_EQ(resultat.erreurs, c.erreurs) << ligne;
        EXPECT_TRUE(fichiers_de(repertoire.chemin()).empty()) << ligne;
    }
}

// A glob over a directory that holds a file named like an option: before
// the operands it can only be refused (here, a second --cle), never change
// the key; after "--" it is one more input, refused as such.
TEST(LigneDeCommande, NomDeFichierEnFormeDOption)
{
    RepertoireTemporaire repertoire;
    const auto entrees = repertoire / "entrees";
    const auto signes = repertoire / "signes";
    std::filesystem::create_directories(entrees);
    std::filesystem::create_directories(signes);
    ecrire_fichier(entrees / "--cle=x.pem", lire_fichier(donnees("autre_cle_privee.pem")));
    ecrire_fichier(entrees / "a.edi", lire_fichier(demo("interchange_a_signer.edi")));
    const std::string commande = "cd '" + entrees.string() + "' && exec '" + SIGNATAIRE + "' --repertoire '" +
                                 signes.string() + "' --cle '" + demo("cle_privee_demo.pem").string() + "' ";
    OptionsProcessus c_locale;
    c_locale.environnement_en_plus = {"LC_ALL=C"};

    const auto sans_fin_des_options = executer("/bin/sh", {"-c", commande + "*"}, c_locale);
    EXPECT_EQ(sans_fin_des_options.statut, 1);
    EXPECT_NE(sans_fin_des_options.erreurs.find(latin1("Option répétée : « --cle »")), std::string::npos)
        << sans_fin_des_options.erreurs;
    EXPECT_TRUE(fichiers_de(signes).empty());

    const auto avec_fin_des_options = executer("/bin/sh", {"-c", commande + "-- *"}, c_locale);
    EXPECT_EQ(avec_fin_des_options.statut, 1);
    EXPECT_EQ(avec_fin_des_options.sortie, latin1("Interchanges signés : 1 ; refusés : 1\n"));
    EXPECT_EQ(fichiers_de(signes), std::vector<std::string>{"a.edi"});
    EXPECT_EQ(executer(VERIFICATEUR, {(signes / "a.edi").string()}).sortie, "Signature OK !\n");
}

} // namespace
