// The partner file: read whole or refused whole, and, once in force, the
// only judge of which key may sign for which sender, on which days and for
// which recipient, in the verifier and in the receiver.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <openssl/pem.h>
#include <thread>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "partenaires/partenaires.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string RECEPTEUR = PROGRAMME_RECEVOIR;

// Two key pairs: the demo one, and another.
struct PaireDeCles {
    fs::path privee, publique;
};
const PaireDeCles CLE_A{demo("cle_privee_demo.pem"), demo("cle_publique_demo.pem")};
const PaireDeCles CLE_B{donnees("autre_cle_privee.pem"), donnees("autre_cle_publique.pem")};

// An interchange whose group names emetteur and destinataire, signed with
// the key given, on the date given; its UNB names expediteur (none at all
// when empty).
std::string interchange(const PaireDeCles& cle, const std::string& emetteur, int numero = 1,
                        const std::string& destinataire = "NOUS:ZZ", std::string expediteur = "=",
                        std::string_view date = DATE_HEURE)
{
    if (expediteur == "=") expediteur = emetteur;
    const std::string n = std::to_string(numero);
    const std::string groupe = "UNG+IFTSTA+" + emetteur + "+" + destinataire + "+260101:1200+" + n +
                               "+UN+D:07B'UNH+1+IFTSTA:D:07B:UN'FTX+AAI+++N" + n + "'UNT+3+1'UNE+1+" + n + "'";
    const ValeursAutack valeurs{std::string(date), cle_pem_vers_hexa(lire_fichier(cle.publique)),
                                signer_groupe(groupe, date, cle.privee)};
    const std::string unb = expediteur.empty() ? "" : "UNB+UNOA:1+" + expediteur + "+NOUS:ZZ+260101:1200+R" + n + "'";
    return assembler_interchange(unb, groupe, valeurs);
}

// The public half of a private key file, in PEM (BEGIN PUBLIC KEY).
std::string cle_publique_de(const fs::path& privee)
{
    const std::string texte = lire_fichier(privee);
    BIO* source = BIO_new_mem_buf(texte.data(), static_cast<int>(texte.size()));
    EVP_PKEY* cle = PEM_read_bio_PrivateKey(source, nullptr, nullptr, nullptr);
    BIO* sortie = BIO_new(BIO_s_mem());
    if (cle == nullptr || PEM_write_bio_PUBKEY(sortie, cle) != 1) ADD_FAILURE() << privee;
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(sortie, &donnees);
    std::string pem(donnees, static_cast<std::size_t>(taille));
    BIO_free(sortie);
    EVP_PKEY_free(cle);
    BIO_free(source);
    return pem;
}

// The interchange with its header (UNB) addressed to another recipient.
std::string readresser(std::string interchange, const std::string& destinataire)
{
    const std::size_t unb = interchange.find("UNB+");
    const std::size_t ancien = interchange.find("+NOUS:ZZ+", unb);
    interchange.replace(ancien + 1, 7, destinataire);
    return interchange;
}

// A deposit of trust: the partner file and its keys, none writable but by
// their owner.
class Confiance : public ::testing::Test {
protected:
    Confiance()
    {
        fs::create_directory(dossier / "cles");
        for (const auto& [nom, source] : {std::pair{"a.pem", CLE_A.publique}, std::pair{"b.pem", CLE_B.publique}})
            installer("cles/" + std::string(nom), lire_fichier(source));
    }

    std::string installer(const std::string& nom, const std::string& contenu, mode_t droits = 0644) const
    {
        // Replaced as an editor saves: a new file under the name.
        const std::string chemin = (dossier / nom).string();
        ecrire_fichier(chemin + ".nouveau", contenu);
        ::chmod((chemin + ".nouveau").c_str(), droits);
        fs::rename(chemin + ".nouveau", chemin);
        return chemin;
    }
    std::string partenaires(const std::string& contenu, mode_t droits = 0644) const
    {
        return installer("partenaires", contenu, droits);
    }

    RepertoireTemporaire dossier;
};

