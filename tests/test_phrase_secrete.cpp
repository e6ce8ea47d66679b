// The pass phrase of an encrypted key from a file, a descriptor or a
// variable (--phrase-secrete), for calculer_signature and signer_interchange
// alike: never from the command line itself, never a prompt when a source
// is given, and a bad source said before any input is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string CALCULER = PROGRAMME_CALCULER;
const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;
const std::string CLE_CHIFFREE = demo("cle_privee_demo_chiffree.pem").string();

class PhraseSecrete : public ::testing::TestWithParam<bool> {
protected:
    RepertoireTemporaire repertoire;
    const std::string sortie = (repertoire / "signe.edi").string();

    // The program, with the source, on the demo group or interchange (or on
    // the input given), without a terminal and with nothing on standard
    // input: a prompt would find nothing to read.
    ResultatProcessus signer(const std::vector<std::string>& options, OptionsProcessus processus = {},
                             std::string entree = "")
    {
        processus.avant_exec = [avant = processus.avant_exec] {
            ::setsid();
            if (avant) avant();
        };
        const bool interchange = GetParam();
        if (entree.empty()) {
            entree = interchange ? demo("interchange_a_signer.edi").string() : demo("groupe_demo.edi").string();
        }
        std::vector<std::string> arguments = options;
        arguments.push_back(entree);
        if (interchange) arguments.push_back(sortie);
        arguments.push_back(CLE_CHIFFREE);
        return executer(interchange ? SIGNATAIRE : CALCULER, arguments, processus);
    }

    // What a successful run produced can be verified.
    void verifier_reussite(const ResultatProcessus& resultat, const std::string& ou)
    {
        ASSERT_EQ(resultat.statut, 0) << ou << " : " << resultat.erreurs;
        EXPECT_EQ(resultat.erreurs, "") << ou;
        if (GetParam()) {
            const auto verdict = executer(VERIFICATEUR, {sortie});
            EXPECT_EQ(verdict.sortie, "Signature OK !\n") << ou;
        } else {
            EXPECT_NE(resultat.sortie.find(latin1("Signature calculée : ")), std::string::npos) << ou;
        }
    }
};

TEST_P(PhraseSecrete, SourcesAcceptees)
{
    const std::string fichier = repertoire.ecrire("phrase.txt", "demo-kesta-2026\nune autre ligne\n");
    const std::string fichier_crlf = repertoire.ecrire("phrase_crlf.txt", "demo-kesta-2026\r\n");
    OptionsProcessus variable;
    variable.environnement_en_plus = {"PHRASE_EDI=demo-kesta-2026"};
    OptionsProcessus descripteur;
    descripteur.avant_exec = [fichier] {
        const int fd = ::open(fichier.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 5) < 0) ::_exit(98);
    };
    const struct {
        const char* nom;
        std::vector<std::string> options;
        OptionsProcessus processus;
    } cas[] = {
        {"file:, première ligne", {"--phrase-secrete", "file:" + fichier}, {}},
        {"file:, fin de ligne CR LF", {"--phrase-secrete=file:" + fichier_crlf}, {}},
        {"env:", {"--phrase-secrete", "env:PHRASE_EDI"}, variable},
        {"fd:", {"--phrase-secrete", "fd:5"}, descripteur},
        {"suivie de --", {"--phrase-secrete", "file:" + fichier, "--"}, {}},
    };
    for (const auto& c : cas) verifier_reussite(signer(c.options, c.processus), c.nom);
}

