// recevoir_interchanges run as a process on a deposit: every file dropped
// ends in exactly one folder, once, byte for byte, with one journal record,
// whatever is dropped and whenever the program is killed.
#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string RECEPTEUR = PROGRAMME_RECEVOIR;
const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const char* const DOSSIERS[] = {"acceptes", "refuses", "erreurs", "doublons"};

// The JSON escapes of the few characters the tests put in names.
std::string echapper_json(const std::string& texte)
{
    std::string json;
    for (const char c : texte) {
        if (c == '\n') {
            json += "\\n";
        } else if (c == '"') {
            json += "\\\"";
        } else if (c == '\x1B') {
            json += "\\u001b";
        } else {
            json += c;
        }
    }
    return json;
}

class Reception : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    const fs::path depot = repertoire / "depot";
    const fs::path arrivee = depot / "arrivee";

    Reception() { fs::create_directories(arrivee); }

    void deposer(const std::string& nom, const std::string& contenu) { ecrire_fichier(arrivee / nom, contenu); }

    // Waits up to five seconds for what a watcher does; whether it came.
    static bool attendre_que(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }

    ResultatProcessus une_fois(std::vector<std::string> options = {"--stabilite", "0"},
                               const OptionsProcessus& processus = {})
    {
        options.insert(options.begin(), "--une-fois");
        options.push_back(depot.string());
        return executer(RECEPTEUR, options, processus);
    }

#ifdef PANNE_PROGRAMMEE
    // One pass with a failure at a chosen system call ("fdatasync:1:EIO",
    // "renameat2:2:apres"...).
    ResultatProcessus une_fois_en_panne(const std::string& panne)
    {
        OptionsProcessus processus;
        processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=" + panne};
        return une_fois({"--stabilite", "0"}, processus);
    }
#endif

    std::vector<std::string> journal()
    {
        std::vector<std::string> lignes;
        const std::string texte = fs::exists(depot / "journal.jsonl") ? lire_fichier(depot / "journal.jsonl") : "";
        for (std::size_t debut = 0; debut < texte.size();) {
            const std::size_t fin = texte.find('\n', debut);
            EXPECT_NE(fin, std::string::npos) << "dernière ligne sans fin";
            if (fin == std::string::npos) break;
            lignes.push_back(texte.substr(debut, fin - debut));
            debut = fin + 1;
        }
        return lignes;
    }

    // Every file dropped is in exactly one folder, with the content given
    // (the verified copy of an accepted one is what was received), and has
    // exactly one record; nothing is left in arrivee/ or en_cours/, and
    // nothing hidden anywhere.
    void verifier_ranges(const std::map<std::string, std::pair<std::string, std::string>>& attendus)
    {
        std::map<std::string, std::string> trouves; // path relative to the deposit -> content
        for (const char* dossier : DOSSIERS) {
            for (const auto& nom : fichiers_de(depot / dossier)) {
                EXPECT_FALSE(nom.starts_with('.')) << dossier << "/" << nom;
                const fs::path chemin = depot / dossier / nom;
                trouves[std::string(dossier) + "/" + nom] =
                    fs::is_regular_file(fs::symlink_status(chemin)) ? lire_fichier(chemin) : "";
            }
        }
        EXPECT_TRUE(fichiers_de(arrivee).empty());
        EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
        EXPECT_EQ(trouves.size(), attendus.size());
        for (const auto& [destination, attendu] : attendus) {
            const auto& [contenu, nom_arrive] = attendu;
            ASSERT_TRUE(trouves.contains(destination)) << destination;
            EXPECT_TRUE(trouves[destination] == contenu) << destination;
        }
        const auto lignes = journal();
        EXPECT_EQ(lignes.size(), attendus.size());
        for (const auto& [destination, attendu] : attendus) {
            // The record's own destination, which its time follows (a
            // duplicate names another's too).
            const std::string marque =
                "\"destination\":\"" + echapper_json((depot / destination).string()) + "\",\"heure\"";
            const auto n = std::count_if(lignes.begin(), lignes.end(),
                                         [&](const std::string& l) { return l.find(marque) != std::string::npos; });
            EXPECT_EQ(n, 1) << destination;
        }
    }
};