// The options of a process whose clock reads the given UTC day at noon.
OptionsProcessus le(const std::string& jour)
{
#ifdef HEURE_FIXE
    std::tm tm{};
    ::strptime((jour + " 12:00:00").c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    OptionsProcessus options;
    options.environnement_en_plus = {std::string("LD_PRELOAD=") + HEURE_FIXE,
                                     "HEURE_FIXE=" + std::to_string(::timegm(&tm))};
    return options;
#else
    (void)jour;
    return {};
#endif
}

TEST(LectureDesParties, EmetteurEtDestinataireCommeLesLitUnTraducteur)
{
    const struct {
        std::string segment;
        Partie emetteur, destinataire;
        bool entieres;
    } cas[] = {
        {"UNG+IFTSTA+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+1+UN+D:07B'",
         {"EURPROD", "UPS"},
         {"ROTH-DE-IFTSTA", "02"},
         true},
        {"UNB+UNOA:1+EURPROD+NOUS:ZZ:ROUTE+1'", {"EURPROD", ""}, {"NOUS", "ZZ"}, true},
        // The tag ended by ':', as the segment searches end it.
        {"UNB:UNOA:1+EM+DE:ZZ+1:1+1'", {"EM", ""}, {"DE", "ZZ"}, true},
        // Released separators belong to the identification.
        {"UNG+X+A?+B?:C:Q+D??+1'", {"A+B:C", "Q"}, {"D?", ""}, true},
        // The segment ends early: no recipient, but the segment is whole.
        {"UNG+X+SEUL'", {"SEUL", ""}, {"", ""}, true},
        // Cut short before the recipient's end: nobody is named.
        {"UNG+X+EURPROD:UPS+ROTH", {"EURPROD", "UPS"}, {"ROTH", ""}, false},
        {"UNG+X+A?", {"A", ""}, {"", ""}, false},
    };
    for (const auto& c : cas) {
        const Parties parties = lire_parties(c.segment);
        EXPECT_EQ(parties.entieres, c.entieres) << c.segment;
        if (!c.entieres) continue;
        EXPECT_EQ(parties.emetteur, c.emetteur) << c.segment;
        EXPECT_EQ(parties.destinataire, c.destinataire) << c.segment;
    }
}

// Any fault refuses the whole file, with its path, its line and what is
// wrong; nothing of it is trusted.
TEST_F(Confiance, FichierFautifRefuseEnEntierAvecSaLigne)
{
    installer("cles/rsa1024.pem", cle_publique_de(donnees("cle_rsa_1024.pem")));
    installer("cles/ec.pem", cle_publique_de(donnees("cle_ec.pem")));
    installer("cles/privee.pem", lire_fichier(CLE_A.privee), 0600);
    installer("cles/ecrivable.pem", lire_fichier(CLE_B.publique), 0664);
    // Trusted through a link, or kept where another user could put a key
    // of their own: a group-writable folder, reached directly or by a link
    // from a safe one. A sticky folder of root's is safe: /tmp, where
    // every test here keeps its files.
    fs::create_symlink(dossier / "cles" / "a.pem", dossier / "cles" / "lien.pem");
    fs::create_directories(dossier / "partage");
    installer("partage/b.pem", lire_fichier(CLE_B.publique));
    fs::permissions(dossier / "partage", fs::perms(0775));
    fs::create_directory_symlink(dossier / "partage", dossier / "cles" / "vers_partage");
    const std::string partage = (dossier / "partage").string();
    // A key is named by the path tried: from the partner file's folder.
    const std::string d = dossier.chemin().string() + "/";
    const std::string bon = "# commentaire\n\npartenaire P cles/a.pem du 2026-01-01\n";
    const struct {
        std::string ligne, attendu;
    } cas[] = {
        {"partner P cles/a.pem", "ligne 4 : mot inconnu (« partenaire » ou « destinataire » attendu) : partner\n"},
        {"partenaire", "ligne 4 : identifiant attendu"},
        {"partenaire P", "ligne 4 : fichier de clé publique (PEM) attendu"},
        {"partenaire P: cles/b.pem", "ligne 4 : identifiant invalide"},
        {"partenaire P:Q:R cles/b.pem", "ligne 4 : identifiant invalide"},
        {"destinataire NOUS de trop", "ligne 4 : mot en trop"},
        {"partenaire P cles/b.pem depuis 2026-01-01", "ligne 4 : mot en trop"},
        {"partenaire P cles/b.pem du 2026-02-30", "ligne 4 : date invalide (AAAA-MM-JJ attendu) : 2026-02-30\n"},
        {"partenaire P cles/b.pem du 26-01-01", "ligne 4 : date invalide"},
        {"partenaire P cles/b.pem du 2026-01-01 du 2026-02-01", "ligne 4 : « du » ou « au » donné deux fois"},
        {"partenaire P cles/b.pem du 2026-03-01 au 2026-02-28", "ligne 4 : fenêtre vide"},
        {"partenaire P cles/b.pem compte", "ligne 4 : nom de compte attendu après « compte »\n"},
        {"partenaire P cles/b.pem compte -eurprod", "ligne 4 : nom de compte invalide (1 à 32 caractères"},
        {"partenaire P cles/b.pem compte ../eurprod", "ligne 4 : nom de compte invalide"},
        {"partenaire P cles/b.pem compte " + std::string(33, 'a'), "ligne 4 : nom de compte invalide"},
        {"partenaire P cles/b.pem compte eurprod du 2026-01-01 compte eurprod",
         "ligne 4 : compte nommé deux fois : eurprod\n"},
        {"destinataire NOUS compte eurprod", "ligne 4 : mot en trop"},
        {"partenaire P cles/absente.pem", "ligne 4 : clé " + d + "cles/absente.pem : ouverture impossible\nCause : "},
        {"partenaire P cles/rsa1024.pem",
         "ligne 4 : clé " + d + "cles/rsa1024.pem : la clé n'est pas une clé publique RSA de 2048 bits"},
        {"partenaire P cles/ec.pem",
         "ligne 4 : clé " + d + "cles/ec.pem : la clé n'est pas une clé publique RSA de 2048 bits"},
        {"partenaire P cles/privee.pem",
         "ligne 4 : clé " + d + "cles/privee.pem : aucune clé publique PEM (BEGIN PUBLIC KEY) lisible"},
        {"partenaire P cles/ecrivable.pem",
         "ligne 4 : clé " + d + "cles/ecrivable.pem : modifiable par le groupe ou par les autres"},
        {"partenaire P cles", "ligne 4 : clé " + d + "cles : n'est pas un fichier ordinaire"},
        {"partenaire P cles/lien.pem", "ligne 4 : clé " + d + "cles/lien.pem : lien symbolique : refusé"},
        {"partenaire P partage/b.pem",
         "ligne 4 : clé " + d + "partage/b.pem : dans le dossier " + partage + ", qu'un autre"},
        {"partenaire P cles/vers_partage/b.pem",
         "ligne 4 : clé " + d + "cles/vers_partage/b.pem : dans le dossier " + partage + ", qu'un autre"},
    };
    for (const auto& c : cas) {
        const std::string chemin = partenaires(bon + c.ligne + "\n");
        const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, "--examiner-partenaires"});
        EXPECT_EQ(resultat.statut, 1) << c.ligne;
        EXPECT_EQ(resultat.sortie, "") << c.ligne;
        const std::string attendu =
            latin1("Fichier des partenaires refusé en entier : ") + chemin + ", " + latin1(c.attendu);
        EXPECT_EQ(resultat.erreurs.substr(0, attendu.size()), attendu) << c.ligne << "\n" << resultat.erreurs;
    }
    // The file itself, writable by others or by its group.
    for (const mode_t droits : {0666, 0620}) {
        const std::string chemin = partenaires(bon, droits);
        const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, "--examiner-partenaires"});
        EXPECT_EQ(resultat.statut, 1);
        EXPECT_EQ(resultat.erreurs,
                  latin1("Fichier des partenaires refusé en entier : ") + chemin +
                      latin1(" : modifiable par le groupe ou par les autres : refusé (chmod go-w)\n"));
    }
    // The demo key, wherever a build is not a demo build.
    const std::string chemin = partenaires(bon);
    auto lus = Partenaires::lire(chemin, base64_cle_publique_demo());
    ASSERT_TRUE(lus);
    EXPECT_FALSE(lus->lire_toutes_les_cles());
}

