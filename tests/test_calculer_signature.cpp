// The signer run as a process, and a round trip through both programs.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string SIGNATAIRE = PROGRAMME_CALCULER;
const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string PHRASE_DEMO = "demo-kesta-2026";
const std::string CLE_DEMO = demo("cle_privee_demo.pem").string();
// Opened with PHRASE_DEMO, which the tests supply on standard input, or on a pseudo-terminal in
// one case.
const std::string CLE_DEMO_CHIFFREE = demo("cle_privee_demo_chiffree.pem").string();

// What a successful run printed: the date, and the signature text.
struct Sortie {
    // Twelve digits, in the form AAAAMMJJhhmm. The same characters are signed after the digest, so
    // tests append this field to the expected digest.
    std::string date_heure;
    // Upper-case hexadecimal, two digits per byte of the key's modulus: 512 for a 2048-bit key.
    // Empty when the output could not be parsed.
    std::string signature;
};

// Parses the two result lines; fails the test unless standard output holds
// exactly them.
Sortie lire_sortie(const std::string& sortie)
{
    // Standard output is ISO-8859-1, so the pattern is converted too: an accented letter is one
    // byte there. The signature's length is left open because it depends on the key; callers check
    // it themselves.
    static const std::regex forme(latin1("Date et heure de signature \\(AAAAMMJJhhmm\\) : ([0-9]{12})\n"
                                         "Signature calculée : ([0-9A-F]*)\n"));
    std::smatch correspondance;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. The
    // test is marked failed but goes on.
    EXPECT_TRUE(std::regex_match(sortie, correspondance, forme)) << sortie;
    // A failed match leaves no groups to read. Callers then get empty strings, which their own
    // length checks reject.
    if (correspondance.empty()) return {};
    return {correspondance[1], correspondance[2]};
}

// No controlling terminal: the library prompts on standard error and reads
// standard input.
OptionsProcessus sans_terminal(std::string entree = "")
{
    OptionsProcessus options;
    options.entree = std::move(entree);
    // A new session has no controlling terminal, so the prompt cannot reach the terminal the tests
    // were started from and wait there for someone to type.
    options.avant_exec = [] { ::setsid(); };
    return options;
}

ResultatProcessus signer(const std::vector<std::string>& arguments, const OptionsProcessus& options = sans_terminal())
{
    return executer(SIGNATAIRE, arguments, options);
}

class CalculerSignature : public ::testing::Test {
protected:
    // Must stay declared before chemin_groupe, whose initialiser writes into it: members are
    // initialised in order of declaration, and destroyed in the reverse order.
    RepertoireTemporaire repertoire;
    const std::string groupe = lire_fichier(demo("groupe_demo.edi"));
    const std::string chemin_groupe = repertoire.ecrire("groupe.edi", groupe);
};

// The check does without the verifier program: the signature is opened with the public key, and
// the block found inside is compared with one built here.
TEST_F(CalculerSignature, SignatureVerifiableIndependammentDuProgramme)
{
    const auto resultat = signer({chemin_groupe, CLE_DEMO});
    EXPECT_EQ(resultat.erreurs, "");
    ASSERT_EQ(resultat.statut, 0);
    const Sortie sortie = lire_sortie(resultat.sortie);
    // 256 bytes written in hexadecimal. ASSERT, so that a malformed signature is not handed on to
    // recuperer_bloc.
    ASSERT_EQ(sortie.signature.size(), 512u);
    const auto empreinte = sha256(groupe);
    // The block is 44 bytes long: the 32 raw bytes of the SHA-256, then the 12 digits of the date
    // as text. Full equality also shows that nothing follows the date.
    EXPECT_EQ(recuperer_bloc(sortie.signature, demo("cle_publique_demo.pem")),
              std::string(reinterpret_cast<const char*>(empreinte.data()), 32) + sortie.date_heure);
}