// Each kind of file a partner may drop, in one pass, and where it goes.
// Names are taken in their order: "a" before "b".
TEST_F(Reception, ChaqueFichierRangeUneSeuleFois)
{
    const std::string bon = interchange_numerote(1);
    std::string modifie = interchange_numerote(2);
    modifie[modifie.find("FTX+AAI+++N2") + 11] = 'X';
    const std::string sans_groupe = "UNB+UNOA:1+EMETTEUR+DESTINATAIRE+260101:1200+REF9'UNZ+0+REF9'";
    const std::string non_couvert = interchange_numerote(3) + "UNG+X+Y+Z+9+UN'UNH+1+X'UNT+2+1'UNE+1+9'";
    std::string meme_signature = bon;
    meme_signature.replace(meme_signature.find("REF1'"), 5, "AUTRE'");
    const std::string hostile = std::string("x\ny.edi : Signature OK !\n\"z\x1B.edi");
    deposer("a_bon.edi", bon);
    deposer("b_modifie.edi", modifie);
    deposer("c_sans_groupe.edi", sans_groupe);
    deposer("d_non_couvert.edi", non_couvert);
    deposer("e_meme_reference.edi", bon);
    deposer("f_meme_signature.edi", meme_signature);
    // Junk under a reference does not reserve it.
    deposer("g_faux_ref4.edi", "UNB+UNOA:1+EMETTEUR+DESTINATAIRE+260101:1200+REF4'UNZ+0+REF4'");
    deposer("h_vrai_ref4.edi", interchange_numerote(4));
    deposer(hostile, interchange_numerote(5));
    fs::create_symlink("/dev/zero", arrivee / "i_lien.edi");
    ASSERT_EQ(::mkfifo((arrivee / "j_tube.edi").c_str(), 0600), 0);
    deposer(".k_cache.edi", bon);
    deposer("l_partiel.edi.part", bon);
    const timespec il_y_a_deux_heures[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (arrivee / "l_partiel.edi.part").c_str(), il_y_a_deux_heures, 0), 0);

    const auto resultat = une_fois();
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    // A transfer's name left for an hour is said; a fresh one is not. Every
    // line is ISO-8859-1 under LC_ALL=C.
    EXPECT_NE(resultat.erreurs.find(latin1("l_partiel.edi.part : attend dans arrivee/ depuis plus d'une heure")),
              std::string::npos)
        << resultat.erreurs;
    EXPECT_EQ(resultat.erreurs.find(".k_cache.edi :"), std::string::npos) << resultat.erreurs;
    EXPECT_NE(resultat.erreurs.find(latin1("j_tube.edi : erreur, n'est pas un fichier ordinaire : tube nommé")),
              std::string::npos)
        << resultat.erreurs;
    EXPECT_EQ(fichiers_de(arrivee), (std::vector<std::string>{".k_cache.edi", "l_partiel.edi.part"}));
    fs::remove(arrivee / ".k_cache.edi");
    fs::remove(arrivee / "l_partiel.edi.part");
    verifier_ranges({{"acceptes/a_bon.edi", {bon, ""}},
                     {"refuses/b_modifie.edi", {modifie, ""}},
                     {"erreurs/c_sans_groupe.edi", {sans_groupe, ""}},
                     {"refuses/d_non_couvert.edi", {non_couvert, ""}},
                     {"doublons/e_meme_reference.edi", {bon, ""}},
                     {"doublons/f_meme_signature.edi", {meme_signature, ""}},
                     {"erreurs/g_faux_ref4.edi", {"UNB+UNOA:1+EMETTEUR+DESTINATAIRE+260101:1200+REF4'UNZ+0+REF4'", ""}},
                     {"acceptes/h_vrai_ref4.edi", {interchange_numerote(4), ""}},
                     {"acceptes/" + hostile, {interchange_numerote(5), ""}},
                     {"erreurs/i_lien.edi", {"", ""}},
                     {"erreurs/j_tube.edi", {"", ""}}});
    EXPECT_TRUE(fs::is_symlink(depot / "erreurs" / "i_lien.edi"));
    EXPECT_TRUE(fs::is_fifo(depot / "erreurs" / "j_tube.edi"));
    EXPECT_EQ(executer(VERIFICATEUR, {(depot / "acceptes" / "a_bon.edi").string()}).sortie, "Signature OK !\n");

    // The journal: the hostile name escaped, so that it forges no line;
    // what was not covered counted.
    const auto lignes = journal();
    const std::string nom_json = "\"nom\":\"x\\ny.edi : Signature OK !\\n\\\"z\\u001b.edi\"";
    EXPECT_EQ(std::count_if(lignes.begin(), lignes.end(),
                            [&](const std::string& l) { return l.find(nom_json) != std::string::npos; }),
              1);
    for (const auto& ligne : lignes) {
        EXPECT_TRUE(ligne.starts_with("{\"issue\":\"") && ligne.ends_with("}}")) << ligne;
        if (ligne.find("d_non_couvert") != std::string::npos) {
            EXPECT_NE(ligne.find("\"issue\":\"refuse\""), std::string::npos);
            EXPECT_NE(ligne.find("contenu non couvert par la signature"), std::string::npos);
            EXPECT_NE(ligne.find("\"non_couvert\":{\"groupes\":1,\"messages\":0,\"segments\":4}"), std::string::npos);
        }
        if (ligne.find("\"nom\":\"a_bon.edi\",\"taille\"") != std::string::npos) {
            EXPECT_NE(ligne.find("\"emetteur\":\"EMETTEUR\",\"destinataire\":\"DESTINATAIRE\",\"reference\":\"REF1\""),
                      std::string::npos);
            EXPECT_NE(ligne.find("\"date_signature\":\"" + std::string(DATE_HEURE) + "\""), std::string::npos);
            EXPECT_NE(ligne.find("\"sha256\":\"" + hexa(sha256(bon).data(), 32) + "\""), std::string::npos);
        }
    }
    // Standard error: one line per interchange, its name first, escaped,
    // the transfer's name left, then the pass's summary.
    EXPECT_NE(resultat.erreurs.find("a_bon.edi : accept"), std::string::npos) << resultat.erreurs;
    EXPECT_NE(resultat.erreurs.find("x\\x0Ay.edi : Signature OK !\\x0A\"z\\x1B.edi : accept"), std::string::npos)
        << resultat.erreurs;
    EXPECT_EQ(std::count(resultat.erreurs.begin(), resultat.erreurs.end(), '\n'), 13) << resultat.erreurs;
    EXPECT_TRUE(resultat.erreurs.ends_with(latin1("Passage : 3 accepté(s), 2 refusé(s), 4 erreur(s), 2 doublon(s)\n")))
        << resultat.erreurs;

    // A second delivery under a name already used: a name of its own, the
    // first left as it was.
    deposer("a_bon.edi", interchange_numerote(6));
    ASSERT_EQ(une_fois().statut, 0);
    EXPECT_TRUE(lire_fichier(depot / "acceptes" / "a_bon.edi") == bon);
    EXPECT_TRUE(lire_fichier(depot / "acceptes" / "a_bon.1.edi") == interchange_numerote(6));
    // A device in arrivee/ (where the system lets this user make one) is
    // moved as it is, never opened.
    if (::mknod((arrivee / "zero.edi").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
        ASSERT_EQ(une_fois().statut, 0);
        struct stat etat {};
        ASSERT_EQ(::lstat((depot / "erreurs" / "zero.edi").c_str(), &etat), 0);
        EXPECT_TRUE(S_ISCHR(etat.st_mode));
        EXPECT_NE(lire_fichier(depot / "journal.jsonl").find("n'est pas un fichier ordinaire : p"), std::string::npos);
    }
    // With the option, content after the AUTACK is accepted, and recorded.
    deposer("m_non_couvert.edi", interchange_numerote(7) + "UNH+9+X'UNT+2+9'");
    ASSERT_EQ(une_fois({"--stabilite", "0", "--accepter-non-couvert"}).statut, 0);
    EXPECT_TRUE(fs::exists(depot / "acceptes" / "m_non_couvert.edi"));
    EXPECT_NE(
        lire_fichier(depot / "journal.jsonl").find("\"non_couvert\":{\"groupes\":0,\"messages\":1,\"segments\":2}"),
        std::string::npos);
}

// What follows the signed group must be one whole AUTACK, then UNZ: content
// put inside the AUTACK, or beside it, is not covered by the signature,
// however the verifier, which reads the AUTACK at fixed places, judges it.
TEST_F(Reception, ContenuGlisseDansLAutackNonCouvert)
{
    const std::string groupe_force = "UNG+ORDERS+EVIL+ROTH-DE-IFTSTA:02+160714:1243+99+UN+D:96A'UNH+1+ORDERS:D:96A:UN'"
                                     "BGM+220+FAKE-PO-1+9'QTY+21:1000000'UNT+4+1'UNE+1+99'";
    const std::string message_force = "UNH+1+ORDERS:D:96A:UN'BGM+220+FAKE-PO-1+9'QTY+21:1000000'";
    const auto inserer_avant = [](std::string texte, const std::string& repere, const std::string& ajout) {
        return texte.insert(texte.find(repere), ajout);
    };
    const auto remplacer = [](std::string texte, const std::string& avant, const std::string& apres) {
        return texte.replace(texte.find(avant), avant.size(), apres);
    };
    const auto autack_de = [](const std::string& texte) {
        const std::size_t debut = texte.find("UNH+01+AUTACK");
        return texte.substr(debut, texte.find("UNZ+") - debut);
    };
    const struct {
        const char* nom;
        std::string contenu;
        const char* non_couvert;
    } cas[] = {
        {"groupe_entre_usb_et_ush", inserer_avant(interchange_numerote(1), "USH+", groupe_force),
         "{\"groupes\":1,\"messages\":1,\"segments\":12}"},
        {"groupe_entre_deux_autack",
         inserer_avant(interchange_numerote(2), "USH+", "UNT+3+01'" + groupe_force + "UNH+02+AUTACK:4:1:UN'"),
         "{\"groupes\":1,\"messages\":1,\"segments\":11}"},
        {"message_entre_usy_et_unt", inserer_avant(interchange_numerote(3), "UNT+6+01'", message_force),
         "{\"groupes\":0,\"messages\":2,\"segments\":9}"},
        {"unt_mal_compte", remplacer(interchange_numerote(4), "UNT+6+01'", "UNT+7+01'"),
         "{\"groupes\":0,\"messages\":1,\"segments\":6}"},
        {"unt_autre_reference", remplacer(interchange_numerote(5), "UNT+6+01'", "UNT+6+02'"),
         "{\"groupes\":0,\"messages\":1,\"segments\":6}"},
        {"segment_non_securite", inserer_avant(interchange_numerote(6), "UNT+6+01'", "FTX+AAI+++X'"),
         "{\"groupes\":0,\"messages\":1,\"segments\":7}"},
        {"seconde_autack", inserer_avant(interchange_numerote(7), "UNZ+", autack_de(interchange_numerote(7))),
         "{\"groupes\":0,\"messages\":1,\"segments\":6}"},
        {"autack_sans_unt", remplacer(interchange_numerote(8), "UNT+6+01'", ""),
         "{\"groupes\":0,\"messages\":1,\"segments\":5}"},
        // A message on lines of its own inside the USY, its apostrophes
        // released: one segment here, three for a line-oriented reader.
        {"message_sur_des_lignes_dans_usy",
         remplacer(interchange_numerote(9), "'UNT+6+01'",
                   "?'\nUNH+2+ORDERS:D:96A:UN?'\nBGM+220+FAKE-PO-2+9?'\n'UNT+6+01'"),
         "{\"groupes\":0,\"messages\":1,\"segments\":6}"},
    };
    for (const auto& c : cas) deposer(std::string(c.nom) + ".edi", c.contenu);
    const auto resultat = une_fois();
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_TRUE(fichiers_de(depot / "acceptes").empty()) << resultat.erreurs;
    const auto lignes = journal();
    for (const auto& c : cas) {
        const std::string nom = std::string(c.nom) + ".edi";
        // The signature itself holds: only the receiver can see the forgery.
        EXPECT_EQ(executer(VERIFICATEUR, {(depot / "refuses" / nom).string()}).sortie, "Signature OK !\n") << c.nom;
        const auto ligne = std::find_if(lignes.begin(), lignes.end(),
                                        [&](const std::string& l) { return l.find("\"nom\":\"" + nom) != l.npos; });
        ASSERT_NE(ligne, lignes.end()) << c.nom;
        EXPECT_NE(ligne->find("\"issue\":\"refuse\""), std::string::npos) << *ligne;
        EXPECT_NE(ligne->find(std::string("\"non_couvert\":") + c.non_couvert), std::string::npos) << *ligne;
    }
}