// A line's accounts are its own, as its days are: the lines that trust the
// signature (the key read, for the sender, valid that day) give theirs,
// and no other line of the partner lends its own.
TEST_F(Confiance, LesComptesSontCeuxDesLignesDeLaCle)
{
    const std::string chemin = partenaires("partenaire EURPROD:UPS cles/a.pem au 2026-07-31 compte eurprod\n"
                                           "partenaire EURPROD cles/b.pem du 2026-07-01\n"
                                           "partenaire NORDFRET cles/b.pem compte nordfret compte nordfret-2\n"
                                           "partenaire NORDFRET cles/b.pem au 2026-07-31 compte nordfret-secours\n");
    auto lus = Partenaires::lire(chemin, {});
    ASSERT_TRUE(lus);
    ASSERT_TRUE(lus->lire_toutes_les_cles());
    const std::string a = lus->cles()[0].cle->base64, b = lus->cles()[1].cle->base64;
    const auto en_tetes = [](const std::string& emetteur) {
        return EnTetes{lire_parties("UNG+IFTSTA+" + emetteur + "+NOUS+260101:1200+1+UN+D:07B'"), std::nullopt, {}, {}};
    };
    const Jour juillet = *lire_jour("2026-07-14"), aout = *lire_jour("2026-08-01");
    const struct {
        const char* cas;
        std::string emetteur, cle;
        Jour jour;
        std::vector<std::string> comptes;
        unsigned ligne;
    } cas[] = {
        {"ancienne_cle", "EURPROD:UPS", a, juillet, {"eurprod"}, 1},
        {"cle_suivante_sans_compte", "EURPROD:UPS", b, juillet, {}, 2},
        {"deux_lignes_de_la_cle", "NORDFRET", b, juillet, {"nordfret", "nordfret-2", "nordfret-secours"}, 3},
        {"une_ligne_expiree", "NORDFRET", b, aout, {"nordfret", "nordfret-2"}, 3},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const auto retenue = lus->retenir(en_tetes(c.emetteur), c.cle, c.jour);
        ASSERT_TRUE(retenue) << retenue.echec().texte_utf8();
        EXPECT_EQ(retenue->comptes, c.comptes);
        EXPECT_EQ(retenue->ligne, c.ligne);
        for (const std::string& compte : c.comptes) EXPECT_TRUE(verifier_compte(*retenue, compte));
    }
    // The refusal names the lane's account, the sender, the line, and
    // what it names.
    const auto refus = [&](const std::string& emetteur, const std::string& cle, const std::string& compte) {
        const auto retenue = lus->retenir(en_tetes(emetteur), cle, juillet);
        auto verifie = verifier_compte(*retenue, compte);
        return verifie ? std::string() : verifie.echec().texte_utf8();
    };
    EXPECT_EQ(refus("EURPROD:UPS", b, "eurprod"),
              "Refusé : arrivé par la voie du compte « eurprod », que ne nomme pas la ligne de la clé de l'émetteur "
              "« EURPROD » (ligne 2 du fichier des partenaires, qui ne nomme aucun compte)\n");
    EXPECT_EQ(refus("NORDFRET", b, "eurprod"),
              "Refusé : arrivé par la voie du compte « eurprod », que ne nomme pas la ligne de la clé de l'émetteur "
              "« NORDFRET » (ligne 3 du fichier des partenaires, qui nomme « nordfret, nordfret-2, "
              "nordfret-secours »)\n");
    // Names are compared whole: a prefix is another account.
    EXPECT_NE(refus("NORDFRET", b, "nordfre"), "");
    // The examination shows each line's accounts.
    const auto examen = executer(VERIFICATEUR, {"--partenaires", chemin, "--examiner-partenaires"});
    EXPECT_NE(examen.sortie.find("  compte nordfret  compte nordfret-2\n"), std::string::npos) << examen.sortie;
}

TEST_F(Confiance, ExamenMontreEmpreintesFenetresEtJoursRestants)
{
    const std::string chemin = partenaires("partenaire EURPROD:UPS cles/a.pem du 2026-01-01 au 2026-07-31\n"
                                           "partenaire EURPROD cles/b.pem du 2026-07-01 au 2026-12-31 # la suivante\n"
                                           "partenaire AUTRE " +
                                           (dossier / "cles/b.pem").string() +
                                           " au 2026-06-30\n"
                                           "destinataire NOUS:ZZ\n");
    const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, "--examiner-partenaires"}, le("2026-07-14"));
