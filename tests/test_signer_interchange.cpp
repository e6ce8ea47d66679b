// The interchange signer run as a process: the signed interchange byte for
// byte, its round trip through the verifier, and what it refuses.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "edifact/autack.hpp"
#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;
const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string CLE_DEMO = demo("cle_privee_demo.pem").string();

class SignerInterchange : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    const std::string sortie = (repertoire / "signe.edi").string();

    ResultatProcessus signer(const std::string& interchange, const std::string& cle = CLE_DEMO,
                             const OptionsProcessus& options = {})
    {
        return executer(SIGNATAIRE, {repertoire.ecrire("entree.edi", interchange), sortie, cle}, options);
    }

    std::string verdict(const std::string& interchange)
    {
        return executer(VERIFICATEUR, {repertoire.ecrire("a_verifier.edi", interchange)}).sortie;
    }
};

// The signed interchange is exactly: the input through the apostrophe that
// ends the first UNE, the AUTACK (parties from UNB, their service
// characters released again, the demo public key, a
// signature of the group and the date it carries), then the rest as given.
TEST_F(SignerInterchange, InterchangeSigneOctetPourOctetEtVerifie)
{
    std::string groupe_hostile = lire_fichier(demo("groupe_demo.edi"));
    groupe_hostile.insert(groupe_hostile.find("'UNE+"), std::string("FTX+A?'B\n\0\0?", 13));
    const struct {
        const char* nom;
        std::string entree;
        std::string emetteur, destinataire;
        std::string suite_attendue;
    } cas[] = {
        {"échantillon 1", lire_fichier(donnees("iftsta_1.edi")), "EURPROD", "ROTH-DE-IFTSTA", "UNZ+2+00000000044975'"},
        {"échantillon 2", lire_fichier(donnees("iftsta_2.edi")), "EURPROD", "ROTH-DE-IFTSTA", "UNZ+2+00000000034384'"},
        {"libérations, sauts de ligne et octets nuls ; second groupe ; compteur à zéros",
         std::string(UNB_PAR_DEFAUT) + groupe_hostile + "UNG+X'UNE+1+2'UNZ+0002+1'", "EMETTEUR", "DESTINATAIRE",
         "UNG+X'UNE+1+2'UNZ+0003+1'"},
        {"sans UNZ : la suite telle quelle",
         "UNA:+.? 'UNB+UNOA:1+A?+B:1+C'" + lire_fichier(demo("groupe_demo.edi")) + "\nfin", "A+B", "C", "\nfin"},
        // The tag ended by ':', as the segment searches end it: the same
        // parties as with '+'.
        {"UNB: ", "UNB:UNOA:1+EM+DE+1:1+1'" + lire_fichier(demo("groupe_demo.edi")) + "UNZ+1+1'", "EM", "DE",
         "UNZ+2+1'"},
    };
    for (const auto& c : cas) {
        const auto resultat = signer(c.entree);
        ASSERT_EQ(resultat.statut, 0) << c.nom << "\n" << resultat.erreurs;
        EXPECT_EQ(resultat.erreurs, "") << c.nom;
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        const std::string signe = lire_fichier(sortie);

        const std::size_t g = c.entree.find("'UNG+");
        const std::size_t e = c.entree.find('\'', c.entree.find("'UNE+", g) + 5);
        const std::string groupe = c.entree.substr(g + 1, e - g);
        const std::size_t ush = signe.find("'USH+", e);
        ASSERT_NE(ush, std::string::npos) << c.nom;
        const std::string date_heure = signe.substr(signe.find("+1:", ush) + 3, 12);
        const std::string signature = signe.substr(signe.find("'USY+", e) + 9, 512);
        EXPECT_EQ(recuperer_bloc(signature, demo("cle_publique_demo.pem")), bloc_a_signer(groupe, date_heure)) << c.nom;
        const std::string autack =
            construire_autack({date_heure, cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem"))), signature},
                              c.emetteur, c.destinataire);
        EXPECT_TRUE(signe == c.entree.substr(0, e + 1) + autack + c.suite_attendue) << c.nom << "\n" << signe;

        EXPECT_EQ(verdict(signe), "Signature OK !\n") << c.nom;
        std::string modifie = signe;
        modifie[g + 1 + groupe.size() / 2] ^= 0x01;
        EXPECT_EQ(verdict(modifie), "Signature KO !\n") << c.nom;
    }
}

// Refused, with exit status 1 and one message: nothing is written, and what
// already had the output's name stays as it was.
TEST_F(SignerInterchange, RefusSansRienEcrire)
{
    const std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    const std::string valide = std::string(UNB_PAR_DEFAUT) + groupe + "UNZ+1+1'";
    const std::string dossier = (repertoire / "dossier").string();
    fs::create_directory(dossier);
    const std::string fichier = repertoire.ecrire("un_fichier", "");
    const struct {
        const char* nom;
        std::vector<std::string> arguments; // empty: the interchange, the output, the demo key
        std::string entree;
        std::string message;  // UTF-8
        bool rapport = false; // the library's report follows the message
    } cas[] = {
        {"sans UNG",
         {},
         "UNB+X'UNX+X'UNE+1+1'",
         "Erreur : premier segment UNG (début des données signées) non trouvé\n"},
        {"sans UNE",
         {},
         valide.substr(0, valide.find("'UNE+")),
         "Erreur : premier segment UNE (fin des données signées) non trouvé\n"},
        {"UNE sans fin",
         {},
         valide.substr(0, valide.find("'UNE+")) + "'UNE+1+1",
         "Erreur : fin du premier segment UNE (données signées) non trouvée\n"},
        {"AUTACK déjà présent",
         {},
         lire_fichier(demo("interchange_demo.edi")),
         "Erreur : un AUTACK suit déjà le premier groupe fonctionnel\n"},
        {"AUTACK après un saut de ligne",
         {},
         std::string(UNB_PAR_DEFAUT) + groupe + "\r\nUNH+9+AUTACK:4:1:UN'",
         "Erreur : un AUTACK suit déjà le premier groupe fonctionnel\n"},
        // Read as a translator reads it: the released '+' is part of the
        // message reference, and the message is an AUTACK.
        {"AUTACK à la référence libérée",
         {},
         std::string(UNB_PAR_DEFAUT) + groupe + "UNH+0?+1+AUTACK:4:1:UN'USB+1'UNT+2+0?+1'UNZ+2+1'",
         "Erreur : un AUTACK suit déjà le premier groupe fonctionnel\n"},
        {"compteur UNZ illisible",
         {},
         std::string(UNB_PAR_DEFAUT) + groupe + "UNZ+X+1'",
         "Erreur : compteur du segment UNZ (fin de l'interchange) illisible\n"},
        {"entrée absente",
         {(repertoire / "absent.edi").string(), sortie, CLE_DEMO},
         "",
         "Erreur d'ouverture du fichier " + (repertoire / "absent.edi").string() +
             "\nCause : fichier ou répertoire absent (ENOENT)\n"},
        {"entrée illisible",
         {dossier, sortie, CLE_DEMO},
         "",
         "Erreur de lecture du fichier " + dossier + "\nCause : c'est un répertoire (EISDIR)\n"},
        {"nom d'entrée piégé",
         {(repertoire / "a\nSignature OK !\x1B[2J").string(), sortie, CLE_DEMO},
         "",
         "Erreur d'ouverture du fichier " + (repertoire / "a\\x0ASignature OK !\\x1B[2J").string() +
             "\nCause : fichier ou répertoire absent (ENOENT)\n"},
        {"sortie impossible",
         {"", fichier + "/signe.edi", CLE_DEMO},
         valide,
         "Erreur de création du fichier " + fichier +
             "/signe.edi\nCause : un élément du chemin n'est pas un répertoire (ENOTDIR)\n"},
        {"clé de 1024 bits",
         {"", sortie, donnees("cle_rsa_1024.pem").string()},
         valide,
         "Erreur : la clé privée n'est pas une clé RSA de 2048 bits\n"},
        {"clé DSA",
         {"", sortie, donnees("cle_dsa.pem").string()},
         valide,
         "Erreur de lecture de la clé privée\n",
         true},
        {"clé absente",
         {"", sortie, (repertoire / "absente.pem").string()},
         valide,
         "Erreur de lecture de la clé privée\n",
         true},
    };
    for (const auto& c : cas) {
        ecrire_fichier(sortie, "ancien");
        std::vector<std::string> arguments = c.arguments;
        if (arguments.empty()) arguments = {"", sortie, CLE_DEMO};
        if (arguments[0].empty()) arguments[0] = repertoire.ecrire("entree.edi", c.entree);
        const auto avant = fichiers_de(repertoire.chemin());
        const auto resultat = executer(SIGNATAIRE, arguments);
        EXPECT_EQ(resultat.statut, 1) << c.nom;
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        const std::string message = latin1(c.message);
        if (c.rapport) {
            EXPECT_EQ(resultat.erreurs.substr(0, message.size()), message) << c.nom;
            EXPECT_NE(resultat.erreurs.find(":error:"), std::string::npos) << c.nom;
        } else {
            EXPECT_EQ(resultat.erreurs, message) << c.nom;
        }
        EXPECT_EQ(lire_fichier(sortie), "ancien") << c.nom;
        EXPECT_EQ(fichiers_de(repertoire.chemin()), avant) << c.nom;
    }
}

// What the output path is decides how it is written: a FIFO or /dev/stdout
// is written into; a symbolic link is replaced itself, its target left
// alone; a regular file replaced keeps its permissions and owner.
TEST_F(SignerInterchange, SortieSelonCeQuEstLeChemin)
{
    const std::string entree = repertoire.ecrire("entree.edi", lire_fichier(donnees("iftsta_1.edi")));

    const std::string tube = (repertoire / "tube").string();
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    Processus processus(SIGNATAIRE, {entree, tube, CLE_DEMO});
    std::string recu;
    {
        const int fd = ::open(tube.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char tampon[4096];
        for (ssize_t n; (n = ::read(fd, tampon, sizeof tampon)) > 0;) recu.append(tampon, static_cast<std::size_t>(n));
        ::close(fd);
    }
    EXPECT_EQ(processus.attendre().statut, 0);
    EXPECT_EQ(verdict(recu), "Signature OK !\n");
    struct stat etat {};
    ASSERT_EQ(::lstat(tube.c_str(), &etat), 0);
    EXPECT_TRUE(S_ISFIFO(etat.st_mode)) << "le tube a été remplacé";

    const auto vers_sortie_standard = executer(SIGNATAIRE, {entree, "/dev/stdout", CLE_DEMO});
    EXPECT_EQ(vers_sortie_standard.statut, 0);
    EXPECT_EQ(verdict(vers_sortie_standard.sortie), "Signature OK !\n");

    const std::string cible = repertoire.ecrire("cible.txt", "cible");
    const fs::path lien = repertoire / "lien.edi";
    fs::create_symlink(cible, lien);
    EXPECT_EQ(executer(SIGNATAIRE, {entree, lien.string(), CLE_DEMO}).statut, 0);
    EXPECT_FALSE(fs::is_symlink(lien));
    EXPECT_EQ(verdict(lire_fichier(lien)), "Signature OK !\n");
    EXPECT_EQ(lire_fichier(cible), "cible");

    const std::string prive = repertoire.ecrire("prive.edi", "ancien");
    ASSERT_EQ(::chmod(prive.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(prive.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(executer(SIGNATAIRE, {entree, prive, CLE_DEMO}).statut, 0);
    ASSERT_EQ(::stat(prive.c_str(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(etat.st_uid, 65534u);
        EXPECT_EQ(etat.st_gid, 65534u);
    }
    EXPECT_EQ(verdict(lire_fichier(prive)), "Signature OK !\n");
}

// Without random bytes, no predictable hidden name: a message, status 1,
// and the file the output replaces stays as it was.
TEST_F(SignerInterchange, SansOctetsAleatoiresPasDeNomPrevisible)
{
#ifndef SANS_ALEA
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string entree = repertoire.ecrire("entree.edi", lire_fichier(donnees("iftsta_1.edi")));
    ecrire_fichier(sortie, "ancien");
    OptionsProcessus options;
    options.environnement_en_plus = {std::string("LD_PRELOAD=") + SANS_ALEA};
    const auto resultat = executer(SIGNATAIRE, {entree, sortie, CLE_DEMO}, options);
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_EQ(resultat.erreurs,
              latin1("Erreur : le système ne donne aucun octet aléatoire pour nommer le fichier temporaire\n"
                     "Erreur d'écriture dans le fichier ") +
                  sortie + "\n");
    EXPECT_EQ(lire_fichier(sortie), "ancien");
    EXPECT_EQ(fichiers_de(repertoire.chemin()), (std::vector<std::string>{"entree.edi", "signe.edi"}));
#endif
}

// Many interchanges under one unlock: each signed into the directory under
// its own name, exactly as a single run signs it; a refused one leaves
// nothing and does not stop the others; the final line counts both.
TEST_F(SignerInterchange, LotAvecUnRefus)
{
    const fs::path entrees = repertoire / "entrees", sorties = repertoire / "sorties";
    fs::create_directories(entrees);
    fs::create_directories(sorties);
    const std::string bon_1 = (entrees / "bon_1.edi").string(), bon_2 = (entrees / "bon_2.edi").string();
    const std::string mauvais = (entrees / "sans_groupe.edi").string();
    ecrire_fichier(bon_1, lire_fichier(donnees("iftsta_1.edi")));
    ecrire_fichier(bon_2, lire_fichier(donnees("iftsta_2.edi")));
    ecrire_fichier(mauvais, "UNB+UNOA:1+X+Y'UNZ+0+1'");

#ifdef HEURE_FIXE
    // The clock fixed, for the batch and the single runs alike.
    OptionsProcessus horloge;
    horloge.environnement_en_plus = {"LD_PRELOAD=" HEURE_FIXE, "TZ=UTC"};
#else
    const OptionsProcessus horloge;
#endif
    const auto lot =
        executer(SIGNATAIRE, {"--repertoire", sorties.string(), "--cle", CLE_DEMO, bon_1, mauvais, bon_2}, horloge);
    EXPECT_EQ(lot.statut, 1);
    EXPECT_EQ(lot.sortie, latin1("Interchanges signés : 2 ; refusés : 1\n"));
    EXPECT_EQ(lot.erreurs, latin1("Erreur : premier segment UNG (début des données signées) non trouvé\n"
                                  "Non signé : ") +
                               mauvais + "\n");
    EXPECT_EQ(fichiers_de(sorties), (std::vector<std::string>{"bon_1.edi", "bon_2.edi"}));
    for (const auto& entree : {bon_1, bon_2}) {
        const std::string signe = lire_fichier(sorties / fs::path(entree).filename());
        EXPECT_EQ(verdict(signe), "Signature OK !\n") << entree;
#ifdef HEURE_FIXE
        // A single run at the same time gives the same bytes (the padding
        // is deterministic).
        fs::remove(sortie);
        ASSERT_EQ(executer(SIGNATAIRE, {entree, sortie, CLE_DEMO}, horloge).statut, 0);
        EXPECT_TRUE(lire_fichier(sortie) == signe) << entree;
#endif
    }

    fs::remove_all(sorties);
    fs::create_directories(sorties);
    const auto tous_bons =
        executer(SIGNATAIRE, {"--repertoire=" + sorties.string(), "--cle=" + CLE_DEMO, "--", bon_1, bon_2});
    EXPECT_EQ(tous_bons.statut, 0) << tous_bons.erreurs;
    EXPECT_EQ(tous_bons.sortie, latin1("Interchanges signés : 2 ; refusés : 0\n"));
}

// In a batch every output is a new or replaced regular file, and every
// input a regular file: anything else is refused with its reason, the
// others are signed, and the count line and the status say what happened.
// Two inputs of the same name: the second is refused only when the first
// was signed.
TEST_F(SignerInterchange, LotEntreesEtSortiesQuiNeSontPasDesFichiersOrdinaires)
{
    const fs::path entrees = repertoire / "entrees", sorties = repertoire / "sorties",
                   ailleurs = repertoire / "ailleurs";
    for (const auto& d : {entrees, sorties, ailleurs, entrees / "bis"}) fs::create_directories(d);
    const std::string bon = lire_fichier(donnees("iftsta_1.edi"));
    const auto entree = [&](const std::string& nom, const std::string& contenu) {
        ecrire_fichier(entrees / nom, contenu);
        return (entrees / nom).string();
    };
    const std::string vers_lien = entree("vers_lien.edi", bon), vers_tube = entree("vers_tube.edi", bon),
                      vers_null = entree("vers_null.edi", bon), ordinaire = entree("ordinaire.edi", bon);
    const std::string refuse_puis_bon = entree("double.edi", "UNB+X'UNZ+0+1'");
    ecrire_fichier(entrees / "bis" / "double.edi", bon);
    const std::string bon_en_double = (entrees / "bis" / "double.edi").string();
    const std::string tube_en_entree = (entrees / "tube.edi").string();
    ASSERT_EQ(::mkfifo(tube_en_entree.c_str(), 0600), 0);
    fs::create_symlink(ailleurs / "vers_lien.edi", sorties / "vers_lien.edi");
    ASSERT_EQ(::mkfifo((sorties / "vers_tube.edi").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", sorties / "vers_null.edi");

    const auto lot =
        executer(SIGNATAIRE, {"--repertoire", sorties.string(), "--cle", CLE_DEMO, "--", vers_lien, tube_en_entree,
                              "/dev/zero", vers_tube, vers_null, ordinaire, refuse_puis_bon, bon_en_double, ordinaire});
    const auto sortie_speciale = [&](const std::string& nom) {
        return latin1("Erreur : ") + (sorties / nom).string() +
               latin1(" existe et n'est pas un fichier ordinaire (lien symbolique, tube nommé, périphérique, "
                      "répertoire) : rien n'y est écrit\nNon signé : ") +
               (entrees / nom).string() + "\n";
    };
    const auto entree_speciale = [&](const std::string& chemin) {
        return latin1("Erreur : ") + chemin +
               latin1(" n'est pas un fichier ordinaire (tube nommé, périphérique, répertoire) : il n'est pas lu\n"
                      "Non signé : ") +
               chemin + "\n";
    };
    EXPECT_EQ(lot.erreurs,
              sortie_speciale("vers_lien.edi") + entree_speciale(tube_en_entree) + entree_speciale("/dev/zero") +
                  sortie_speciale("vers_tube.edi") + sortie_speciale("vers_null.edi") +
                  latin1("Erreur : premier segment UNG (début des données signées) non trouvé\n"
                         "Non signé : ") +
                  refuse_puis_bon + "\n" + latin1("Erreur : un interchange du même nom est déjà signé dans ce lot : ") +
                  ordinaire + "\n" + latin1("Non signé : ") + ordinaire + "\n");
    EXPECT_EQ(lot.sortie, latin1("Interchanges signés : 2 ; refusés : 7\n"));
    EXPECT_EQ(lot.statut, 1);
    EXPECT_TRUE(fs::is_symlink(sorties / "vers_lien.edi"));
    EXPECT_TRUE(fs::is_empty(ailleurs));
    EXPECT_TRUE(fs::is_fifo(sorties / "vers_tube.edi"));
    EXPECT_EQ(fs::read_symlink(sorties / "vers_null.edi"), "/dev/null");
    EXPECT_EQ(verdict(lire_fichier(sorties / "ordinaire.edi")), "Signature OK !\n");
    EXPECT_EQ(verdict(lire_fichier(sorties / "double.edi")), "Signature OK !\n");
}

// A missing output directory is said once, before the key is read (an
// encrypted one here, whose prompt would find no terminal).
TEST_F(SignerInterchange, LotVersUnRepertoireAbsent)
{
    const std::string absent = (repertoire / "absent").string();
    OptionsProcessus sans_terminal;
    sans_terminal.avant_exec = [] { ::setsid(); };
    const auto lot = executer(SIGNATAIRE,
                              {"--repertoire", absent, "--cle", demo("cle_privee_demo_chiffree.pem").string(),
                               demo("interchange_a_signer.edi").string(), demo("interchange_a_signer.edi").string()},
                              sans_terminal);
    EXPECT_EQ(lot.statut, 1);
    EXPECT_EQ(lot.sortie, "");
    EXPECT_EQ(lot.erreurs, latin1("Erreur d'ouverture du répertoire de sortie ") + absent + "\n" +
                               latin1("Cause : fichier ou répertoire absent (ENOENT)\n"));
}

// The key chosen as calculer_signature chooses it: the variable when no key
// is given, and an encrypted key's pass phrase read through the library's
// prompt (here from standard input, with no terminal).
TEST_F(SignerInterchange, CleDeLaVariableOuChiffree)
{
    const std::string entree = repertoire.ecrire("entree.edi", lire_fichier(donnees("iftsta_1.edi")));
    OptionsProcessus variable;
    variable.environnement_en_plus = {"CALCULER_SIGNATURE_CLE_PRIVEE=" + CLE_DEMO};
    OptionsProcessus chiffree;
    chiffree.entree = "demo-kesta-2026\n";
    chiffree.avant_exec = [] { ::setsid(); };
    const struct {
        const char* nom;
        std::vector<std::string> arguments;
        OptionsProcessus options;
    } cas[] = {
        {"variable", {entree, sortie}, variable},
        {"chiffrée", {entree, sortie, demo("cle_privee_demo_chiffree.pem").string()}, chiffree},
    };
    for (const auto& c : cas) {
        fs::remove(sortie);
        const auto resultat = executer(SIGNATAIRE, c.arguments, c.options);
        ASSERT_EQ(resultat.statut, 0) << c.nom << resultat.erreurs;
        EXPECT_EQ(verdict(lire_fichier(sortie)), "Signature OK !\n") << c.nom;
    }
}

std::string grand_interchange(std::size_t megaoctets)
{
    return std::string(UNB_PAR_DEFAUT) + groupe_agrandi(megaoctets << 20) + "UNZ+1+1'";
}

// From a pipe to standard output, a group of several MiB: read once, in
// constant memory.
TEST_F(SignerInterchange, DUnTubeVersLaSortieStandard)
{
    const std::string entree = grand_interchange(6);
    const std::string tube = (repertoire / "tube").string();
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    Processus processus(SIGNATAIRE, {tube, "-", CLE_DEMO});
    const int fd = ::open(tube.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The output is read as it comes, so both pipes keep flowing.
    std::thread ecrivain([&] {
        ecrire_tout(fd, entree);
        ::close(fd);
    });
    const auto resultat = processus.attendre();
    ecrivain.join();
    ASSERT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_EQ(resultat.sortie.substr(resultat.sortie.size() - 8), "UNZ+2+1'");
    EXPECT_EQ(verdict(resultat.sortie), "Signature OK !\n");
}

} // namespace