// One message, status 1, nothing written, and before any input is read:
// with an input that does not exist, only the pass phrase is spoken of.
TEST_P(PhraseSecrete, SourcesRefuseesAvantToutLeReste)
{
    const std::string absent = (repertoire / "absent").string();
    const struct {
        std::string source;
        std::string message; // UTF-8
    } cas[] = {
        {"pass:demo-kesta-2026",
         "Erreur : la phrase secrète ne se donne pas sur la ligne de commande (pass:), où tout utilisateur de la "
         "machine la verrait (ps) ; utilisez file:CHEMIN, fd:N ou env:VARIABLE\n"},
        // A pass phrase given by mistake in place of its source is not
        // written back: only the form before its first ':', if any.
        {"demo-kesta-2026", "Erreur : source de phrase secrète inconnue (file:CHEMIN, fd:N ou env:VARIABLE)\n"},
        {"demo:kesta-2026", "Erreur : source de phrase secrète de forme inconnue : demo: (file:CHEMIN, fd:N ou "
                            "env:VARIABLE)\n"},
        {"file:" + absent, "Erreur de lecture de la phrase secrète depuis file:" + absent +
                               "\nCause : fichier ou répertoire absent (ENOENT)\n"},
        {"env:PHRASE_ABSENTE_DE_L_ENVIRONNEMENT",
         "Erreur de lecture de la phrase secrète depuis env:PHRASE_ABSENTE_DE_L_ENVIRONNEMENT : variable "
         "d'environnement absente\n"},
        // Every source that cannot be read says why.
        {"fd:9",
         "Erreur de lecture de la phrase secrète depuis fd:9\nCause : descripteur de fichier non ouvert (EBADF)\n"},
        {"file:" + repertoire.chemin().string(),
         "Erreur de lecture de la phrase secrète depuis file:" + repertoire.chemin().string() +
             "\nCause : c'est un répertoire (EISDIR)\n"},
    };
    for (const auto& c : cas) {
        const auto resultat = signer({"--phrase-secrete", c.source}, {}, absent);
        EXPECT_EQ(resultat.statut, 1) << c.source;
        EXPECT_EQ(resultat.sortie, "") << c.source;
        EXPECT_EQ(resultat.erreurs, latin1(c.message)) << c.source;
        EXPECT_FALSE(std::filesystem::exists(sortie)) << c.source;
    }
    // A descriptor that is no number of one is a usage error.
    for (const char* source : {"fd:x", "fd:-1", "fd:"}) {
        const auto resultat = signer({"--phrase-secrete", source}, {}, absent);
        EXPECT_EQ(resultat.statut, 1) << source;
        EXPECT_TRUE(resultat.erreurs.starts_with("Usage : ")) << resultat.erreurs;
        EXPECT_NE(resultat.erreurs.find(latin1("Valeur invalide pour « --phrase-secrete » : file:CHEMIN, fd:N")),
                  std::string::npos)
            << resultat.erreurs;
    }
    // A wrong pass phrase: the key is not unlocked, as with the prompt.
    const std::string faux = repertoire.ecrire("faux.txt", "pas la bonne\n");
    const auto resultat = signer({"--phrase-secrete", "file:" + faux});
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_TRUE(resultat.erreurs.starts_with(latin1("Erreur de lecture de la clé privée\nLa clé est chiffrée et n'a "
                                                    "pas pu être déchiffrée : la phrase secrète est probablement "
                                                    "fausse.\n")))
        << resultat.erreurs;
    EXPECT_EQ(resultat.erreurs.find("pass phrase"), std::string::npos) << "invite affichée : " << resultat.erreurs;
    // A terminal as the descriptor would show the pass phrase as it is
    // typed: refused, before anything is read from it.
    const int maitre = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(maitre, 0);
    ASSERT_EQ(::grantpt(maitre), 0);
    ASSERT_EQ(::unlockpt(maitre), 0);
    const std::string esclave = ::ptsname(maitre);
    OptionsProcessus sur_un_terminal;
    sur_un_terminal.avant_exec = [esclave] {
        const int fd = ::open(esclave.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(fd, 5);
    };
    const auto terminal = signer({"--phrase-secrete", "fd:5"}, sur_un_terminal, absent);
    ::close(maitre);
    EXPECT_EQ(terminal.statut, 1);
    EXPECT_EQ(terminal.erreurs, latin1("Erreur : la phrase secrète ne se lit pas depuis un terminal (fd:5), où elle "
                                       "s'afficherait ; sans --phrase-secrete, la clé chiffrée la demande sans "
                                       "l'afficher\n"));
    // The option without its source: the usage line.
    const auto sans_source = executer(GetParam() ? SIGNATAIRE : CALCULER, {"--phrase-secrete"});
    EXPECT_EQ(sans_source.statut, 1);
    EXPECT_TRUE(sans_source.erreurs.starts_with("Usage : ")) << sans_source.erreurs;
}

// A source that has not given its whole line within the bound is given
// up, and said so, never a signer waiting for ever: a named pipe no one
// writes, and a writer that sent part of a line, or nothing, and holds its
// pipe open, as file: and as fd:. A whole line from a writer that stays
// is taken at once. The bound is cut short by a preloaded library where
// there is one; without, a single case waits for it whole.
TEST_P(PhraseSecrete, SourceQuiSeTaitAbandonnee)
{
    const struct {
        const char* nom;
        bool tube_nomme;
        bool ecrivain; // the test holds the pipe open for writing
        std::string ecrit;
        bool acceptee;
    } cas[] = {
        {"tube nommé sans écrivain", true, false, "", false},
        {"tube nommé, début de ligne", true, true, "ab", false},
        {"tube nommé, ligne entière", true, true, "demo-kesta-2026\n", true},
        {"fd: sur un tube muet", false, true, "", false},
        {"fd: sur un tube, début de ligne", false, true, "ab", false},
    };
    OptionsProcessus raccourci;
#ifdef ATTENTE_COURTE
    raccourci.environnement_en_plus = {"LD_PRELOAD=" ATTENTE_COURTE};
#else
    if (GetParam()) GTEST_SKIP() << "sans bibliothèque préchargée, le délai entier n'est attendu qu'une fois";
#endif
    for (const auto& c : cas) {
#ifndef ATTENTE_COURTE
        if (std::string_view(c.nom) != "tube nommé, début de ligne") continue;
#endif
        SCOPED_TRACE(c.nom);
        std::filesystem::remove(sortie);
        const std::string tube = (repertoire / "tube").string();
        std::filesystem::remove(tube);
        int bouts[2] = {-1, -1}; // the pipe's ends; for a named pipe, the test's own opening
        OptionsProcessus processus = raccourci;
        std::string source;
        if (c.tube_nomme) {
            ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
            // Opened both ways: no wait for a reader.
            if (c.ecrivain) bouts[1] = ::open(tube.c_str(), O_RDWR | O_CLOEXEC);
            source = "file:" + tube;
        } else {
            ASSERT_EQ(::pipe2(bouts, O_CLOEXEC), 0);
            processus.avant_exec = [lecture = bouts[0]] {
                if (::dup2(lecture, 5) < 0) ::_exit(98);
            };
            source = "fd:5";
        }
        if (c.ecrivain) {
            ASSERT_GE(bouts[1], 0);
            ASSERT_EQ(::write(bouts[1], c.ecrit.data(), c.ecrit.size()), static_cast<ssize_t>(c.ecrit.size()));
        }
        const auto resultat = signer({"--phrase-secrete", source}, processus);
        for (const int bout : bouts) {
            if (bout >= 0) ::close(bout);
        }
        if (c.acceptee) {
            verifier_reussite(resultat, c.nom);
            continue;
        }
        EXPECT_EQ(resultat.statut, 1);
        EXPECT_EQ(resultat.sortie, "");
        EXPECT_EQ(resultat.erreurs, latin1("Erreur de lecture de la phrase secrète depuis " + source +
                                           " : aucune ligne entière en 5 secondes (un saut de ligne, ou la fin de "
                                           "l'écriture, la termine) : abandon\n"));
        EXPECT_FALSE(std::filesystem::exists(sortie));
    }
}

INSTANTIATE_TEST_SUITE_P(CalculerEtSignerInterchange, PhraseSecrete, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "signer_interchange" : "calculer_signature";
                         });

} // namespace