// The padding holds nothing random, so equal data and an equal date must give equal bytes. The
// date is part of the signed block, hence two runs on either side of a minute change rightly
// differ; such a pair is dropped and one more is tried.
TEST_F(CalculerSignature, MemesDonneesDansLaMemeMinuteMemeSignature)
{
    for (int essai = 0; essai < 2; ++essai) {
        const Sortie premiere = lire_sortie(signer({chemin_groupe, CLE_DEMO}).sortie);
        const Sortie seconde = lire_sortie(signer({chemin_groupe, CLE_DEMO}).sortie);
        if (premiere.date_heure != seconde.date_heure) continue; // a minute went by
        EXPECT_EQ(premiere.signature, seconde.signature);
        return;
    }
    FAIL() << "deux changements de minute de suite";
}

// Keys the signer accepts, each giving a signature the matching public key
// recovers.
TEST_F(CalculerSignature, FormesDeClesAcceptees)
{
    const struct {
        const char* nom;
        std::string cle;
        // Two per byte of the modulus: 1024 bits make 128 bytes, hence 256 digits.
        std::size_t chiffres;
        // What the signer reads on standard input. Empty marks a key that is not encrypted, and
        // the openssl call below then gets no pass phrase either.
        std::string entree;
    } cas[] = {
        {"RSA traditionnelle", CLE_DEMO, 512, ""},
        {"PKCS #8 non chiffrée", donnees("cle_pkcs8.pem"), 512, ""},
        {"après un bloc PEM d'un autre type", donnees("cle_apres_autre_bloc.pem"), 512, ""},
        {"RSA 1024 bits", donnees("cle_rsa_1024.pem"), 256, ""},
        {"chiffrée RFC 1421", CLE_DEMO_CHIFFREE, 512, PHRASE_DEMO + "\n"},
        {"PKCS #8 chiffrée", donnees("cle_pkcs8_chiffree.pem"), 512, PHRASE_DEMO + "\n"},
    };
    const auto empreinte = sha256(lire_fichier(chemin_groupe));
    const std::string digere(reinterpret_cast<const char*>(empreinte.data()), empreinte.size());
    for (const auto& c : cas) {
        const auto resultat = signer({chemin_groupe, c.cle}, sans_terminal(c.entree));
        EXPECT_EQ(resultat.statut, 0) << c.nom << "\n" << resultat.erreurs;
        const Sortie sortie = lire_sortie(resultat.sortie);
        EXPECT_EQ(sortie.signature.size(), c.chiffres) << c.nom;
        // The key's public half, as openssl gives it, recovers the block
        // signed: the group's digest, then the date and time written.
        const std::string publique = (repertoire / "publique.pem").string();
        std::vector<std::string> arguments{"pkey", "-in", c.cle, "-pubout", "-out", publique};
        if (!c.entree.empty()) arguments.insert(arguments.end(), {"-passin", "pass:" + PHRASE_DEMO});
        // Each case writes the same publique.pem. Going on after a failure would test the
        // signature against the public key left by the case before.
        ASSERT_EQ(executer("/usr/bin/openssl", arguments).statut, 0) << c.nom;
        EXPECT_EQ(recuperer_bloc(sortie.signature, publique), digere + sortie.date_heure) << c.nom;
    }
}

// Zero bytes of data still have a digest, and that is what must be signed. Only the first 32 bytes
// of the block are compared, the date after them being covered by other tests.
TEST_F(CalculerSignature, FichierVideSigneCommeLesAutres)
{
    const auto resultat = signer({repertoire.ecrire("vide", ""), CLE_DEMO});
    ASSERT_EQ(resultat.statut, 0);
    const Sortie sortie = lire_sortie(resultat.sortie);
    const auto empreinte = sha256("");
    EXPECT_EQ(recuperer_bloc(sortie.signature, demo("cle_publique_demo.pem")).substr(0, 32),
              std::string(reinterpret_cast<const char*>(empreinte.data()), 32));
}