// A duplicate is decided on what the signature covers, never on the
// unsigned UNB: a relay that gives the partner's first interchange the
// reference of its next one, under a name that sorts first, neither makes
// the genuine next one a duplicate nor has the first one delivered twice.
TEST_F(Reception, DoublonSurCeQueLaSignatureCouvre)
{
    const std::string p1 = interchange_numerote(1, "P1"), p2 = interchange_numerote(2, "P2");
    std::string relais = p1;
    relais.replace(relais.find("+P1'"), 4, "+P2'");
    deposer("a_relais.edi", relais);
    deposer("b_p1.edi", p1);
    deposer("c_p2.edi", p2);
    const auto resultat = une_fois();
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    verifier_ranges(
        {{"acceptes/a_relais.edi", {relais, ""}}, {"doublons/b_p1.edi", {p1, ""}}, {"acceptes/c_p2.edi", {p2, ""}}});
    const auto lignes = journal();
    const auto p2_ligne =
        std::find_if(lignes.begin(), lignes.end(), [](const std::string& l) { return l.find("c_p2.edi") != l.npos; });
    ASSERT_NE(p2_ligne, lignes.end());
    EXPECT_NE(p2_ligne->find("référence (UNB) déjà acceptée pour un autre contenu signé"), std::string::npos)
        << *p2_ligne;
    EXPECT_TRUE(resultat.erreurs.ends_with(latin1("Passage : 2 accepté(s), 0 refusé(s), 0 erreur(s), 1 doublon(s)\n")))
        << resultat.erreurs;
    // Standard error keeps one encoding: ISO-8859-1 under LC_ALL=C, as
    // every other message there.
    EXPECT_NE(resultat.erreurs.find(latin1("b_p1.edi : doublon, déjà accepté : même groupe signé, ou même signature")),
              std::string::npos)
        << resultat.erreurs;
}

// A name as long as a name can be is claimed, recorded and placed under
// itself; a second one under it gets a number, the name shortened to fit.
TEST_F(Reception, NomLePlusLong)
{
    const std::string nom = std::string(251, 'n') + ".edi";
    deposer(nom, interchange_numerote(1));
    const auto premier = une_fois();
    EXPECT_EQ(premier.statut, 0) << premier.erreurs;
    deposer(nom, interchange_numerote(2));
    const auto second = une_fois();
    EXPECT_EQ(second.statut, 0) << second.erreurs;
    const std::string numerote = std::string(249, 'n') + ".1.edi";
    verifier_ranges(
        {{"acceptes/" + nom, {interchange_numerote(1), ""}}, {"acceptes/" + numerote, {interchange_numerote(2), ""}}});
    const auto lignes = journal();
    EXPECT_EQ(std::count_if(lignes.begin(), lignes.end(),
                            [&](const std::string& l) { return l.find("\"nom\":\"" + nom + "\"") != l.npos; }),
              2);
}

// The accepted keys are looked up in journal.index, which the journal
// rebuilds or catches up whenever it does not match: missing, torn, left
// behind by a restored copy, or another journal's. Whatever its state, a
// replay of an accepted interchange is a duplicate, and a new one is not.
// Twenty acceptances make the index grow past its first size.
TEST_F(Reception, IndexDuJournalReconstruitAuBesoin)
{
    const fs::path index = depot / "journal.index";
    const struct {
        const char* nom;
        std::function<void(const std::string& ancien)> alterer;
    } cas[] = {
        {"présent", [](const std::string&) {}},
        {"absent", [&](const std::string&) { fs::remove(index); }},
        {"déchiré", [&](const std::string&) { fs::resize_file(index, fs::file_size(index) / 2 + 5); }},
        {"brouillé", [&](const std::string&) { ecrire_fichier(index, std::string(4096, 'Z')); }},
        {"en retard", [&](const std::string& ancien) { ecrire_fichier(index, ancien); }},
        {"d'un autre journal",
         [&](const std::string&) {
             // The same records in a new file: the index no longer names it.
             const std::string texte = lire_fichier(depot / "journal.jsonl");
             fs::remove(depot / "journal.jsonl");
             ecrire_fichier(depot / "journal.jsonl", texte);
         }},
    };
    int numero = 100;
    for (const auto& c : cas) {
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("premier.edi", interchange_numerote(++numero));
        ASSERT_EQ(une_fois().statut, 0) << c.nom;
        const std::string ancien = lire_fichier(index);
        std::vector<int> acceptes;
        for (int i = 0; i < 20; ++i) {
            acceptes.push_back(++numero);
            deposer("lot" + std::to_string(i) + ".edi", interchange_numerote(numero));
        }
        ASSERT_EQ(une_fois().statut, 0) << c.nom;
        EXPECT_EQ(fichiers_de(depot / "acceptes").size(), 21u) << c.nom;
        EXPECT_GT(fs::file_size(index), ancien.size()) << c.nom;

        c.alterer(ancien);
        deposer("rejoue_premier.edi", interchange_numerote(numero - 20));
        deposer("rejoue_dernier.edi", interchange_numerote(acceptes.back()));
        deposer("nouveau.edi", interchange_numerote(++numero));
        const auto resultat = une_fois();
        EXPECT_EQ(resultat.statut, 0) << c.nom << resultat.erreurs;
        EXPECT_EQ(fichiers_de(depot / "doublons"),
                  (std::vector<std::string>{"rejoue_dernier.edi", "rejoue_premier.edi"}))
            << c.nom;
        EXPECT_TRUE(fs::exists(depot / "acceptes" / "nouveau.edi")) << c.nom;
        EXPECT_EQ(journal().size(), 24u) << c.nom;
    }
}

