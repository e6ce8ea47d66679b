// The verifier run as a process on interchanges built for each case.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <cctype>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string PROGRAMME = PROGRAMME_CONTROLER;
const std::string PROGRAMME_E3 = PROGRAMME_CONTROLER_E3;

ResultatProcessus controler(const std::string& chemin)
{
    return executer(PROGRAMME, {chemin});
}

std::string groupe_demo()
{
    return lire_fichier(demo("groupe_demo.edi"));
}

// Offset of the apostrophe that ends UNE in an interchange built by the
// fixture builder.
std::size_t fin_une(const std::string& interchange)
{
    const Decoupage d = decouper(interchange);
    return d.unb.size() + d.groupe.size() - 1;
}

TEST(Latin1, LesAccentsSontDesOctetsUniques)
{
    EXPECT_EQ(latin1("é"), "\xE9");
    EXPECT_EQ(latin1("à"), "\xE0");
    EXPECT_EQ(latin1("è"), "\xE8");
}

class ControlerSignature : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    std::string ecrire(std::string_view contenu) { return repertoire.ecrire("interchange.edi", contenu); }
};

TEST_F(ControlerSignature, InterchangeDeDemonstrationSigneEstAccepte)
{
    const auto resultat = controler(demo("interchange_demo.edi"));
    EXPECT_EQ(resultat.sortie, "Signature OK !\n");
    EXPECT_EQ(resultat.erreurs, "");
    EXPECT_EQ(resultat.statut, 0);
}

TEST_F(ControlerSignature, EchantillonsReelsSignesSontAcceptes)
{
    for (const char* nom : {"iftsta_1.edi", "iftsta_2.edi"}) {
        const Decoupage echantillon = decouper(lire_fichier(donnees(nom)));
        const auto resultat = controler(ecrire(interchange_signe(echantillon.groupe)));
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << nom;
        EXPECT_EQ(resultat.erreurs, "") << nom;
        EXPECT_EQ(resultat.statut, 0) << nom;
    }
}

TEST_F(ControlerSignature, GroupeModifieApresSignatureDonneKoEtLesDeuxEmpreintes)
{
    const std::string groupe = groupe_demo();
    std::string interchange = interchange_signe(groupe);
    std::string groupe_modifie = groupe;
    groupe_modifie[100] ^= 1;
    interchange.replace(interchange.find(groupe), groupe.size(), groupe_modifie);

    const auto resultat = controler(ecrire(interchange));
    EXPECT_EQ(resultat.sortie, "Signature KO !\n");
    const auto calcule = sha256(groupe_modifie);
    const auto signe = sha256(groupe);
    EXPECT_EQ(resultat.erreurs, latin1("Hash calculé        => ") + hexa(calcule.data(), 32) +
                                    latin1("\nSignature décryptée => ") + hexa(signe.data(), 32) + "\n");
    EXPECT_EQ(resultat.statut, 0);
}

// Cases where the verdict is OK although the interchange differs from the
// plain signed one.
TEST_F(ControlerSignature, VariantesAcceptees)
{
    const std::string groupe = groupe_demo();
    const struct {
        const char* nom;
        std::function<std::string()> interchange;
    } cas[] = {
        {"date de l'AUTACK différente de celle signée",
         [&] {
             std::string i = interchange_signe(groupe);
             i.replace(fin_une(i) + 28, 11, "991231:2359");
             return i;
         }},
        {"date et heure de douze lettres",
         [&] {
             std::string i = interchange_signe(groupe);
             i.replace(fin_une(i) + 28, 11, "ABCDEF:GHIJ");
             return i;
         }},
        {"signature en minuscules",
         [&] {
             std::string i = interchange_signe(groupe);
             const std::size_t debut = i.find("'USY+") + 9;
             for (std::size_t k = debut; k < debut + 512; ++k) i[k] = static_cast<char>(std::tolower(i[k]));
             return i;
         }},
        {"groupe avec octets nuls, sauts de ligne et apostrophe libérée",
         [&] {
             std::string g = groupe;
             g.insert(g.find("'UNE+"), std::string("FTX+AAA+++A?'B\n\0\0C", 19));
             return interchange_signe(g);
         }},
        {"second groupe ignoré", [&] { return interchange_signe(groupe) + "UNG+X'UNE+1+2'"; }},
    };
    for (const auto& c : cas) {
        const auto resultat = controler(ecrire(c.interchange()));
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << c.nom;
        EXPECT_EQ(resultat.erreurs, "") << c.nom;
        EXPECT_EQ(resultat.statut, 0) << c.nom;
    }
}

