// controler_signature --sortie: the bytes verified handed over, whole and
// only with an OK; nothing otherwise, and what had the name left alone. The
// signer's output, made the same way, is killed here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;

class SortieVerifiee : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    const fs::path dossier = repertoire / "verifies";
    const std::string sortie = (dossier / "verifie.edi").string();

    SortieVerifiee() { fs::create_directory(dossier); }
};

// What follows the signature (the trailer, and anything after it) is part
// of the copy; a file or a pipe alike.
TEST_F(SortieVerifiee, CopieExacteSeulementAvecOk)
{
    constexpr char apres_unz[] = "\r\napr\xE8s UNZ\0\n";
    const std::string signe = interchange_signe(groupe_agrandi(100)) + std::string(apres_unz, sizeof apres_unz - 1);
    std::string modifie = signe;
    modifie[modifie.find("FTX+AAA") + 4] ^= 1;
    std::string sans_usy = signe;
    sans_usy.replace(sans_usy.find("'USY+"), 5, "'USX+");
    const std::string grand = interchange_signe(groupe_agrandi(3 << 20));
    const struct {
        const char* nom;
        std::string interchange;
        std::string verdict; // empty: an error, exit status 1
        bool par_un_tube = false;
        bool forme_egal = false;
    } cas[] = {
        {"OK", signe, "Signature OK !\n"},
        {"OK, --sortie=", signe, "Signature OK !\n", false, true},
        {"OK, grand groupe par un tube", grand, "Signature OK !\n", true},
        {"KO", modifie, "Signature KO !\n"},
        {"erreur", sans_usy, ""},
    };
    for (const auto& c : cas) {
        for (const bool deja_la : {false, true}) {
            const std::string ou = std::string(c.nom) + (deja_la ? ", fichier déjà là" : "");
            fs::remove(sortie);
            if (deja_la) ecrire_fichier(sortie, "ancien");
            const std::string entree = c.par_un_tube ? "/dev/stdin" : repertoire.ecrire("entree.edi", c.interchange);
            OptionsProcessus options;
            if (c.par_un_tube) options.entree = c.interchange;
            const std::vector<std::string> arguments = c.forme_egal
                                                           ? std::vector<std::string>{"--sortie=" + sortie, entree}
                                                           : std::vector<std::string>{"--sortie", sortie, entree};
            const auto resultat = executer(VERIFICATEUR, arguments, options);
            EXPECT_EQ(resultat.sortie, c.verdict) << ou;
            EXPECT_EQ(resultat.statut, c.verdict.empty() ? 1 : 0) << ou;
            if (c.verdict == "Signature OK !\n") {
                EXPECT_EQ(resultat.erreurs, "") << ou;
                EXPECT_TRUE(lire_fichier(sortie) == c.interchange) << ou;
            } else if (deja_la) {
                EXPECT_EQ(lire_fichier(sortie), "ancien") << ou;
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(sortie))) << ou;
            }
            // Nothing else, hidden or not, beside it.
            EXPECT_EQ(fichiers_de(dossier).size(), fs::exists(sortie) ? 1u : 0u) << ou;
        }
    }
}

// Killed outright at any moment of the pass, the verifier's copy and the
// signer's output alike leave nothing beside their path: the file written
// has no name until it is whole.
TEST_F(SortieVerifiee, TueEnCoursDeRouteNeLaisseRien)
{
    const std::string signe = interchange_signe(groupe_agrandi(6 << 20));
    const std::string a_signer = std::string(UNB_PAR_DEFAUT) + groupe_agrandi(8 << 20) + "UNZ+1+1'";
    const std::string tube = (repertoire / "tube").string();
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    const struct {
        std::string programme;
        std::vector<std::string> arguments;
        const std::string& entree;
    } cas[] = {
        {VERIFICATEUR, {"--sortie", sortie, tube}, signe},
        {SIGNATAIRE, {tube, sortie, demo("cle_privee_demo.pem").string()}, a_signer},
    };
    std::signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cas) {
        for (std::size_t moment = 0; moment < 8; ++moment) {
            Processus processus(c.programme, c.arguments);
            const int fd = ::open(tube.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ecrire_tout(fd, std::string_view(c.entree).substr(0, moment * (c.entree.size() / 8)));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(::kill(processus.pid(), SIGKILL), 0);
            processus.attendre();
            ::close(fd);
            EXPECT_TRUE(fichiers_de(dossier).empty()) << c.programme << ", moment " << moment;
        }
    }
}

// With the copy of the whole interchange, the group goes nowhere else:
// under a read-only /tmp (a private one, as root) the run still succeeds.
TEST_F(SortieVerifiee, AucunFichierDansTmp)
{
    if (::geteuid() != 0) GTEST_SKIP() << "monter un /tmp privé demande d'être root";
    const std::string interchange = interchange_signe(groupe_agrandi(1 << 20));
    const std::string entree = repertoire.ecrire("entree.edi", interchange);
    // The program, the input and the output's directory are reached before
    // the mount hides /tmp, in case they lie under it.
    static const std::string script = R"(exec 3<"$1" 4<"$2"
cd "$3" || exit 98
mount -t tmpfs -o ro tmpfs /tmp || exit 99
exec -a controler_signature /proc/self/fd/4 --sortie verifie.edi /dev/fd/3)";
    const auto resultat =
        executer("/usr/bin/unshare", {"-m", "bash", "-c", script, "bash", entree, VERIFICATEUR, dossier.string()});
    if (resultat.statut == 99 || resultat.erreurs.starts_with("unshare:"))
        GTEST_SKIP() << "espace de montage privé impossible ici : " << resultat.erreurs;
    EXPECT_EQ(resultat.erreurs, "");
    EXPECT_EQ(resultat.sortie, "Signature OK !\n");
    EXPECT_TRUE(lire_fichier(sortie) == interchange);
}