#ifndef HEURE_FIXE
    GTEST_SKIP() << "sans horloge fixée";
#endif
    ASSERT_EQ(resultat.statut, 0) << resultat.erreurs;
    const std::string fa = "ea6463d8094481e0164af3bafd35e8b870d82cb28726d60659b5a7de606c9a89";
    const std::string fb = "33e991e8021c8edb2530f124674c5885292ae12d11ecb698d10c303cd705c953";
    const std::string attendu = "Fichier des partenaires : " + chemin +
                                " (aujourd'hui : 2026-07-14, UTC)\n"
                                // A line with a qualifier is a partner of its own, which
                                // the lines of its identification without one serve too.
                                "Partenaire EURPROD:UPS\n"
                                "  EURPROD:UPS  cles/a.pem  sha256 " +
                                fa +
                                "  du 2026-01-01 au 2026-07-31  valide\n"
                                "  Dernière clé valide jusqu'au 2026-12-31 inclus : encore 170 jour(s)\n"
                                "Partenaire EURPROD\n"
                                "  EURPROD  cles/b.pem  sha256 " +
                                fb +
                                "  du 2026-07-01 au 2026-12-31  valide\n"
                                "  Dernière clé valide jusqu'au 2026-12-31 inclus : encore 170 jour(s)\n"
                                "Partenaire AUTRE\n"
                                "  AUTRE  " +
                                (dossier / "cles/b.pem").string() + "  sha256 " + fb +
                                "  au 2026-06-30  expirée\n"
                                "  Aucune clé valide aujourd'hui ni plus tard : ce partenaire est refusé\n"
                                "Destinataires : NOUS:ZZ\n";
    EXPECT_EQ(resultat.sortie, latin1(attendu));
    // A report for people: in UTF-8 under a UTF-8 locale.
    auto en_utf8 = le("2026-07-14");
    en_utf8.environnement_en_plus.push_back("LC_ALL=C.UTF-8");
    const auto utf8 = executer(VERIFICATEUR, {"--partenaires", chemin, "--examiner-partenaires"}, en_utf8);
    EXPECT_EQ(utf8.sortie, attendu);
}

// A key change announced ahead: both keys are accepted while both are
// valid, each alone outside that time, by the machine's clock.
TEST_F(Confiance, ChevauchementDesClesParLHorlogeDeLaMachine)
{
#ifndef HEURE_FIXE
    GTEST_SKIP() << "sans horloge fixée";
#endif
    const std::string chemin = partenaires("partenaire EURPROD:UPS cles/a.pem du 2026-01-01 au 2026-07-31\n"
                                           "partenaire EURPROD cles/b.pem du 2026-07-01\n");
    const std::string sous_a = dossier.ecrire("a.edi", interchange(CLE_A, "EURPROD:UPS"));
    const std::string sous_b = dossier.ecrire("b.edi", interchange(CLE_B, "EURPROD:UPS"));
    const struct {
        std::string jour, fichier, refus;
    } cas[] = {
        {"2026-06-30", sous_a, ""},
        {"2026-06-30", sous_b, "Cette clé du partenaire : clé pas encore valide, à partir du 2026-07-01\n"},
        {"2026-07-01", sous_a, ""},
        {"2026-07-31", sous_b, ""},
        {"2026-07-31", sous_a, ""},
        {"2026-08-01", sous_a, "Cette clé du partenaire : clé expirée le 2026-07-31\n"},
        {"2026-08-01", sous_b, ""},
    };
    for (const auto& c : cas) {
        const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, c.fichier}, le(c.jour));
        const std::string contexte = c.jour + " " + c.fichier + "\n" + resultat.erreurs;
        if (c.refus.empty()) {
            EXPECT_EQ(resultat.statut, 0) << contexte;
            EXPECT_EQ(resultat.sortie, "Signature OK !\n") << contexte;
            continue;
        }
        EXPECT_EQ(resultat.statut, 1) << contexte;
        EXPECT_EQ(resultat.sortie, "") << contexte;
        EXPECT_NE(resultat.erreurs.find(
                      latin1("n'est pas une clé du partenaire « EURPROD » valide aujourd'hui (" + c.jour + ", UTC)\n")),
                  std::string::npos)
            << contexte;
        EXPECT_NE(resultat.erreurs.find(latin1(c.refus)), std::string::npos) << contexte;
    }
}