// Keys refused: the key message, then the library's report; the data file
// (absent here) is never reached.
TEST_F(CalculerSignature, ClesRefusees)
{
    // Never created, and used as a witness: a signer that opened its data before its key would
    // name this file in its messages.
    const std::string absent = (repertoire / "absent.edi").string();
    const struct {
        const char* nom;
        std::string cle;
        std::string entree;
    } cas[] = {
        {"fichier de clé absent", (repertoire / "pas_de_cle.pem").string(), ""},
        {"pas de clé privée", demo("cle_publique_demo.pem"), ""},
        {"DSA PKCS #8", donnees("cle_dsa.pem"), ""},
        {"DSA traditionnelle", donnees("cle_dsa_traditionnelle.pem"), ""},
        {"EC PKCS #8", donnees("cle_ec.pem"), ""},
        {"EC traditionnelle", donnees("cle_ec_traditionnelle.pem"), ""},
        {"mauvaise phrase secrète", CLE_DEMO_CHIFFREE, "mauvaise\n"},
        {"pas de phrase secrète", CLE_DEMO_CHIFFREE, ""},
    };
    const std::string message = latin1("Erreur de lecture de la clé privée\n");
    for (const auto& c : cas) {
        const auto resultat = signer({absent, c.cle}, sans_terminal(c.entree));
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        EXPECT_EQ(resultat.statut, 1) << c.nom;
        const std::size_t debut = resultat.erreurs.find(message);
        // The offset found is used by the checks below, which would mean nothing without it.
        ASSERT_NE(debut, std::string::npos) << c.nom << "\n" << resultat.erreurs;
        // Only the library's prompt may come before it.
        EXPECT_EQ(resultat.erreurs.substr(0, debut).find("Erreur"), std::string::npos) << c.nom;
        // The search starts at the message, so the library's error records must come after it, not
        // before.
        EXPECT_NE(resultat.erreurs.find(":error:", debut), std::string::npos) << c.nom << "\n" << resultat.erreurs;
        EXPECT_EQ(resultat.erreurs.find("absent.edi"), std::string::npos) << c.nom;
    }
}

TEST_F(CalculerSignature, FichierDeDonneesIllisible)
{
    const std::string absent = (repertoire / "absent.edi").string();
    const std::string dossier = repertoire.chemin().string();
    // Control bytes of a path are shown escaped: no forged line in the log.
    const std::string piege = repertoire.chemin().string() + "/a\nSignature OK !\x1B[2J\x7F.edi";
    // Each control byte becomes \x and two upper-case hexadecimal digits, 0x1B giving \x1B. The
    // printable characters after it, such as [2J, stay as they are.
    const std::string piege_affiche = repertoire.chemin().string() + "/a\\x0ASignature OK !\\x1B[2J\\x7F.edi";
    const struct {
        std::string chemin;
        // The whole of standard error, in UTF-8 here and converted when compared. A directory can
        // be opened for reading and fails only at the first read, so its message speaks of reading
        // where the others speak of opening.
        std::string message;
    } cas[] = {
        {absent, "Erreur d'ouvertue du fichier " + absent +
                     " contenant les données à signer\nCause : fichier ou répertoire absent (ENOENT)\n"},
        {piege, "Erreur d'ouvertue du fichier " + piege_affiche +
                    " contenant les données à signer\nCause : fichier ou répertoire absent (ENOENT)\n"},
        {dossier, "Erreur de lecture du fichier " + dossier +
                      " contenant les données à signer\nCause : c'est un répertoire (EISDIR)\n"},
    };
    for (const auto& c : cas) {
        const auto resultat = signer({c.chemin, CLE_DEMO});
        EXPECT_EQ(resultat.sortie, "");
        EXPECT_EQ(resultat.erreurs, latin1(c.message));
        EXPECT_EQ(resultat.statut, 1);
    }
    // The key comes first, pass phrase included.
    const auto resultat = signer({absent, CLE_DEMO_CHIFFREE}, sans_terminal(PHRASE_DEMO + "\n"));
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_NE(resultat.erreurs.find("pass phrase"), std::string::npos);
    EXPECT_NE(resultat.erreurs.find(latin1("Erreur d'ouvertue du fichier " + absent)), std::string::npos);
}