// An OK whose verdict cannot be written (standard output full): status 1,
// but the copy that already replaced the previous file is kept, and said
// so; removing it would leave neither the old content nor the new.
TEST_F(SortieVerifiee, VerdictImpossibleAEcrireLaCopieReste)
{
    const std::string signe = interchange_signe(groupe_agrandi(10));
    const std::string entree = repertoire.ecrire("entree.edi", signe);
    ecrire_fichier(sortie, "ancien");
    OptionsProcessus sortie_pleine;
    sortie_pleine.avant_exec = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
    const auto resultat = executer(VERIFICATEUR, {"--sortie", sortie, entree}, sortie_pleine);
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_EQ(resultat.erreurs, latin1("Erreur d'écriture sur la sortie standard\n"
                                       "Signature OK, mais le verdict n'a pas pu être écrit ; la copie vérifiée "
                                       "reste en place : ") +
                                    sortie + "\n");
    EXPECT_TRUE(lire_fichier(sortie) == signe);
}

// When the directory cannot be synced after the naming, the file is
// already in place: both programs say so, with status 1, and keep it.
TEST_F(SortieVerifiee, SynchronisationDuRepertoireEnEchec)
{
#ifndef REPERTOIRE_SANS_SYNCHRONISATION
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    OptionsProcessus sans_synchronisation;
    sans_synchronisation.environnement_en_plus = {std::string("LD_PRELOAD=") + REPERTOIRE_SANS_SYNCHRONISATION};
    const std::string signe = interchange_signe(groupe_agrandi(10));
    const std::string entree = repertoire.ecrire("entree.edi", signe);
    const std::string cle = demo("cle_privee_demo.pem").string();
    const auto en_place = [](const std::string& chemin) {
        return latin1("Erreur de synchronisation du répertoire de ") + chemin +
               latin1(" : le fichier est en place, mais son nom pourrait ne pas survivre à une coupure de courant\n");
    };
    for (const bool remplace : {false, true}) {
        fs::remove(sortie);
        if (remplace) ecrire_fichier(sortie, "ancien");
        const auto verification = executer(VERIFICATEUR, {"--sortie", sortie, entree}, sans_synchronisation);
        EXPECT_EQ(verification.statut, 1) << remplace;
        EXPECT_EQ(verification.sortie, "") << remplace;
        EXPECT_EQ(verification.erreurs, en_place(sortie)) << remplace;
        EXPECT_TRUE(lire_fichier(sortie) == signe) << remplace;

        const std::string signe_ici = (dossier / "signe.edi").string();
        if (remplace) ecrire_fichier(signe_ici, "ancien");
        const auto signature =
            executer(PROGRAMME_SIGNER_INTERCHANGE, {demo("interchange_a_signer.edi").string(), signe_ici, cle},
                     sans_synchronisation);
        EXPECT_EQ(signature.statut, 1) << remplace;
        EXPECT_EQ(signature.erreurs, en_place(signe_ici)) << remplace;
        EXPECT_EQ(executer(VERIFICATEUR, {signe_ici}).sortie, "Signature OK !\n") << remplace;
    }
    const auto lot =
        executer(PROGRAMME_SIGNER_INTERCHANGE,
                 {"--repertoire", dossier.string(), "--cle", cle, demo("interchange_a_signer.edi").string()},
                 sans_synchronisation);
    EXPECT_EQ(lot.statut, 1);
    EXPECT_EQ(lot.sortie, latin1("Interchanges signés : 1 ; refusés : 0\n"));
    EXPECT_EQ(lot.erreurs, latin1("Erreur de synchronisation du répertoire ") + dossier.string() +
                               latin1(" : les interchanges signés y sont en place, mais leurs noms pourraient ne pas "
                                      "survivre à une coupure de courant\n"));
    EXPECT_EQ(executer(VERIFICATEUR, {(dossier / "interchange_a_signer.edi").string()}).sortie, "Signature OK !\n");
#endif
}

// The copy must appear whole or not at all: a FIFO, which could only be
// written into as the bytes come, is refused, and left as it was.
TEST_F(SortieVerifiee, FichierSpecialRefuse)
{
    const std::string entree = repertoire.ecrire("entree.edi", interchange_signe(groupe_agrandi(10)));
    const std::string tube = (dossier / "tube").string();
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    const auto resultat = executer(VERIFICATEUR, {"--sortie", tube, entree});
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_EQ(resultat.sortie, "");
    EXPECT_EQ(resultat.erreurs, latin1("Erreur de création du fichier ") + tube + "\n");
    struct stat etat {};
    ASSERT_EQ(::lstat(tube.c_str(), &etat), 0);
    EXPECT_TRUE(S_ISFIFO(etat.st_mode));
}

} // namespace