// A key is only its partner's: it never signs for another sender, under
// another UNB sender, or for another recipient.
TEST_F(Confiance, LaCleNeSigneQuePourSonPartenaire)
{
    const std::string chemin = partenaires("partenaire PA cles/a.pem\npartenaire PB:ZZ cles/b.pem\n"
                                           "destinataire NOUS\ndestinataire AUSSI:14\n");
    const struct {
        std::string nom, interchange, refus;
    } cas[] = {
        {"bon", interchange(CLE_A, "PA:01"), ""},
        {"bon_sans_unb", interchange(CLE_A, "PA", 1, "NOUS:ZZ", ""), ""},
        {"bon_autre_destinataire_a_nous", interchange(CLE_B, "PB:ZZ", 1, "AUSSI:14"), ""},
        {"cle_de_a_pour_b", interchange(CLE_A, "PB:ZZ"),
         "Refusé : la clé publique lue dans l'accréditation n'est pas une clé du partenaire « PB » valide"},
        {"qualifiant_autre", interchange(CLE_B, "PB:01"),
         "Refusé : partenaire inconnu : l'émetteur du groupe signé (UNG) « PB:01 » n'est pas dans le fichier des "
         "partenaires " +
             chemin + "\n"},
        // A released ':' belongs to the identification: PB:ZZ is not PB
        // with the qualifier ZZ.
        {"deux_points_libere", interchange(CLE_B, "PB?:ZZ"),
         "Refusé : partenaire inconnu : l'émetteur du groupe signé (UNG) « PB:ZZ » n'est pas dans le fichier"},
        {"inconnu", interchange(CLE_A, "PC"),
         "Refusé : partenaire inconnu : l'émetteur du groupe signé (UNG) « PC » n'est pas dans le fichier"},
        {"unb_autre", interchange(CLE_A, "PA", 1, "NOUS:ZZ", "PB:ZZ"),
         "Refusé : l'émetteur de l'interchange (UNB) « PB:ZZ » ne désigne pas le partenaire émetteur du groupe "
         "signé (UNG) « PA »\n"},
        {"unb_qualifiant_autre", interchange(CLE_B, "PB:ZZ", 1, "NOUS:ZZ", "PB:01"),
         "Refusé : l'émetteur de l'interchange (UNB) « PB:01 » ne désigne pas"},
        {"autre_destinataire", interchange(CLE_A, "PA", 1, "AILLEURS:ZZ"),
         "Refusé : le destinataire du groupe signé (UNG) « AILLEURS:ZZ » n'est aucun des destinataires"},
        {"destinataire_mauvais_qualifiant", interchange(CLE_A, "PA", 1, "AUSSI:ZZ"),
         "Refusé : le destinataire du groupe signé (UNG) « AUSSI:ZZ »"},
        // A relay that re-addresses a genuine interchange in its header.
        {"unb_readresse", readresser(interchange(CLE_A, "PA"), "RELAIS:ZZ"),
         "Refusé : le destinataire de l'interchange (UNB) « RELAIS:ZZ » n'est aucun des destinataires"},
        // A header that names no recipient says nothing the answer could
        // go back through.
        {"unb_sans_destinataire", readresser(interchange(CLE_A, "PA"), ""),
         "Refusé : émetteur et destinataire illisibles dans l'en-tête de l'interchange (UNB)\n"},
    };
    for (const auto& c : cas) {
        const std::string fichier = dossier.ecrire(c.nom + ".edi", c.interchange);
        const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, fichier});
        if (c.refus.empty()) {
            EXPECT_EQ(resultat.statut, 0) << c.nom << "\n" << resultat.erreurs;
            EXPECT_EQ(resultat.sortie, "Signature OK !\n") << c.nom;
            continue;
        }
        EXPECT_EQ(resultat.statut, 1) << c.nom;
        EXPECT_EQ(resultat.sortie, "") << c.nom;
        EXPECT_EQ(resultat.erreurs.substr(0, latin1(c.refus).size()), latin1(c.refus)) << c.nom << "\n"
                                                                                       << resultat.erreurs;
    }
    // Two partners that differ by their qualifier alone stay two: the
    // interchange's header cannot name the other one.
    const std::string qualifies = partenaires("partenaire PQ:14 cles/a.pem\npartenaire PQ:ZZ cles/b.pem\n");
    const auto seul =
        executer(VERIFICATEUR, {"--partenaires", qualifies, dossier.ecrire("q.edi", interchange(CLE_A, "PQ:14"))});
    EXPECT_EQ(seul.sortie, "Signature OK !\n") << seul.erreurs;
    const auto melange =
        executer(VERIFICATEUR, {"--partenaires", qualifies,
                                dossier.ecrire("q2.edi", interchange(CLE_A, "PQ:14", 1, "NOUS:ZZ", "PQ:ZZ"))});
    EXPECT_EQ(melange.statut, 1);
    EXPECT_NE(melange.erreurs.find(latin1("Refusé : l'émetteur de l'interchange (UNB) « PQ:ZZ » ne désigne pas")),
              std::string::npos)
        << melange.erreurs;
    // An empty file trusts nobody, and says so.
    const std::string vide = partenaires("# personne encore\n");
    const auto resultat = executer(VERIFICATEUR, {"--partenaires", vide, dossier.ecrire("x.edi", cas[0].interchange)});
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_EQ(resultat.erreurs, latin1("Refusé : aucun partenaire dans le fichier des partenaires " + vide +
                                       " : rien n'est accepté tant qu'un partenaire n'y est pas ajouté\n"));
}