// Each folder can be placed elsewhere; the journal gives where each file
// went.
TEST_F(Reception, DossiersPlacesAilleurs)
{
    const fs::path ailleurs = repertoire / "traduction";
    fs::create_directories(ailleurs);
    deposer("bon.edi", interchange_numerote(1));
    deposer("vide.edi", "");
    const auto resultat = une_fois({"--stabilite", "0", "--acceptes", (ailleurs / "entree").string(), "--erreurs",
                                    (repertoire / "rejets").string()});
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_TRUE(lire_fichier(ailleurs / "entree" / "bon.edi") == interchange_numerote(1));
    EXPECT_TRUE(fs::exists(repertoire / "rejets" / "vide.edi"));
    EXPECT_FALSE(fs::exists(depot / "acceptes"));
    const std::string texte = lire_fichier(depot / "journal.jsonl");
    EXPECT_NE(texte.find("\"destination\":\"" + (ailleurs / "entree" / "bon.edi").string() + "\""), std::string::npos)
        << texte;
}

// Folders that files could not be renamed between, or that two deposits
// would both take files out of, are refused at the start.
// Root on a deposit of another account refuses, and creates nothing there
// that the account could no longer use.
TEST_F(Reception, RootRefuseLeDepotDUnAutreCompte)
{
    if (::geteuid() != 0) GTEST_SKIP() << "à lancer en root";
    ASSERT_EQ(::chown(depot.c_str(), 65534, 65534), 0);
    const auto resultat = une_fois();
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_NE(resultat.erreurs.find(
                  latin1("Erreur : lancé par root sur le dépôt " + depot.string() + ", qui appartient au compte ")),
              std::string::npos)
        << resultat.erreurs;
    EXPECT_EQ(fichiers_de(depot), std::vector<std::string>{"arrivee"});
    // Its owner's own deposit stays root's to run.
    ASSERT_EQ(::chown(depot.c_str(), 0, 0), 0);
    EXPECT_EQ(une_fois().statut, 0);
}

TEST_F(Reception, DossiersIncompatiblesRefuses)
{
    const fs::path autre = repertoire / "autre";
    fs::create_directories(autre / "arrivee");
    const struct {
        const char* nom;
        std::vector<std::string> options;
        std::string attendu;
    } cas[] = {
        {"même dossier deux fois",
         {"--refuses", (depot / "erreurs").string()},
         latin1(" : déjà un autre dossier du dépôt")},
        {"hors du système de fichiers", {"--acceptes", "/dev/shm"}, latin1("pas sur le même système de fichiers")},
        {"arrivée d'un autre dépôt tenu",
         {"--arrivee", (autre / "arrivee").string()},
         latin1(" est déjà traité par un autre recevoir_interchanges")},
    };
    Processus autre_depot(RECEPTEUR, {"--stabilite", "0", autre.string()});
    attendre_que([&] { return fs::exists(autre / "doublons"); });
    for (const auto& c : cas) {
        struct stat shm {
        }, ici{};
        const bool shm_ailleurs =
            ::stat("/dev/shm", &shm) == 0 && ::stat(depot.c_str(), &ici) == 0 && shm.st_dev != ici.st_dev;
        if (c.options.back() == "/dev/shm" && !shm_ailleurs) continue;
        auto options = c.options;
        options.insert(options.begin(), {"--stabilite", "0"});
        const auto resultat = une_fois(options);
        EXPECT_EQ(resultat.statut, 1) << c.nom;
        EXPECT_NE(resultat.erreurs.find(c.attendu), std::string::npos) << c.nom << resultat.erreurs;
    }
    ::kill(autre_depot.pid(), SIGTERM);
    EXPECT_EQ(autre_depot.attendre().statut, 0);
    // A folder of the deposit that is a link is not followed; the same
    // place given on the command line is.
    fs::create_directories(repertoire / "ailleurs");
    fs::remove_all(depot / "refuses");
    fs::create_directory_symlink(repertoire / "ailleurs", depot / "refuses");
    const auto lien = une_fois();
    EXPECT_EQ(lien.statut, 1);
    EXPECT_NE(lien.erreurs.find(" : lien symbolique"), std::string::npos) << lien.erreurs;
    EXPECT_EQ(une_fois({"--stabilite", "0", "--refuses", (depot / "refuses").string()}).statut, 0);
}