// The path as given, but for its control bytes, shown escaped: a name
// cannot forge a line of the log, nor drive a terminal.
TEST_F(ControlerSignature, FichierAbsent)
{
    const std::string dossier = repertoire.chemin().string();
    const struct {
        std::string chemin;
        std::string affiche;
    } cas[] = {
        {dossier + "/absent.edi", dossier + "/absent.edi"},
        {dossier + "/donn\xC3\xA9"
                   "es.edi",
         dossier + "/donn\xC3\xA9"
                   "es.edi"},
        {dossier + "/a\nSignature OK !\x1B[2J\x7F\r.edi", dossier + "/a\\x0ASignature OK !\\x1B[2J\\x7F\\x0D.edi"},
    };
    for (const auto& c : cas) {
        const auto resultat = controler(c.chemin);
        // The message as it stands, then the system's cause.
        EXPECT_EQ(resultat.erreurs, "Erreur d'ouverture du fichier " + c.affiche + "\n" +
                                        latin1("Cause : fichier ou répertoire absent (ENOENT)\n"));
        EXPECT_EQ(resultat.sortie, "");
        EXPECT_EQ(resultat.statut, 1);
    }
}

// Every failure of the extraction and of the checks after it: the message,
// exit status 1, nothing on standard output and no work file left.
TEST_F(ControlerSignature, ErreursAvecLeurMessage)
{
    const std::string groupe = groupe_demo();
    const std::string signe = interchange_signe(groupe);
    const std::size_t e = fin_une(signe);
    const std::size_t r = signe.find("'USR+");
    const std::size_t y = signe.find("'USY+");
    const auto remplacer = [&](std::string_view ancien, std::string_view nouveau) {
        std::string i = signe;
        i.replace(i.find(ancien), ancien.size(), nouveau);
        return i;
    };
    const std::string cle_hexa = signe.substr(r + 79, 784);

    const struct {
        const char* nom;
        std::string interchange;
        std::string message; // UTF-8
    } cas[] = {
        {"sans UNG", remplacer("'UNG+", "'UNX+"),
         "Erreur : premier segment UNG (début des données signées) non trouvé\n"},
        {"UNG libéré", remplacer("'UNG+", "?'UNG+"),
         "Erreur : premier segment UNG (début des données signées) non trouvé\n"},
        {"sans UNE", remplacer("'UNE+", "'UNX+"),
         "Erreur : premier segment UNE (fin des données signées) non trouvé\n"},
        {"UNE sans fin", signe.substr(0, e), "Erreur : fin du premier segment UNE (données signées) non trouvée\n"},
        {"fin de fichier après UNE", signe.substr(0, e + 1),
         "Erreur de lecture de la date de signature (dans l'AUTACK)\n"},
        {"fin de fichier après la date", signe.substr(0, e + 28 + 7),
         "Erreur de lecture de l'heure de signature (dans l'AUTACK)\n"},
        {"sans USR", remplacer("'USR+", "'USX+"), "Erreur : segment USR (contenant l'accréditation) introuvable\n"},
        {"fin de fichier avant la clé", signe.substr(0, r + 79),
         "Erreur de lecture des 784 caractères de la clé publique contenue dans l'accréditation (segment USR)\n"},
        {"sans USY", remplacer("'USY+", "'USX+"),
         "Erreur : segment USY (contenant la signature) introuvable après lecture des 784 caractères de la clé "
         "publique contenue dans l'accréditation (segment USR)\n"},
        {"USY avant la fin de la clé", signe.substr(0, r + 79 + 100) + "'USY+1+1:00'",
         "Erreur : segment USY (contenant la signature) introuvable après lecture des 784 caractères de la clé "
         "publique contenue dans l'accréditation (segment USR)\n"},
        {"fin de fichier avant la signature", signe.substr(0, y + 9),
         "Erreur de lecture des 512 caractères de la signature (segment USY)\n"},
        {"clé non hexadécimale", remplacer(cle_hexa, "G" + cle_hexa.substr(1)),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"saut de ligne dans la date", remplacer(signe.substr(e + 28, 11), "26\n714:1243"),
         "La date et l'heure lues ne sont pas au format AAAAMMJJhhmm\n"},
        {"octet nul dans l'heure",
         remplacer(signe.substr(e + 28, 11), std::string("260714:1\0"
                                                         "43",
                                                         11)),
         "La date et l'heure lues ne sont pas au format AAAAMMJJhhmm\n"},
        {"signature non hexadécimale", remplacer(signe.substr(y + 9, 4), "G" + signe.substr(y + 10, 3)),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"saut de ligne dans la clé", remplacer(cle_hexa.substr(0, 6), "4D\n942"),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"octet nul dans la clé",
         remplacer(cle_hexa.substr(0, 6), std::string("4D\0"
                                                      "942",
                                                      6)),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"octet nul dans la signature",
         remplacer(signe.substr(y + 9, 4), std::string("00\0"
                                                       "0",
                                                       4)),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"fin de fichier au milieu de la signature", signe.substr(0, y + 9 + 300),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
        {"caractère de libération en dernier octet", signe.substr(0, signe.find("'UNG+")) + "?",
         "Erreur : premier segment UNG (début des données signées) non trouvé\n"},
        {"groupe sans fin", signe.substr(0, signe.find("'UNE+")) + std::string(3 << 20, 'X') + "?",
         "Erreur : premier segment UNE (fin des données signées) non trouvé\n"},
        {"signature tronquée", remplacer(signe.substr(y + 9, 512), signe.substr(y + 9, 510)),
         "Erreur de conversion de la signature d'hexadécimal en binaire\n"},
    };
    for (const auto& c : cas) {
        const auto resultat = controler(ecrire(c.interchange));
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        EXPECT_EQ(resultat.statut, 1) << c.nom;
        EXPECT_EQ(resultat.erreurs, latin1(c.message)) << c.nom;
    }
}

// The AUTACK's segments are looked for as a reader sees them, across the
// fields read at fixed places: a field that ends with a release character
// releases the terminator after it, so no segment starts there; one that
// ends on a terminator leaves the next segment starting right after it.
TEST_F(ControlerSignature, SegmentsDeLAutackVusCommeParUnLecteur)
{
    const std::string groupe = "UNG'UNE'";
    const std::string cle = cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem")));
    const std::string signature = signer_groupe(groupe, DATE_HEURE, demo("cle_privee_demo.pem"));
    // The time field ends the USB segment's text h; the key text k runs to
    // the USY segment.
    const auto autack = [&](const std::string& h, const std::string& k) {
        return groupe + "UNH+01+AUTACK:4:1:UN'USB+1+260714:" + h + "USR+" + std::string(74, '0') + k +
               "USY+1+1:" + signature + "'";
    };
    const std::string cle_differente =
        "La clé publique lue dans l'accréditation ne correspond pas à la clé publique KESTA \"partenaire EDI\".\n";
    const struct {
        const char* nom;
        std::string interchange;
        std::string sortie;
        std::string debut_erreurs; // UTF-8
    } cas[] = {
        {"heure finie par ?, terminateur libéré", autack("123?'", cle + "'"), "",
         "Erreur : segment USR (contenant l'accréditation) introuvable\n"},
        {"heure finie par le terminateur", autack("123'", cle + "'"), "Signature OK !\n", ""},
        {"clé finie par ?, terminateur libéré", autack("1234'", cle.substr(0, 783) + "?'"), "",
         "Erreur : segment USY (contenant la signature) introuvable après lecture des 784 caractères de la clé "
         "publique contenue dans l'accréditation (segment USR)\n"},
        {"clé finie par le terminateur", autack("1234'", cle.substr(0, 783) + "'"), "", cle_differente},
    };
    for (const auto& c : cas) {
        const auto resultat = controler(ecrire(c.interchange));
        EXPECT_EQ(resultat.sortie, c.sortie) << c.nom;
        EXPECT_EQ(resultat.statut, c.sortie.empty() ? 1 : 0) << c.nom;
        EXPECT_EQ(resultat.erreurs.substr(0, latin1(c.debut_erreurs).size()), latin1(c.debut_erreurs)) << c.nom;
        if (c.debut_erreurs.empty()) {
            EXPECT_EQ(resultat.erreurs, "") << c.nom;
        }
    }
}

// The SHA-256 of the DER a Base64 key text decodes to, in lower-case
// hexadecimal, as openssl dgst writes it; what the report says of a text
// that does not decode otherwise.
std::string empreinte_de_cle(const std::string& base64)
{
    std::string der(base64.size(), '\0');
    const int taille =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (taille <= 0) return "(texte Base64 illisible)";
    const auto empreinte = sha256(der.substr(0, static_cast<std::size_t>(taille)));
    std::string texte = hexa(empreinte.data(), empreinte.size());
    for (char& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return texte;
}

TEST_F(ControlerSignature, CleDeLAccreditationDifferenteEstRefuseeAvantToutCalcul)
{
    const std::string attendue = base64_cle_publique_demo();
    ASSERT_EQ(attendue.size(), 392u);
    const auto remplacer = [&](std::size_t ou, std::string_view par) {
        std::string cle = attendue;
        cle.replace(ou, par.size(), par);
        return cle;
    };
    const struct {
        const char* nom;
        std::string lue;
        std::string affichee; // as the report shows it
    } cas[] = {
        {"un caractère de différence", remplacer(200, attendue[200] == 'A' ? "B" : "A"),
         remplacer(200, attendue[200] == 'A' ? "B" : "A")},
        // Bytes that would forge a line of their own, or drive a terminal,
        // are shown as \xNN; Base64 characters as they are.
        {"sauts de ligne, échappement et sonnerie", remplacer(10, "\nSignature OK !\n\x1B[2J\x07"),
         attendue.substr(0, 10) + "\\x0ASignature\\x20OK\\x20\\x21\\x0A\\x1B\\x5B2J\\x07" + attendue.substr(31)},
        {"octets hauts", remplacer(0, "\xE9\xFF"), "\\xE9\\xFF" + attendue.substr(2)},
    };
    for (const auto& c : cas) {
        ASSERT_EQ(c.lue.size(), 392u);
        std::string interchange = interchange_signe(groupe_demo());
        interchange.replace(interchange.find("'USR+") + 79, 784, hexa(c.lue));
        // The signature is never examined: a broken one changes nothing.
        interchange.replace(interchange.find("'USY+") + 9, 2, "ZZ");

        const auto resultat = controler(ecrire(interchange));
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        EXPECT_EQ(resultat.erreurs,
                  latin1("La clé publique lue dans l'accréditation ne correspond pas à la clé publique KESTA "
                         "\"partenaire EDI\".\nClé publique lue      => ") +
                      c.affichee + latin1("\nClé publique attendue => ") + attendue + "\n" +
                      latin1("Empreinte SHA-256 de la clé lue      : ") + empreinte_de_cle(c.lue) + "\n" +
                      latin1("Empreinte SHA-256 de la clé attendue : ") + empreinte_de_cle(attendue) + "\n")
            << c.nom;
        EXPECT_EQ(resultat.statut, 1) << c.nom;
    }
}

// With no SHA-256 to be had (a configuration that activates only the null
// provider), the digest's failure is said where digest failures come: after
// the group's end, the AUTACK's fields and the accreditation key.
TEST_F(ControlerSignature, EmpreinteImpossibleSignaleeApresLesControlesDeLaCle)
{
    const std::string configuration = repertoire.ecrire("openssl_null.cnf", "openssl_conf = init\n"
                                                                            "[init]\n"
                                                                            "providers = fournisseurs\n"
                                                                            "[fournisseurs]\n"
                                                                            "null = null\n"
                                                                            "[null]\n"
                                                                            "activate = 1\n");
    OptionsProcessus options;
    options.environnement_en_plus = {"OPENSSL_CONF=" + configuration};
    const std::string signe = interchange_signe(groupe_demo());
    std::string autre_cle = signe;
    const std::size_t cle = autre_cle.find("'USR+") + 79;
    autre_cle[cle + 1] = autre_cle[cle + 1] == '1' ? '2' : '1';
    const struct {
        const char* nom;
        std::string interchange;
        std::string debut; // UTF-8
    } cas[] = {
        {"sans UNE", signe.substr(0, signe.find("'UNE+")),
         "Erreur : premier segment UNE (fin des données signées) non trouvé\n"},
        {"sans USR", signe.substr(0, signe.find("'USR+")),
         "Erreur : segment USR (contenant l'accréditation) introuvable\n"},
        {"clé différente", autre_cle, "La clé publique lue dans l'accréditation ne correspond pas"},
        {"interchange signé", signe, "Erreur d'initialisation du contexte pour le calcul de l'empreinte SHA256\n"},
    };
    for (const auto& c : cas) {
        const auto resultat = executer(PROGRAMME, {ecrire(c.interchange)}, options);
        EXPECT_EQ(resultat.erreurs.substr(0, latin1(c.debut).size()), latin1(c.debut)) << c.nom << resultat.erreurs;
        EXPECT_EQ(resultat.erreurs.find("SHA256") != std::string::npos, c.nom == cas[3].nom) << c.nom;
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        EXPECT_EQ(resultat.statut, 1) << c.nom;
    }
}

TEST_F(ControlerSignature, SignatureDUneAutreCleEchoueAuDechiffrementAvecLeRapport)
{
    const std::string interchange = interchange_signe(groupe_demo(), DATE_HEURE, donnees("autre_cle_privee.pem"));
    const auto resultat = controler(ecrire(interchange));
    EXPECT_EQ(resultat.sortie, "");
    const std::string message = latin1("Erreur de déchiffrement de la signature\n");
    ASSERT_EQ(resultat.erreurs.substr(0, message.size()), message);
    // The library's own report follows, one record per line.
    EXPECT_NE(resultat.erreurs.find(":error:", message.size()), std::string::npos) << resultat.erreurs;
    EXPECT_EQ(resultat.statut, 1);
}

TEST_F(ControlerSignature, EntreesQuiNeSontPasDesFichiersOrdinaires)
{
    const std::string dossier = repertoire.chemin().string();
    const auto resultat = controler(dossier);
    EXPECT_EQ(resultat.erreurs,
              "Erreur de lecture du fichier " + dossier + "\n" + latin1("Cause : c'est un répertoire (EISDIR)\n"));
    EXPECT_EQ(resultat.statut, 1);

    // A file the caller may not read. Root reads anything, so as root the
    // verifier runs as nobody, from a copy in the test directory (the build
    // tree may be closed to nobody), and the directory is opened for passage.
    const std::string ferme = repertoire.ecrire("ferme.edi", interchange_signe(groupe_demo()));
    fs::permissions(ferme, fs::perms::none);
    std::string programme = PROGRAMME;
    OptionsProcessus options;
    if (::geteuid() == 0) {
        programme = (repertoire / "controler_signature").string();
        fs::copy_file(PROGRAMME, programme);
        fs::permissions(repertoire.chemin(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        options.avant_exec = [] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        };
    }
    const auto refuse = executer(programme, {ferme}, options);
    EXPECT_EQ(refuse.erreurs,
              "Erreur d'ouverture du fichier " + ferme + "\n" + latin1("Cause : permission refusée (EACCES)\n"));
    EXPECT_EQ(refuse.statut, 1);
}

// The verifier reading a FIFO, as it reads a pipe: either named on the
// command line, or as /dev/stdin.
ResultatProcessus controler_par_un_tube(const RepertoireTemporaire& repertoire, const std::string& interchange,
                                        bool entree_standard)
{
    const std::string tube = (repertoire / "tube").string();
    fs::remove(tube);
    EXPECT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    OptionsProcessus options;
    if (entree_standard) {
        options.avant_exec = [tube] {
            const int fd = ::open(tube.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(98);
        };
    }
    Processus processus(PROGRAMME, {entree_standard ? "/dev/stdin" : tube}, options);
    const int fd = ::open(tube.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    ecrire_tout(fd, interchange);
    ::close(fd);
    return processus.attendre();
}

// The group is read once, so a pipe carries a group of any size.
TEST_F(ControlerSignature, GrandGroupeParUnTube)
{
    const std::string interchange = interchange_signe(groupe_agrandi(6 << 20));
    for (const bool entree_standard : {false, true}) {
        const auto resultat = controler_par_un_tube(repertoire, interchange, entree_standard);
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << entree_standard;
        EXPECT_EQ(resultat.erreurs, "") << entree_standard;
        EXPECT_EQ(resultat.statut, 0);
    }
}

// Where the system will not create a second thread (RLIMIT_NPROC, a
// cgroup's task limit), the group is digested on the reading thread: the
// same verdict, and the signals are not left blocked.
TEST_F(ControlerSignature, SansSecondFilMemeVerdict)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string chemin = repertoire.ecrire("grand.edi", interchange_signe(groupe_agrandi(6 << 20)));
    OptionsProcessus options;
    options.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=pthread_create:1:EAGAIN"};
    const auto resultat = executer(PROGRAMME, {chemin}, options);
    EXPECT_EQ(resultat.sortie, "Signature OK !\n");
    EXPECT_EQ(resultat.erreurs, "");
    EXPECT_EQ(resultat.statut, 0);
#endif
}

// A private /tmp (a new mount namespace, as root) that is full, or
// read-only. The program and the interchange are opened before the mount
// hides them, in case they lie under /tmp; the script then lists what the
// run left in /tmp on standard output.
ResultatProcessus controler_avec_tmp(const std::string& options_montage, const std::string& interchange)
{
    static const std::string script = R"(exec 3<"$1" 4<"$2"
mount -t tmpfs -o "$3" tmpfs /tmp || exit 99
(exec -a controler_signature /proc/self/fd/4 /dev/fd/3)
statut=$?
ls -A /tmp
exit $statut)";
    return executer("/usr/bin/unshare", {"-m", "bash", "-c", script, "bash", interchange, PROGRAMME, options_montage});
}

// The group is digested as it is read and written nowhere: a /tmp too
// small for it, or read-only, changes nothing, and nothing is left there.
TEST_F(ControlerSignature, RienNEstEcritDansTmp)
{
    if (::geteuid() != 0) GTEST_SKIP() << "monter un /tmp privé demande d'être root";
    const std::string interchange = ecrire(interchange_signe(groupe_agrandi(4 << 20)));
    for (const char* options : {"size=1m", "ro"}) {
        const auto resultat = controler_avec_tmp(options, interchange);
        // A namespace or a mount refused here (a chroot, a container without
        // the right): nothing to test.
        if (resultat.statut == 99 || resultat.erreurs.starts_with("unshare:"))
            GTEST_SKIP() << "espace de montage privé impossible ici : " << resultat.erreurs;
        EXPECT_EQ(resultat.sortie, "Signature OK !\n") << options << " ; laissé dans /tmp ?";
        EXPECT_EQ(resultat.erreurs, "") << options;
        EXPECT_EQ(resultat.statut, 0) << options;
    }
}

// The integer cube root, rounded down (Newton's method from above).
BIGNUM* racine_cubique(const BIGNUM* n, BN_CTX* ctx)
{
    BIGNUM* x = BN_new();
    BN_set_bit(x, BN_num_bits(n) / 3 + 2);
    BIGNUM *carre = BN_new(), *quotient = BN_new(), *suivant = BN_new(), *trois = BN_new();
    BN_set_word(trois, 3);
    for (;;) {
        BN_sqr(carre, x, ctx);
        BN_div(quotient, nullptr, n, carre, ctx);
        BN_lshift1(suivant, x);
        BN_add(suivant, suivant, quotient);
        BN_div(suivant, nullptr, suivant, trois, ctx);
        if (BN_cmp(suivant, x) >= 0) break;
        BN_copy(x, suivant);
    }
    BN_free(carre);
    BN_free(quotient);
    BN_free(suivant);
    BN_free(trois);
    return x;
}

// A signature made without the private key, for a key whose public exponent
// is 3: the cube root of a block that starts like a real one (type 1
// padding, the digest, the date) and ends in whatever the rounding leaves.
std::string forger_signature_e3(std::string_view groupe, std::string_view date_heure)
{
    const auto empreinte = sha256(groupe);
    std::string bloc("\x00\x01", 2);
    bloc += std::string(8, '\xFF');
    bloc += '\0';
    bloc.append(reinterpret_cast<const char*>(empreinte.data()), empreinte.size());
    bloc += date_heure;
    bloc.resize(256, '\xFF');
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* cible = BN_bin2bn(reinterpret_cast<const unsigned char*>(bloc.data()), 256, nullptr);
    BIGNUM* racine = racine_cubique(cible, ctx);
    unsigned char signature[256];
    BN_bn2binpad(racine, signature, sizeof signature);
    BN_free(racine);
    BN_free(cible);
    BN_CTX_free(ctx);
    return hexa(signature, sizeof signature);
}

// A verifier built for a partner key whose public exponent is 3.
TEST(ControlerSignatureCleExposant3, SignatureForgeeRefuseeVraieSignatureAcceptee)
{
    RepertoireTemporaire repertoire;
    const std::string groupe = groupe_demo();
    const auto cle_publique = donnees("cle_publique_e3.pem");
    const auto interchange = [&](const std::string& signature) {
        return repertoire.ecrire(
            "i.edi",
            assembler_interchange(UNB_PAR_DEFAUT, groupe,
                                  {std::string(DATE_HEURE), cle_pem_vers_hexa(lire_fichier(cle_publique)), signature}));
    };

    const auto vraie =
        executer(PROGRAMME_E3, {interchange(signer_groupe(groupe, DATE_HEURE, donnees("cle_privee_e3.pem")))});
    EXPECT_EQ(vraie.sortie, "Signature OK !\n");
    EXPECT_EQ(vraie.erreurs, "");
    EXPECT_EQ(vraie.statut, 0);

    // The forgery passes the padding check and gives back the digest
    // first, followed by garbage.
    const std::string forgee = forger_signature_e3(groupe, DATE_HEURE);
    const std::string bloc = recuperer_bloc(forgee, cle_publique);
    const auto empreinte = sha256(groupe);
    ASSERT_EQ(bloc.size(), 245u);
    ASSERT_EQ(bloc.substr(0, 32), std::string(reinterpret_cast<const char*>(empreinte.data()), 32));

    const auto resultat = executer(PROGRAMME_E3, {interchange(forgee)});
    EXPECT_EQ(resultat.sortie, "Signature KO !\n");
    EXPECT_EQ(resultat.erreurs, latin1("Hash calculé        => ") + hexa(empreinte.data(), 32) +
                                    latin1("\nSignature décryptée => ") + hexa(empreinte.data(), 32) + "\n");
    EXPECT_EQ(resultat.statut, 0);
}

} // namespace