// A signature dated before the first day its partner was given the key is
// out of its key's time, as one dated too far ahead is: refused by the
// verifier (no copy), and by the receiver with the signed date's code.
// The signer's time zone has a day; a key given again by a later line
// keeps its first day; a key without one takes any date, as before.
TEST_F(Confiance, DateSigneeAvantLePremierJourDeSaCle)
{
#ifndef HEURE_FIXE
    GTEST_SKIP() << "sans horloge fixée";
#endif
    const std::string chemin = partenaires("partenaire PA cles/a.pem du 2026-07-01\n"
                                           "partenaire PB cles/b.pem du 2026-01-01 au 2026-03-31\n"
                                           "partenaire PB cles/b.pem du 2026-07-01\n"
                                           "partenaire PC cles/a.pem\n");
    const struct {
        std::string emetteur;
        const PaireDeCles& cle;
        std::string date;
        std::string premier_jour; // of a refusal
    } cas[] = {
        {"PA", CLE_A, "201001011200", "2026-07-01"}, // years before
        {"PA", CLE_A, "202606292359", "2026-07-01"}, // a minute more than a day before
        {"PA", CLE_A, "202606300000", ""},           // a day before: a signer far west of UTC
        {"PA", CLE_A, "202607141200", ""},           // within the window
        {"PB", CLE_B, "202602011200", ""},           // under the key's earlier line
        {"PB", CLE_B, "202512301159", "2026-01-01"}, // before even that one
        {"PC", CLE_A, "201001011200", ""},           // a key without du
    };
    // Settled long ago: the receiver takes the file at once.
    for (const fs::path& fichier : {fs::path(chemin), dossier / "cles/a.pem", dossier / "cles/b.pem"})
        fs::last_write_time(fichier, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const fs::path depot = dossier / "depot";
    fs::create_directories(depot / "arrivee");
    int numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.emetteur + " " + c.date);
        const std::string nom = "d" + std::to_string(++numero) + ".edi";
        const std::string texte = interchange(c.cle, c.emetteur, numero, "NOUS:ZZ", "=", c.date);
        const std::string copie = (dossier / ("copie_" + nom)).string();
        const auto verifie = executer(
            VERIFICATEUR, {"--partenaires", chemin, "--sortie", copie, dossier.ecrire(nom, texte)}, le("2026-07-14"));
        ecrire_fichier(depot / "arrivee" / nom, texte);
        if (c.premier_jour.empty()) {
            EXPECT_EQ(verifie.sortie, "Signature OK !\n") << verifie.erreurs;
            continue;
        }
        EXPECT_EQ(verifie.statut, 1);
        EXPECT_EQ(verifie.sortie, "");
        EXPECT_EQ(verifie.erreurs,
                  latin1("Refusé : date de signature hors du temps de sa clé : la signature, datée " + c.date +
                         " (AAAAMMJJhhmm), précède de plus de 24 h le premier jour de la "
                         "clé du partenaire « " +
                         c.emetteur + " » (du " + c.premier_jour + ")\n"));
        EXPECT_FALSE(fs::exists(copie));
    }
    const auto recu = executer(RECEPTEUR,
                               {"--une-fois", "--stabilite", "0", "--partenaires", chemin, "--accuser-reception",
                                donnees("autre_cle_privee.pem").string(), depot.string()},
                               le("2026-07-14"));
    EXPECT_EQ(recu.statut, 0) << recu.erreurs;
    const std::string journal = lire_fichier(depot / "journal.jsonl");
    numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.emetteur + " " + c.date);
        const std::string nom = "d" + std::to_string(++numero) + ".edi";
        const std::size_t debut = journal.find("\"nom\":\"" + nom + "\"");
        ASSERT_NE(debut, std::string::npos) << journal;
        const std::size_t ligne = journal.rfind('\n', debut) + 1;
        const std::string enregistrement = journal.substr(ligne, journal.find('\n', debut) - ligne);
        if (c.premier_jour.empty()) {
            EXPECT_TRUE(fs::exists(depot / "acceptes" / nom)) << enregistrement;
            continue;
        }
        EXPECT_TRUE(fs::exists(depot / "refuses" / nom)) << enregistrement;
        EXPECT_NE(enregistrement.find("date de signature hors du temps de sa clé (plus de 24 h avant son premier "
                                      "jour, le " +
                                      c.premier_jour + ") : " + c.date),
                  std::string::npos)
            << enregistrement;
        // Its acknowledgement carries the code of a date out of time.
        EXPECT_NE(enregistrement.find("\"erreur\":3}"), std::string::npos) << enregistrement;
    }
}

// The verified copy never takes the place of what the run reads: the
// partner file (by its name, or a link to it), one of its keys, the
// interchange itself. Refused before anything is written.
TEST_F(Confiance, SortieSurUneEntreeRefusee)
{
    const std::string chemin = partenaires("partenaire PA cles/a.pem\n");
    const std::string recu = dossier.ecrire("recu.edi", interchange(CLE_A, "PA"));
    fs::create_symlink(chemin, dossier / "lien_partenaires");
    const std::string cle = (dossier / "cles" / "a.pem").string();
    const struct {
        std::string sortie;
        const char* quoi;
    } cas[] = {
        {chemin, " est le fichier des partenaires"},
        {(dossier / "lien_partenaires").string(), " est le fichier des partenaires"},
        {cle, " est une clé du fichier des partenaires"},
        {recu, " est l'interchange vérifié lui-même"},
    };
    for (const auto& c : cas) {
        const std::string avant = lire_fichier(c.sortie);
        const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, "--sortie", c.sortie, recu});
        EXPECT_EQ(resultat.statut, 1) << c.sortie;
        EXPECT_EQ(resultat.sortie, "") << c.sortie;
        EXPECT_EQ(resultat.erreurs, latin1("Erreur : la sortie " + c.sortie + c.quoi + " : rien n'est écrit\n"));
        EXPECT_TRUE(lire_fichier(c.sortie) == avant) << c.sortie;
    }
    // Elsewhere, the copy is written.
    const std::string ailleurs = (dossier / "verifie.edi").string();
    const auto resultat = executer(VERIFICATEUR, {"--partenaires", chemin, "--sortie", ailleurs, recu});
    EXPECT_EQ(resultat.sortie, "Signature OK !\n") << resultat.erreurs;
    EXPECT_TRUE(lire_fichier(ailleurs) == lire_fichier(recu));
}