TEST_F(CalculerSignature, CleTropPetitePourLeBloc)
{
    // PKCS #1 padding takes at least 11 bytes of the modulus. A 400-bit key has 50 bytes, which
    // leaves 39 for a block of 44.
    const auto resultat = signer({chemin_groupe, donnees("cle_rsa_400.pem")});
    // The date line is already out when the computation fails, so it stands alone. lire_sortie,
    // which wants both lines, cannot be used here.
    EXPECT_TRUE(
        std::regex_match(resultat.sortie, std::regex("Date et heure de signature \\(AAAAMMJJhhmm\\) : [0-9]{12}\n")))
        << resultat.sortie;
    const std::string message = "Erreur de calcul de signature\n";
    EXPECT_EQ(resultat.erreurs.substr(0, message.size()), message);
    EXPECT_NE(resultat.erreurs.find(":error:"), std::string::npos);
    EXPECT_EQ(resultat.statut, 1);
}

TEST_F(CalculerSignature, CleParDefautDonneeParLEnvironnement)
{
    // The phrase is supplied because the key named by the variable is encrypted. The prompt looked
    // for below then shows that this key was the one read.
    OptionsProcessus options = sans_terminal(PHRASE_DEMO + "\n");
    options.environnement_en_plus = {"CALCULER_SIGNATURE_CLE_PRIVEE=" + CLE_DEMO_CHIFFREE};
    const auto resultat = signer({chemin_groupe}, options);
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_EQ(lire_sortie(resultat.sortie).signature.size(), 512u);
    EXPECT_NE(resultat.erreurs.find("pass phrase"), std::string::npos);

    // Set but empty: the built-in default, a file this test build lacks.
    options.environnement_en_plus = {"CALCULER_SIGNATURE_CLE_PRIVEE="};
    const auto defaut = signer({chemin_groupe}, options);
    EXPECT_EQ(defaut.statut, 1);
    // The default path is compiled in, and the test gets the same macro. Finding it in the errors
    // shows that an empty variable counts as one not set.
    EXPECT_NE(defaut.erreurs.find(CLE_PRIVEE_PAR_DEFAUT), std::string::npos) << defaut.erreurs;
}