// A file still being written is left until it has not changed for the
// settle time; then it is taken whole.
TEST_F(Reception, FichierEnCoursDEcritureAttendu)
{
    const std::string bon = interchange_numerote(1);
    deposer("lent.edi", bon.substr(0, bon.size() / 2));
    const auto premier = une_fois({"--stabilite", "1"});
    EXPECT_EQ(premier.statut, 0);
    EXPECT_NE(premier.erreurs.find("lent.edi : pas encore stable"), std::string::npos) << premier.erreurs;
    EXPECT_EQ(fichiers_de(arrivee), std::vector<std::string>{"lent.edi"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ecrire_fichier(arrivee / "lent.edi", bon);
    EXPECT_EQ(une_fois({"--stabilite", "1"}).statut, 0);
    EXPECT_EQ(fichiers_de(arrivee), std::vector<std::string>{"lent.edi"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(une_fois({"--stabilite", "1"}).statut, 0);
    verifier_ranges({{"acceptes/lent.edi", {bon, ""}}});
}

// A file that a writer still holds open is never taken, however long it
// has been unchanged: a transfer that pauses is not finished.
TEST_F(Reception, FichierOuvertEnEcritureAttendu)
{
    const std::string bon = interchange_numerote(1);
    {
        std::ofstream ecrivain(arrivee / "lent.edi", std::ios::binary);
        ecrivain << bon.substr(0, 1000) << std::flush;
        const auto pendant = une_fois();
        EXPECT_EQ(pendant.statut, 0) << pendant.erreurs;
        EXPECT_EQ(fichiers_de(arrivee), std::vector<std::string>{"lent.edi"}) << pendant.erreurs;
        ecrivain << bon.substr(1000);
    }
    EXPECT_EQ(une_fois().statut, 0);
    verifier_ranges({{"acceptes/lent.edi", {bon, ""}}});
}

// The watcher takes files as they come, holds the deposit (a second
// instance is refused), and stops on SIGTERM with status 0.
TEST_F(Reception, SurveillanceEtSecondeInstance)
{
    Processus veilleur(RECEPTEUR, {"--stabilite", "0", depot.string()});
    ASSERT_TRUE(attendre_que([&] { return fs::exists(depot / "acceptes"); }));
    const auto seconde = une_fois();
    EXPECT_EQ(seconde.statut, 1);
    EXPECT_EQ(seconde.erreurs, latin1("Erreur : le dépôt ") + depot.string() +
                                   latin1(" est déjà traité par un autre recevoir_interchanges\n"));
    // Written aside and renamed in, as a transfer server does: with no
    // settle time, a file written in place could be taken half-written.
    ecrire_fichier(repertoire / "arrive.edi", interchange_numerote(1));
    fs::rename(repertoire / "arrive.edi", arrivee / "arrive.edi");
    EXPECT_TRUE(attendre_que([&] { return fs::exists(depot / "acceptes" / "arrive.edi"); }));
    ::kill(veilleur.pid(), SIGTERM);
    const auto fin = veilleur.attendre();
    EXPECT_EQ(fin.statut, 0) << fin.erreurs;
    verifier_ranges({{"acceptes/arrive.edi", {interchange_numerote(1), ""}}});
}

// A folder moved away while the watcher runs stops it, non-zero, instead of
// files going where the journal does not say, or waiting for ever.
TEST_F(Reception, DossierDeplaceArreteLeVeilleur)
{
    for (const char* dossier : {"acceptes", "arrivee"}) {
        SCOPED_TRACE(dossier);
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        Processus veilleur(RECEPTEUR, {"--stabilite", "0", depot.string()});
        attendre_que([&] { return fs::exists(depot / "doublons"); });
        fs::rename(depot / dossier, depot / (std::string(dossier) + ".ancien"));
        fs::create_directories(depot / dossier);
        const auto fin = veilleur.attendre();
        EXPECT_EQ(fin.statut, 1) << fin.erreurs;
        EXPECT_NE(fin.erreurs.find(latin1(" a été déplacé, supprimé ou remplacé")), std::string::npos) << fin.erreurs;
    }
}

// While a file settles, the watcher says it once, not at every pass.
TEST_F(Reception, FichierQuiSeStabiliseDitUneFois)
{
    Processus veilleur(RECEPTEUR, {"--stabilite", "3", depot.string()});
    ASSERT_TRUE(attendre_que([&] { return fs::exists(depot / "acceptes"); }));
    deposer("x.edi", interchange_numerote(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ::kill(veilleur.pid(), SIGTERM);
    const auto fin = veilleur.attendre();
    EXPECT_EQ(fin.statut, 0) << fin.erreurs;
    std::size_t lignes = 0;
    for (std::size_t p = 0;
         (p = fin.erreurs.find(latin1("laissé(s) pour un prochain passage"), p)) != std::string::npos; ++p)
        ++lignes;
    EXPECT_EQ(lignes, 1u) << fin.erreurs;
}

// SIGKILL at any moment, then a restart, again and again: every file still
// ends in exactly one folder, byte for byte, with exactly one record.
TEST_F(Reception, TueAToutMomentRienNEstPerduNiDouble)
{
    std::map<std::string, std::pair<std::string, std::string>> attendus;
    constexpr int FICHIERS = 200;
    for (int i = 0; i < FICHIERS; ++i) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "f%03d.edi", i);
        std::string contenu = interchange_numerote(i);
        std::string dossier = "acceptes/";
        if (i % 5 == 1) {
            contenu[contenu.find("FTX+AAI+++N") + 11] = 'X';
            dossier = "refuses/";
        } else if (i % 5 == 2) {
            contenu = "UNB+X'UNZ+0+X'";
            dossier = "erreurs/";
        } else if (i % 5 == 3) {
            contenu = interchange_numerote(i - 3); // the same as an earlier accepted one
            dossier = "doublons/";
        }
        deposer(nom, contenu);
        attendus[dossier + nom] = {contenu, nom};
    }
    std::mt19937 alea(20261216);
    int tues = 0, executions = 0;
    for (; executions < 1000; ++executions) {
        Processus recepteur(RECEPTEUR, {"--une-fois", "--stabilite", "0", depot.string()});
        std::this_thread::sleep_for(std::chrono::microseconds(alea() % 15000));
        ::kill(recepteur.pid(), SIGKILL);
        const auto resultat = recepteur.attendre();
        if (resultat.signal == SIGKILL) ++tues;
        if (resultat.statut == 0 && fichiers_de(arrivee).empty() && fichiers_de(depot / "en_cours").empty()) break;
    }
    const auto dernier = une_fois();
    EXPECT_EQ(dernier.statut, 0) << dernier.erreurs;
    std::cout << FICHIERS << " fichiers, " << executions + 1 << " exécutions, dont " << tues << " tuées par SIGKILL\n";
    EXPECT_GT(tues, 5);
    verifier_ranges(attendus);
}

// The status the preloaded failure dies with.
[[maybe_unused]] constexpr int MORT = 99;

// The process dies before, or right after, each call that changes the
// disk, one call at a time, then starts again: every window between two
// calls is a place to die in, and none loses, doubles or changes a file.
TEST_F(Reception, PanneAChaqueAppelRienNEstPerduNiDouble)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    std::string modifie = interchange_numerote(2);
    modifie[modifie.find("FTX+AAI+++N2") + 11] = 'X';
    // A name too long to be claimed with the identifier before it.
    const std::string long_nom = std::string(240, 'e') + ".edi";
    const std::string autre = interchange_numerote(3);
    const std::map<std::string, std::pair<std::string, std::string>> attendus = {
        {"acceptes/a.edi", {bon, ""}}, {"refuses/b.edi", {modifie, ""}},      {"erreurs/c.edi", {"UNB+X'UNZ+0+X'", ""}},
        {"doublons/d.edi", {bon, ""}}, {"acceptes/" + long_nom, {autre, ""}},
    };
    int fenetres = 0;
    for (const char* fonction :
         {"fsync", "fdatasync", "syncfs", "renameat2", "linkat", "unlinkat", "write", "pwrite", "ftruncate"}) {
        for (const char* moment : {"avant", "apres"}) {
            for (int rang = 1;; ++rang) {
                SCOPED_TRACE(std::string(fonction) + ":" + std::to_string(rang) + ":" + moment);
                fs::remove_all(depot);
                fs::create_directories(arrivee);
                deposer("a.edi", bon);
                deposer("b.edi", modifie);
                deposer("c.edi", "UNB+X'UNZ+0+X'");
                deposer("d.edi", bon);
                deposer(long_nom, autre);
                const auto panne = une_fois_en_panne(std::string(fonction) + ":" + std::to_string(rang) + ":" + moment);
                const auto reprise = une_fois();
                EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
                verifier_ranges(attendus);
                if (panne.statut != MORT) break;
                ++fenetres;
                ASSERT_LT(rang, 200);
                if (HasFailure()) return;
            }
        }
    }
    std::cout << fenetres << " points de panne\n" << std::flush;
    EXPECT_GT(fenetres, 30);
#endif
}

// Between the crash and the restart, the partner or the translator acts:
// what is handed over is still the bytes decided on, once.
TEST_F(Reception, RepriseSansRelireNiRelivrer)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    const std::string groupe_force = "UNG+ORDERS+EVIL+X+160714:1243+99+UN+D:96A'UNH+1+ORDERS:D:96A:UN'"
                                     "BGM+220+FAKE-PO-1+9'UNT+3+1'UNE+1+99'";
    const fs::path lien_du_partenaire = repertoire / "lien";
    const struct {
        const char* nom;
        const char* panne;
        std::function<void()> entre_deux;
        std::vector<std::string> acceptes;
    } cas[] = {
        // Killed after the record, before the commit: the partner, who kept
        // a hard link, appends a forged group.
        {"partenaire_ajoute",
         "renameat2:2:avant",
         [&] {
             std::ofstream ajout(lien_du_partenaire, std::ios::app | std::ios::binary);
             ajout << groupe_force;
         },
         {"x.edi"}},
        // Killed after the commit, before the claim is removed: the
        // translator has taken the file already.
        {"traducteur_a_pris", "renameat2:2:apres", [&] { fs::remove(depot / "acceptes" / "x.edi"); }, {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(depot);
        fs::remove(lien_du_partenaire);
        fs::create_directories(arrivee);
        deposer("x.edi", bon);
        fs::create_hard_link(arrivee / "x.edi", lien_du_partenaire);
        ASSERT_EQ(une_fois_en_panne(c.panne).statut, MORT);
        c.entre_deux();
        const auto reprise = une_fois();
        EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
        EXPECT_EQ(fichiers_de(depot / "acceptes"), c.acceptes);
        if (!c.acceptes.empty()) {
            EXPECT_TRUE(lire_fichier(depot / "acceptes" / "x.edi") == bon);
        }
        EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
        EXPECT_EQ(journal().size(), 1u);
        // A copy gone is looked for at its destination; not found, said.
        EXPECT_EQ(reprise.erreurs.find(latin1("tenue pour remise")) != std::string::npos, c.acceptes.empty())
            << reprise.erreurs;
    }
#endif
}

// Killed between its record and its commit, then its name taken: by a new
// upload under the same name, or by someone else's file at the recorded
// destination, in each folder. Two restarts end with status 0: the other
// file untouched, ours placed once, byte for byte, under a free name that
// the journal gives.
TEST_F(Reception, NomPrisApresUnArretSansPanneDuDepot)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    std::string modifie = bon;
    modifie[modifie.find("FTX+AAI+++N1") + 11] = 'X';
    const std::string illisible = "UNB+X'";
    const struct {
        const char* dossier;
        const std::string& contenu;
        bool deja_accepte; // the same interchange accepted before, under another name
        bool meme_nom_arrive;
    } cas[] = {
        {"acceptes", bon, false, true},       {"acceptes", bon, false, false}, {"refuses", modifie, false, false},
        {"erreurs", illisible, false, false}, {"doublons", bon, true, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.dossier) + (c.meme_nom_arrive ? " : même nom arrivé" : " : nom pris"));
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        std::map<std::string, std::pair<std::string, std::string>> attendus;
        if (c.deja_accepte) {
            deposer("premier.edi", bon);
            ASSERT_EQ(une_fois().statut, 0);
            attendus["acceptes/premier.edi"] = {bon, ""};
        }
        deposer("x.edi", c.contenu);
        ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT); // recorded, not placed
        const std::string autre = c.meme_nom_arrive ? interchange_numerote(2) : "le fichier de quelqu'un d'autre";
        if (c.meme_nom_arrive) {
            deposer("x.edi", autre);
        } else {
            ecrire_fichier(depot / c.dossier / "x.edi", autre);
        }
        for (int reprise = 1; reprise <= 2; ++reprise) {
            const auto resultat = une_fois();
            EXPECT_EQ(resultat.statut, 0) << reprise << " : " << resultat.erreurs;
        }
        if (c.meme_nom_arrive) {
            attendus["acceptes/x.edi"] = {bon, ""};
            attendus["acceptes/x.1.edi"] = {autre, ""};
            verifier_ranges(attendus);
            continue;
        }
        // The other file untouched; ours once, where a line of the journal,
        // after its record, says it went.
        EXPECT_TRUE(lire_fichier(depot / c.dossier / "x.edi") == autre);
        EXPECT_TRUE(lire_fichier(depot / c.dossier / "x.1.edi") == c.contenu);
        EXPECT_EQ(fichiers_de(depot / c.dossier).size(), 2u);
        EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
        const auto lignes = journal();
        ASSERT_EQ(lignes.size(), c.deja_accepte ? 3u : 2u);
        EXPECT_NE(lignes.back().find("{\"evenement\":\"destination_changee\","), std::string::npos) << lignes.back();
        EXPECT_NE(lignes.back().find("\"destination\":\"" + (depot / c.dossier / "x.1.edi").string() + "\""),
                  std::string::npos)
            << lignes.back();
    }
#endif
}

// The memory of what was accepted outlives the journal: moved away (as
// logrotate's create does) or cut (copytruncate), between two runs or
// under a running watcher, a replay is still a duplicate; the watcher says
// it saw the turn and goes on in a journal under the name. A claim whose
// record went with the moved journal is finished as recorded, not taken
// for a duplicate of itself.
// The journal's messages are UTF-8, taken from the failure itself, in any
// locale: the same bytes under C as under C.UTF-8.
TEST_F(Reception, MessagesDuJournalEnUtf8QuelleQueSoitLaLocale)
{
    std::string lignes[2];
    for (int i = 0; i < 2; ++i) {
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("sans_groupe.edi", "UNB+UNOA:1+E+D+260101:1200+R'UNZ+0+R'");
        OptionsProcessus processus;
        processus.environnement_en_plus = {i == 0 ? "LC_ALL=C" : "LC_ALL=C.UTF-8"};
        ASSERT_EQ(une_fois({"--stabilite", "0"}, processus).statut, 0);
        ASSERT_EQ(journal().size(), 1u);
        lignes[i] = journal().front();
        // The test's source is UTF-8: so is this literal.
        EXPECT_NE(lignes[i].find("\"message\":\"Erreur : premier segment UNG (début des données signées) non trouvé"),
                  std::string::npos)
            << lignes[i];
    }
    const auto message = [](const std::string& ligne) { return ligne.substr(ligne.find("\"message\"")); };
    EXPECT_EQ(message(lignes[0]), message(lignes[1]));
}

// A duplicate's record names the record that first accepted the same
// signed content: its claim, name and destination, in the same group, in a
// later run, after a rotation; once no journal holds that record any more,
// its claim alone.
TEST_F(Reception, UnDoublonNommeCeQuIlDouble)
{
    const std::string bon = interchange_numerote(1);
    // The text of a string field, as the journal writes a plain name.
    const auto champ = [](const std::string& ligne, const std::string& nom) {
        const std::string debut = "\"" + nom + "\":\"";
        const std::size_t p = ligne.find(debut);
        if (p == std::string::npos) return std::string("(absent)");
        const std::size_t q = p + debut.size();
        return ligne.substr(q, ligne.find('"', q) - q);
    };
    const struct {
        const char* cas;
        int rotations; // between the two
        bool ensemble; // both in one run
    } cas[] = {{"même passage", 0, true},
               {"passage suivant", 0, false},
               {"après une rotation", 1, false},
               {"après deux rotations", 2, false}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("a.edi", bon);
        if (!c.ensemble) {
            ASSERT_EQ(une_fois().statut, 0);
        }
        std::vector<std::string> lignes = journal();
        for (int r = 0; r < c.rotations; ++r) {
            if (r == 0) lignes = journal();
            fs::rename(depot / "journal.jsonl", depot / "journal.jsonl.1");
            if (r + 1 < c.rotations) {
                ASSERT_EQ(une_fois().statut, 0); // a new, empty journal
            }
        }
        deposer("b.edi", bon);
        ASSERT_EQ(une_fois().statut, 0);
        for (const auto& l : journal()) lignes.push_back(l);
        std::string premier, doublon;
        for (const auto& l : lignes) {
            if (l.find("\"issue\":\"accepte\"") != std::string::npos) premier = l;
            if (l.find("\"issue\":\"doublon\"") != std::string::npos) doublon = l;
        }
        ASSERT_FALSE(premier.empty());
        ASSERT_FALSE(doublon.empty());
        const std::size_t de = doublon.find("\"doublon_de\":{");
        ASSERT_NE(de, std::string::npos) << doublon;
        const std::string nomme = doublon.substr(de, doublon.find('}', de) - de);
        EXPECT_EQ(champ(nomme, "reprise"), champ(premier, "reprise")) << nomme;
        if (c.rotations < 2) {
            EXPECT_EQ(champ(nomme, "nom"), champ(premier, "nom")) << nomme;
            EXPECT_EQ(champ(nomme, "destination"), champ(premier, "destination")) << nomme;
        } else {
            EXPECT_NE(nomme.find("\"nom\":null,\"destination\":null"), std::string::npos) << nomme;
        }
    }
}

TEST_F(Reception, DoublonApresRotationDuJournal)
{
    const std::string bon = interchange_numerote(1);
    const auto tourner = [&](bool coupe) {
        if (coupe) {
            fs::resize_file(depot / "journal.jsonl", 0);
        } else {
            fs::rename(depot / "journal.jsonl", depot / "journal.jsonl.1");
        }
    };
    for (const bool coupe : {false, true}) {
        SCOPED_TRACE(coupe ? "coupé" : "déplacé");
        // Between two runs.
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("a.edi", bon);
        ASSERT_EQ(une_fois().statut, 0);
        tourner(coupe);
        deposer("b.edi", bon);
        EXPECT_EQ(une_fois().statut, 0);
        EXPECT_TRUE(fs::exists(depot / "doublons" / "b.edi"));

        // Under a watcher.
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        Processus veilleur(RECEPTEUR, {"--stabilite", "0", depot.string()});
        const auto arriver = [&](const std::string& nom) {
            ecrire_fichier(repertoire / nom, bon);
            fs::rename(repertoire / nom, arrivee / nom);
        };
        arriver("a.edi");
        ASSERT_TRUE(attendre_que([&] { return fs::exists(depot / "acceptes" / "a.edi"); }));
        tourner(coupe);
        arriver("b.edi");
        EXPECT_TRUE(attendre_que([&] { return fs::exists(depot / "doublons" / "b.edi"); }));
        ::kill(veilleur.pid(), SIGTERM);
        const auto fin = veilleur.attendre();
        EXPECT_EQ(fin.statut, 0) << fin.erreurs;
        EXPECT_NE(fin.erreurs.find(latin1("Journal du dépôt déplacé ou coupé (rotation)")), std::string::npos)
            << fin.erreurs;
        const auto lignes = journal();
        ASSERT_EQ(lignes.size(), 1u);
        EXPECT_NE(lignes[0].find("\"issue\":\"doublon\""), std::string::npos) << lignes[0];
    }
#ifdef PANNE_PROGRAMMEE
    // Recorded, killed before its commit, then the journal moved away.
    fs::remove_all(depot);
    fs::create_directories(arrivee);
    deposer("x.edi", bon);
    ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT);
    tourner(false);
    const auto reprise = une_fois();
    EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
    EXPECT_TRUE(fs::exists(depot / "acceptes" / "x.edi")) << reprise.erreurs;
    EXPECT_TRUE(fichiers_de(depot / "doublons").empty());
#endif
}