// The receiver takes every partner of the file, reads it again when it
// changes, without a restart, and keeps the previous one when an edit
// breaks it.
TEST_F(Confiance, LeVeilleurSuitLeFichierSansRedemarrer)
{
    const fs::path depot = dossier / "depot";
    fs::create_directories(depot / "arrivee");
    const std::string chemin = partenaires("partenaire PA cles/a.pem\n");
    OptionsProcessus options;
    options.environnement_en_plus = {"LC_ALL=C.UTF-8"};
    Processus veilleur(RECEPTEUR, {"--stabilite", "0", "--partenaires", chemin, depot.string()}, options);
    int numero = 0;
    // Drops an interchange and gives the folder it was placed in.
    const auto deposer = [&](const PaireDeCles& cle, const std::string& emetteur) {
        const std::string nom = "f" + std::to_string(++numero) + ".edi";
        ecrire_fichier(depot / ("arrivee/." + nom), interchange(cle, emetteur, numero));
        fs::rename(depot / ("arrivee/." + nom), depot / "arrivee" / nom);
        for (int i = 0; i < 1000; ++i) {
            for (const char* dossier_final : {"acceptes", "refuses", "erreurs", "doublons"}) {
                if (fs::exists(depot / dossier_final / nom)) return std::string(dossier_final);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string("jamais rangé");
    };
    EXPECT_EQ(deposer(CLE_A, "PA"), "acceptes");
    EXPECT_EQ(deposer(CLE_B, "PB"), "refuses");
    partenaires("partenaire PA cles/a.pem\npartenaire PB cles/b.pem\n");
    EXPECT_EQ(deposer(CLE_B, "PB"), "acceptes");
    // A broken edit: nothing is decided under the previous file, the file
    // waits; once the file is mended, without PB's key, it is refused.
    partenaires("partenaire PA cles/a.pem\npartenaire PB cles/b.pem du demain\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ecrire_fichier(depot / "arrivee" / "attend.edi", interchange(CLE_B, "PB", 99));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(fs::exists(depot / "arrivee" / "attend.edi"));
    partenaires("partenaire PA cles/a.pem\n");
    for (int i = 0; i < 500 && !fs::exists(depot / "refuses" / "attend.edi"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(depot / "refuses" / "attend.edi"));
    // SIGHUP reads it again even when nothing seems to have changed.
    ::kill(veilleur.pid(), SIGHUP);
    EXPECT_EQ(deposer(CLE_A, "PA"), "acceptes");
    ::kill(veilleur.pid(), SIGTERM);
    const auto resultat = veilleur.attendre();
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    // Its start and its stop are said, and each pass that did something.
    EXPECT_EQ(resultat.erreurs.substr(0, resultat.erreurs.find('\n') + 1), "Surveillance du dépôt " + depot.string() +
                                                                               " : fichier des partenaires " + chemin +
                                                                               " (1 partenaire(s)), stabilité 0 s\n");
    EXPECT_NE(resultat.erreurs.find("Passage : 0 accepté(s), 1 refusé(s), 0 erreur(s), 0 doublon(s)\n"),
              std::string::npos);
    EXPECT_TRUE(resultat.erreurs.ends_with("Arrêt : 5 fichier(s) rangé(s) depuis le démarrage\n")) << resultat.erreurs;
    EXPECT_NE(resultat.erreurs.find("Fichier des partenaires refusé en entier : " + chemin +
                                    ", ligne 2 : date invalide (AAAA-MM-JJ attendu) : demain\n"
                                    "Aucun fichier n'est décidé tant que le fichier des partenaires est refusé : "
                                    "les fichiers attendent dans arrivee/ et en_cours/\n"),
              std::string::npos)
        << resultat.erreurs;
    const std::string journal = lire_fichier(depot / "journal.jsonl");
    EXPECT_NE(journal.find("{\"evenement\":\"partenaires_refuse\","), std::string::npos) << journal;
    EXPECT_NE(journal.find("{\"evenement\":\"partenaires_relu\","), std::string::npos) << journal;
    // Each record names the partner, the key and its window.
    EXPECT_NE(journal.find("\"empreinte_cle\":\"33e991e8021c8edb2530f124674c5885292ae12d11ecb698d10c303cd705c953\","
                           "\"partenaire\":\"PB\",\"fenetre_cle\":\"sans limite\""),
              std::string::npos)
        << journal;
    // The refusal is the partner's, in refuses/, with its reason, and the
    // fingerprint of the key refused as a field.
    EXPECT_NE(journal.find("\"issue\":\"refuse\""), std::string::npos);
    const std::size_t refus = journal.find("{\"issue\":\"refuse\"");
    ASSERT_NE(refus, std::string::npos);
    EXPECT_NE(journal.substr(refus, journal.find('\n', refus) - refus)
                  .find("\"empreinte_cle\":\"33e991e8021c8edb2530f124674c5885292ae12d11ecb698d10c303cd705c953\""),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("Refusé : partenaire inconnu : l'émetteur du groupe signé (UNG) « PB »"), std::string::npos)
        << journal;
}

// A key taken away is refused from the next file decided, whatever the
// change and wherever it lands: between two files of a pass (just after
// the first is claimed), or during the read of the partner file itself
// (just after it is opened), before the look that describes it. A file
// that cannot be read whole never leaves the previous one in force: files
// wait, never accepted under a key the text no longer grants.
TEST_F(Confiance, UneCleRetireeRefuseeDesLeFichierSuivant)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    constexpr int N = 5;
    const std::string avec_pb = "partenaire PA cles/a.pem\npartenaire PB cles/b.pem\n";
    const std::string sans_pb = (dossier / "sans_pb").string();
    ecrire_fichier(sans_pb, "partenaire PA cles/a.pem\n");
    // Written long ago, as a file prepared beforehand and installed by
    // rename keeps its time.
    const auto vieillir = [](const std::string& chemin) {
        const timespec autrefois[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, chemin.c_str(), autrefois, 0), 0);
    };
    vieillir(sans_pb);
    const auto nombre = [](const fs::path& chemin) { return fs::exists(chemin) ? fichiers_de(chemin).size() : 0u; };
    const std::string cle_b = (dossier / "cles" / "b.pem").string();
    const struct {
        const char* nom;
        std::string commande; // run by the program's process, at that point
        bool refuses;         // the files after it refused, or left waiting
        bool recent;          // leaves a file modified just now, to settle
    } changements[] = {
        {"renommage",
         "cp -p " + sans_pb + " " + sans_pb + ".n && mv " + sans_pb + ".n " + (dossier / "partenaires").string(), true,
         false},
        {"écriture sur place", "cat " + sans_pb + " >" + (dossier / "partenaires").string(), true, true},
        {"clé supprimée", "rm " + cle_b, false, false},
    };
    const struct {
        const char* nom;
        std::string panne;
        int acceptes; // decided before the change
    } moments[] = {
        {"entre deux fichiers", "renameat2:1:commande", 1},
        {"pendant la lecture du fichier", "open:1:commande", 0},
    };
    for (const auto& changement : changements) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(changement.nom) + ", " + moment.nom);
            const fs::path depot = dossier / "depot";
            fs::remove_all(depot);
            fs::create_directories(depot / "arrivee");
            vieillir(installer("cles/b.pem", lire_fichier(CLE_B.publique)));
            const std::string chemin = partenaires(avec_pb);
            vieillir(chemin);
            for (int n = 1; n <= N; ++n)
                ecrire_fichier(depot / "arrivee" / ("f" + std::to_string(n) + ".edi"), interchange(CLE_B, "PB", n));
            OptionsProcessus options;
            options.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=" + moment.panne,
                                             "PANNE_CHEMIN=" + chemin, "PANNE_COMMANDE=" + changement.commande};
            const std::vector<std::string> arguments{"--une-fois",    "--stabilite", "0",
                                                     "--partenaires", chemin,        depot.string()};
            const auto premier = executer(RECEPTEUR, arguments, options);
            // Once settled, what was left is decided under the new file.
            if (changement.recent) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const auto second = executer(RECEPTEUR, arguments);
            EXPECT_EQ(second.statut, changement.refuses ? 0 : 1) << premier.erreurs << second.erreurs;
            EXPECT_EQ(nombre(depot / "acceptes"), static_cast<std::size_t>(moment.acceptes))
                << premier.erreurs << second.erreurs;
            const auto refuses = nombre(depot / "refuses");
            EXPECT_EQ(refuses, changement.refuses ? static_cast<std::size_t>(N - moment.acceptes) : 0u)
                << premier.erreurs << second.erreurs;
        }
    }