// The pass phrase is asked on the controlling terminal; standard output
// carries only the two result lines.
TEST_F(CalculerSignature, PhraseSecreteDemandeeSurLeTerminal)
{
    int maitre = -1, esclave = -1;
    // A minimal chroot or container may have no /dev/pts: nothing to test.
    if (::openpty(&maitre, &esclave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "aucun pseudo-terminal ne peut être ouvert ici : " << std::strerror(errno);
    OptionsProcessus options;
    // The order matters: only a session leader without a controlling terminal may take one, so
    // setsid comes before TIOCSCTTY. The child uses its inherited copy of the descriptor, so the
    // parent closes its own only after the start.
    options.avant_exec = [esclave] {
        ::setsid();
        ::ioctl(esclave, TIOCSCTTY, 0);
    };
    // Processus rather than executer, since the test has to answer the prompt while the program is
    // still running.
    Processus processus(SIGNATAIRE, {chemin_groupe, CLE_DEMO_CHIFFREE}, options);
    ::close(esclave);

    std::string terminal;
    // The prompt may come in several pieces, so they are gathered until the words appear. Each
    // wait is limited to ten seconds, so a signer that never asks fails the test instead of
    // hanging it.
    while (terminal.find("pass phrase") == std::string::npos) {
        pollfd attente{maitre, POLLIN, 0};
        ASSERT_GT(::poll(&attente, 1, 10000), 0) << "pas d'invite sur le terminal : " << terminal;
        char tampon[256];
        const ssize_t lus = ::read(maitre, tampon, sizeof tampon);
        // The test has closed its own copy of the slave side. If the signer ends without asking,
        // no copy is left open and the read fails, which ends the loop.
        ASSERT_GT(lus, 0);
        terminal.append(tampon, static_cast<std::size_t>(lus));
    }
    const std::string reponse = PHRASE_DEMO + "\n";
    ASSERT_EQ(::write(maitre, reponse.data(), reponse.size()), static_cast<ssize_t>(reponse.size()));
    // The master side stays open until the process has ended: closing it earlier would hang up the
    // signer's terminal.
    const auto resultat = processus.attendre();
    ::close(maitre);

    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_EQ(lire_sortie(resultat.sortie).signature.size(), 512u);
    EXPECT_EQ(resultat.erreurs, "");
}

// Sign with calculer_signature, assemble, check with controler_signature.
TEST_F(CalculerSignature, AllerRetourParLesDeuxProgrammes)
{
    const auto signature = signer({chemin_groupe, CLE_DEMO});
    ASSERT_EQ(signature.statut, 0);
    const Sortie sortie = lire_sortie(signature.sortie);
    // The key placed in the accreditation must be the one the verifier expects. With another, it
    // would stop before looking at the signature.
    const ValeursAutack valeurs{sortie.date_heure, cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem"))),
                                sortie.signature};

    const auto controle =
        executer(VERIFICATEUR, {repertoire.ecrire("i.edi", assembler_interchange(UNB_PAR_DEFAUT, groupe, valeurs))});
    EXPECT_EQ(controle.sortie, "Signature OK !\n");
    EXPECT_EQ(controle.statut, 0);

    std::string modifie = groupe;
    // One bit changes and the length does not: 'A' (0x41) would become 'a' (0x61). The date, key
    // and signature stay those of the original group.
    modifie[modifie.size() / 2] ^= 0x20;
    const auto ko =
        executer(VERIFICATEUR, {repertoire.ecrire("i.edi", assembler_interchange(UNB_PAR_DEFAUT, modifie, valeurs))});
    EXPECT_EQ(ko.sortie, "Signature KO !\n");
    // KO is a verdict, not a failure of the program, so the exit status is still 0.
    EXPECT_EQ(ko.statut, 0);
}

// Killed by SIGQUIT once the pass phrase is typed (it then waits for the
// data file, a FIFO nobody writes), with no limit on core files: no core
// file is written, so neither the pass phrase nor the key can be found in
// one. A shell killed the same way shows that this machine does write them.
TEST_F(CalculerSignature, AucunFichierCoeurNeGardeLaPhraseSecrete)
{
    // Adds to the given options a step run before exec: no limit on core files, and the test
    // directory as working directory, where a core file with a relative name is written.
    const auto sans_limite_dans = [this](OptionsProcessus options) {
        const std::string repertoire_coeur = repertoire.chemin().string();
        // The earlier step is copied into the new one before being replaced, so the setsid of
        // sans_terminal still runs, and runs first.
        options.avant_exec = [repertoire_coeur, avant = options.avant_exec] {
            // Options built from {} carry no step, and calling an empty std::function would throw.
            if (avant) avant();
            // Both the soft and the hard limit are raised, so a zero seen later in /proc can only
            // have been set by the signer itself.
            const rlimit illimite{RLIM_INFINITY, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_CORE, &illimite) != 0 || ::chdir(repertoire_coeur.c_str()) != 0) ::_exit(97);
        };
        return options;
    };
    const auto temoin = executer("/bin/sh", {"-c", "kill -QUIT $$"}, sans_limite_dans({}));
    if (!temoin.coeur) GTEST_SKIP() << "ce système n'écrit pas de fichier coeur (core_pattern, limites)";
    // Removes the core file left by the shell, which the last loop of the test would otherwise
    // take for the signer's.
    for (const auto& entree : fs::directory_iterator(repertoire.chemin())) {
        // True for names that begin with "core", so a process number added by the system, as in
        // core.1234, is covered too.
        if (entree.path().filename().string().rfind("core", 0) == 0) fs::remove(entree.path());
    }

    const std::string tube = (repertoire / "donnees_en_attente").string();
    // Opening a FIFO for reading blocks until a writer opens it. This holds the signer still, with
    // the key already read.
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    Processus processus(SIGNATAIRE, {tube, CLE_DEMO_CHIFFREE}, sans_limite_dans(sans_terminal(PHRASE_DEMO + "\n")));
    // The data file is opened only once the key is read.
    const std::string limites = "/proc/" + std::to_string(processus.pid()) + "/limits";
    std::string ligne_coeur;
    // Up to 1000 tries 10 ms apart, about ten seconds. The spaces around the zero keep it from
    // matching a digit inside a larger number, and "unlimited" does not match at all.
    for (int essai = 0; essai < 1000 && ligne_coeur.find(" 0 ") == std::string::npos; ++essai) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string texte = lire_fichier(limites);
        const std::size_t debut = texte.find("Max core file size");
        ligne_coeur = debut == std::string::npos ? "" : texte.substr(debut, texte.find('\n', debut) - debut);
    }
    EXPECT_NE(ligne_coeur.find(" 0 "), std::string::npos) << ligne_coeur;
    // The limit at zero does not prove that the phrase has been read yet. The pause gives the
    // signer time to get to the FIFO.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The process has not been waited for yet, so its number cannot have passed to another one.
    ASSERT_EQ(::kill(processus.pid(), SIGQUIT), 0);
    const auto resultat = processus.attendre();
    EXPECT_EQ(resultat.signal, SIGQUIT);
    EXPECT_FALSE(resultat.coeur);
    for (const auto& entree : fs::directory_iterator(repertoire.chemin())) {
        EXPECT_NE(entree.path().filename().string().rfind("core", 0), 0u) << entree.path();
    }
}