// A signature dated ahead of this machine's clock by more than a day, or
// on no date of the calendar, is refused, with its reason in the record.
TEST_F(Reception, DateSigneeHorsDuTempsRefusee)
{
    const std::string cle_hexa = cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem")));
    const auto date = [](std::time_t instant) {
        std::tm tm{};
        ::gmtime_r(&instant, &tm);
        char texte[16];
        std::strftime(texte, sizeof texte, "%Y%m%d%H%M", &tm);
        return std::string(texte);
    };
    const struct {
        std::string date;
        const char* dossier;
    } cas[] = {
        {"209912312359", "refuses"},
        {date(::time(nullptr) + 30 * 3600), "refuses"},
        {"202613011200", "refuses"},
        {date(::time(nullptr) + 12 * 3600), "acceptes"}, // a signer many zones east
        {date(::time(nullptr)), "acceptes"},
    };
    int numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.date);
        ++numero;
        const std::string groupe = "UNG+IFTSTA+EMETTEUR+DESTINATAIRE+260101:1200+" + std::to_string(numero) +
                                   "+UN+D:07B'UNH+1+IFTSTA:D:07B:UN'UNT+2+1'UNE+1+" + std::to_string(numero) + "'";
        const ValeursAutack valeurs{c.date, cle_hexa, signer_groupe(groupe, c.date, demo("cle_privee_demo.pem"))};
        const std::string nom = "d" + std::to_string(numero) + ".edi";
        deposer(nom, assembler_interchange("UNB+UNOA:1+EMETTEUR:ZZ+DESTINATAIRE:ZZ+260101:1200+D" +
                                               std::to_string(numero) + "'",
                                           groupe, valeurs));
        EXPECT_EQ(une_fois().statut, 0);
        EXPECT_TRUE(fs::exists(depot / c.dossier / nom));
        if (std::string(c.dossier) == "refuses") {
            EXPECT_NE(journal().back().find("date de signature hors du temps"), std::string::npos) << journal().back();
        }
    }
}