#endif
}

// A partner's last key about to end is said at the start, and once a day.
TEST_F(Confiance, ExpirationProcheAnnoncee)
{
#ifndef HEURE_FIXE
    GTEST_SKIP() << "sans horloge fixée";
#endif
    const fs::path depot = dossier / "depot";
    fs::create_directories(depot / "arrivee");
    const std::string chemin = partenaires("partenaire PA cles/a.pem au 2026-08-01\npartenaire PB cles/b.pem\n"
                                           "partenaire PC cles/b.pem au 2026-07-01\n");
    auto options = le("2026-07-14");
    const auto resultat = executer(RECEPTEUR, {"--une-fois", "--partenaires", chemin, depot.string()}, options);
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_EQ(resultat.erreurs, latin1("Attention : partenaire PA : sa dernière clé valide expire le 2026-08-01 "
                                       "(18 jour(s)) ; installez sa clé suivante\n"
                                       "Attention : partenaire PC : plus aucune clé valide, tout interchange sera "
                                       "refusé\n"
                                       "Passage : rien à traiter\n"));
    EXPECT_NE(lire_fichier(depot / "journal.jsonl").find("{\"evenement\":\"expiration_cle\""), std::string::npos);
    options.environnement_en_plus.push_back("LC_ALL=C");
    const auto plus_court = executer(
        RECEPTEUR, {"--une-fois", "--alerte-expiration", "10", "--partenaires", chemin, depot.string()}, options);
    EXPECT_EQ(plus_court.erreurs.find("PA"), std::string::npos) << plus_court.erreurs;
    // The journal's lines that are no record are read back as such, not as
    // damaged lines.
    EXPECT_EQ(plus_court.erreurs.find("illisibles"), std::string::npos) << plus_court.erreurs;
    // Once a day for the deposit, however many runs: the second said
    // nothing; the next day says it again.
    EXPECT_EQ(plus_court.erreurs.find("Attention"), std::string::npos) << plus_court.erreurs;
    const auto lignes_d_alerte = [&] {
        const std::string journal = lire_fichier(depot / "journal.jsonl");
        std::size_t n = 0;
        for (std::size_t p = 0; (p = journal.find("{\"evenement\":\"expiration_cle\"", p)) != std::string::npos; ++p)
            ++n;
        return n;
    };
    EXPECT_EQ(lignes_d_alerte(), 2u);
    const auto lendemain =
        executer(RECEPTEUR, {"--une-fois", "--partenaires", chemin, depot.string()}, le("2026-07-15"));
    EXPECT_NE(lendemain.erreurs.find("Attention : partenaire PA"), std::string::npos) << lendemain.erreurs;
    EXPECT_EQ(lignes_d_alerte(), 4u);
}

} // namespace