// Messages on standard error follow the locale's encoding; standard output,
// read by programs, stays ISO-8859-1; a path is written as it was given.
TEST_F(CalculerSignature, MessagesSelonLeCodageDeLaLocale)
{
    // The literal is cut after \xA9 because the "e" that follows is a hexadecimal digit and would
    // be read as part of the escape.
    const std::string absent = (repertoire / "donn\xC3\xA9"
                                             "es_absentes.edi")
                                   .string(); // a UTF-8 name
    // A lone UNB segment is enough to make the verifier print a message with accents.
    const std::string sans_ung = repertoire.ecrire("sans_ung.edi", "UNB+UNOA:1'");
    const struct {
        // Variables set to nothing count as not set, and also mask values inherited from whoever
        // runs the tests. The order is LC_ALL, LC_CTYPE, then LANG: in the last case LC_ALL names
        // ISO-8859-15 and wins over a UTF-8 LANG.
        std::vector<std::string> environnement;
        bool utf8;
    } cas[] = {
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=POSIX"}, false},
        {{"LC_ALL=", "LANG="}, false},
        {{"LC_ALL=C.UTF-8"}, true},
        {{"LC_ALL=", "LANG=C.UTF-8"}, true},
        {{"LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C"}, true},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=fr_FR.utf8@euro"}, true},
        {{"LC_ALL=fr_FR.ISO-8859-15@euro", "LANG=C.UTF-8"}, false},
    };
    for (const auto& c : cas) {
        const std::string nom = c.environnement.back();
        const auto texte = [&](const std::string& utf8) { return c.utf8 ? utf8 : latin1(utf8); };
        OptionsProcessus options = sans_terminal();
        options.environnement_en_plus = c.environnement;

        const auto verification = executer(VERIFICATEUR, {sans_ung}, options);
        EXPECT_EQ(verification.erreurs, texte("Erreur : premier segment UNG (début des données signées) non trouvé\n"))
            << nom;

        const auto donnees_absentes = signer({absent, CLE_DEMO}, options);
        // The path is joined outside texte: converting it would turn its bytes C3 A9 into a single
        // E9, and the name shown would no longer be the one given.
        EXPECT_EQ(donnees_absentes.erreurs,
                  texte("Erreur d'ouvertue du fichier ") + absent +
                      texte(" contenant les données à signer\nCause : fichier ou répertoire absent (ENOENT)\n"))
            << nom;

        const auto signature = signer({chemin_groupe, CLE_DEMO}, options);
        ASSERT_EQ(signature.statut, 0) << nom;
        const std::size_t ligne2 = signature.sortie.find('\n') + 1;
        // 21 bytes in ISO-8859-1: 16 for "Signature calcul", one for the accented letter, four for
        // the rest. In UTF-8 that letter would take two, so the comparison fails if the locale
        // changes standard output.
        EXPECT_EQ(signature.sortie.substr(ligne2, 21), "Signature calcul\xE9"
                                                       "e : ")
            << nom;
        EXPECT_EQ(signature.erreurs, "") << nom;
    }
}

} // namespace