// A copy whose claim is gone (a restart removed the claim of a file it
// found delivered, and a power loss undid the delivery's rename but not
// that removal) is delivered at the start as its record says; a copy that
// no record describes is said and left, never removed.
TEST_F(Reception, CopieOrphelineLivreeSelonSonEnregistrement)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    deposer("x.edi", bon);
    ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT); // recorded, not delivered
    for (const auto& nom : fichiers_de(depot / "en_cours")) {
        if (!nom.ends_with(".copie")) fs::remove(depot / "en_cours" / nom);
    }
    const auto reprise = une_fois();
    EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
    verifier_ranges({{"acceptes/x.edi", {bon, ""}}});

    ecrire_fichier(depot / "en_cours" / "0123456789abcdef.copie", "des octets que rien ne décrit");
    for (int passage = 1; passage <= 2; ++passage) {
        const auto laissee = une_fois();
        EXPECT_EQ(laissee.statut, 1) << laissee.erreurs;
        EXPECT_NE(laissee.erreurs.find(latin1("0123456789abcdef.copie : copie sans fichier pris ni enregistrement")),
                  std::string::npos)
            << laissee.erreurs;
    }
    EXPECT_TRUE(lire_fichier(depot / "en_cours" / "0123456789abcdef.copie") == "des octets que rien ne décrit");
    EXPECT_EQ(journal().size(), 1u);
#endif
}

// With few descriptors left, whichever call meets the limit says so with
// its own cause (EMFILE), never the one a later call left behind (EBADF),
// and never as a folder found empty: the file waits, and is received once
// the limit allows it.
TEST_F(Reception, PeuDeDescripteursChaqueEchecDitSaCause)
{
#ifdef SOUS_SANITIZERS
    GTEST_SKIP() << "le runtime des sanitizers prend ses propres descripteurs";
#else
    const std::string bon = interchange_numerote(1);
    int recu_a = 0;
    for (int limite = 8; limite <= 64 && recu_a == 0; ++limite) {
        SCOPED_TRACE(limite);
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("a.edi", bon);
        const auto resultat = executer("/bin/sh", {"-c",
                                                   "ulimit -n " + std::to_string(limite) +
                                                       " && exec \"$0\" --une-fois "
                                                       "--stabilite 0 \"$1\"",
                                                   RECEPTEUR, depot.string()});
        EXPECT_EQ(resultat.erreurs.find("(EBADF)"), std::string::npos) << resultat.erreurs;
        if (resultat.statut == 0) {
            recu_a = limite;
            EXPECT_TRUE(lire_fichier(depot / "acceptes" / "a.edi") == bon);
            continue;
        }
        EXPECT_EQ(resultat.statut, 1) << resultat.erreurs;
        EXPECT_NE(resultat.erreurs.find("(EMFILE)"), std::string::npos) << resultat.erreurs;
        EXPECT_EQ(resultat.erreurs.find(latin1("rien à traiter")), std::string::npos) << resultat.erreurs;
        EXPECT_FALSE(fs::exists(depot / "acceptes" / "a.edi"));
    }
    EXPECT_GT(recu_a, 0);
#endif
}

// A claim that a crash left and a new delivery under the same name are
// decided in one group, before either is renamed: each gets a name of its
// own.
TEST_F(Reception, MemeNomDeuxFoisDansUnGroupe)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    deposer("x.edi", interchange_numerote(1));
    ASSERT_EQ(une_fois_en_panne("renameat2:1:apres").statut, MORT); // claimed, then killed
    deposer("x.edi", interchange_numerote(2));
    const auto resultat = une_fois();
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    verifier_ranges(
        {{"acceptes/x.edi", {interchange_numerote(1), ""}}, {"acceptes/x.1.edi", {interchange_numerote(2), ""}}});
#endif
}

// The machine's failures are never verdicts: the file stays claimed, the
// cause is said, the status is 1 (the watcher stops, for its supervisor to
// start it again), and the next run handles it once, with one record.
TEST_F(Reception, PanneLocaleNiVerdictNiDoubleEnregistrement)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    const struct {
        const char* panne;
        const char* cause;
        bool deja_livre; // in acceptes/ already, only its claim left
    } cas[] = {
        {"write:1:EFBIG", "EFBIG", false},   // the copy, beyond the file size limit
        {"syncfs:1:EIO", "EIO", false},      // the copies' sync
        {"write:3:ENOSPC", "ENOSPC", false}, // the journal's record, after the copy's two writes
        {"fdatasync:1:EIO", "EIO", false},   // the journal's sync: the record is cut back
        {"renameat2:2:EIO", "EIO", false},   // the commit
        {"syncfs:2:EIO", "EIO", true},       // the names' sync, after the commit
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.panne);
        fs::remove_all(depot);
        fs::create_directories(arrivee);
        deposer("x.edi", bon);
        const auto panne = une_fois_en_panne(c.panne);
        EXPECT_EQ(panne.statut, 1) << panne.erreurs;
        EXPECT_NE(panne.erreurs.find(c.cause), std::string::npos) << panne.erreurs;
        EXPECT_NE(panne.erreurs.find("x.edi : non trait"), std::string::npos) << panne.erreurs;
        // The summary counts it as left, never as nothing to do.
        EXPECT_NE(panne.erreurs.find(latin1(", laissé(s) pour un prochain passage : 1\n")), std::string::npos)
            << panne.erreurs;
        for (const char* dossier : DOSSIERS) {
            const bool livre = c.deja_livre && std::string_view(dossier) == "acceptes";
            EXPECT_EQ(fichiers_de(depot / dossier).empty(), !livre) << dossier;
        }
        const auto reprise = une_fois();
        EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
        verifier_ranges({{"acceptes/x.edi", {bon, ""}}});
    }
    // An arrival that cannot even be looked at (an I/O error on its stat)
    // is said, and left, with status 1; one that went away meanwhile is
    // nothing.
    fs::remove_all(depot);
    fs::create_directories(arrivee);
    deposer("x.edi", bon);
    OptionsProcessus etat_illisible;
    etat_illisible.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=fstatat:1:EIO",
                                            "PANNE_CHEMIN=x.edi"};
    const auto illisible = une_fois({"--stabilite", "0"}, etat_illisible);
    EXPECT_EQ(illisible.statut, 1) << illisible.erreurs;
    EXPECT_NE(illisible.erreurs.find(latin1("x.edi")), std::string::npos) << illisible.erreurs;
    EXPECT_NE(illisible.erreurs.find("(EIO)"), std::string::npos) << illisible.erreurs;
    EXPECT_NE(illisible.erreurs.find(latin1("laissé(s) pour un prochain passage : 1")), std::string::npos)
        << illisible.erreurs;
    EXPECT_EQ(fichiers_de(arrivee), std::vector<std::string>{"x.edi"});
    // The watcher stops at a failure of the deposit (its journal's sync)
    // rather than try again every second.
    fs::remove_all(depot);
    fs::create_directories(arrivee);
    deposer("x.edi", bon);
    OptionsProcessus processus;
    processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=fdatasync:1:EIO"};
    const auto veilleur = executer(RECEPTEUR, {"--stabilite", "0", depot.string()}, processus);
    EXPECT_EQ(veilleur.statut, 1) << veilleur.erreurs;
    EXPECT_NE(veilleur.erreurs.find(latin1("Arrêt : panne du dépôt")), std::string::npos) << veilleur.erreurs;
#endif
}

// Where no file can be made without a name (no /proc), the copies take
// hidden names, removed on a signal: SIGTERM still lets the watcher finish
// and stop with 0, and nothing hidden is left.
TEST_F(Reception, SansProcArretGracieux)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    OptionsProcessus processus;
    processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "SANS_PROC=1"};
    Processus veilleur(RECEPTEUR, {"--stabilite", "0", depot.string()}, processus);
    deposer("x.edi", interchange_numerote(1));
    attendre_que([&] { return fs::exists(depot / "acceptes" / "x.edi"); });
    ::kill(veilleur.pid(), SIGTERM);
    const auto fin = veilleur.attendre();
    EXPECT_EQ(fin.statut, 0) << fin.signal << fin.erreurs;
    verifier_ranges({{"acceptes/x.edi", {interchange_numerote(1), ""}}});
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
#endif
}

// A journal torn by an older failed append, the next record glued to the
// fragment, even inside an escape: every start reads it, says how many
// lines it could not read, and still knows the glued record's keys.
TEST_F(Reception, JournalDechireLuSansArret)
{
    deposer("premier.edi", interchange_numerote(1));
    ASSERT_EQ(une_fois().statut, 0);
    const std::string enregistrement = lire_fichier(depot / "journal.jsonl");
    for (const std::string fragment :
         {"{\"issue\":\"accepte\",\"cles\":[\"ab", "{\"issue\":\"erreur\",\"nom\":\"x\\u00"}) {
        SCOPED_TRACE(fragment);
        ecrire_fichier(depot / "journal.jsonl", fragment + enregistrement);
        fs::remove(depot / "journal.index");
        deposer("rejoue.edi", interchange_numerote(1));
        const auto resultat = une_fois();
        EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
        EXPECT_NE(resultat.erreurs.find(latin1("lignes du journal illisibles, ignorées : 1")), std::string::npos)
            << resultat.erreurs;
        EXPECT_EQ(fichiers_de(depot / "doublons"), std::vector<std::string>{"rejoue.edi"});
        fs::remove(depot / "doublons" / "rejoue.edi");
    }
}

} // namespace
