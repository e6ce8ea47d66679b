// Acknowledgements of receipt end to end, with two key pairs: the sender
// signs with the demo key, the receiving site answers under its own key;
// the receiver writes the answers, controler_accuse says what they prove.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <regex>
#include <set>
#include <thread>

#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The status the preloaded failure dies with.
[[maybe_unused]] constexpr int MORT = 99;

std::string sha256_hexa(std::string_view octets)
{
    const auto empreinte = sha256(octets);
    return hexa(empreinte.data(), empreinte.size());
}

// A JSON string field of a record, as the journal writes it (no escapes
// in what the tests put there); empty when absent.
std::string champ(const std::string& ligne, const std::string& nom, std::size_t depuis = 0)
{
    // The opening quote and the colon belong to the pattern, so that a search for "nom" cannot
    // stop inside a longer field name. depuis lets a caller start at a nested object, past fields
    // of the same name that come earlier in the line.
    const std::string debut = "\"" + nom + "\":\"";
    const std::size_t p = ligne.find(debut, depuis);
    if (p == std::string::npos) return {};
    const std::size_t fin = ligne.find('"', p + debut.size());
    return ligne.substr(p + debut.size(), fin - p - debut.size());
}

class Accuses : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    const fs::path depot = repertoire / "depot";
    const fs::path accuses = depot / "accuses";
    // The receiving site's partner file names the sender and its key; the
    // sending site's names the receiving site and its key.
    const std::string partenaires_recepteur = repertoire.ecrire(
        "partenaires_recepteur", "partenaire EMETTEUR " + demo("cle_publique_demo.pem").string() + "\n");
    const std::string partenaires_emetteur = repertoire.ecrire(
        "partenaires_emetteur", "partenaire DESTINATAIRE " + donnees("autre_cle_publique.pem").string() + "\n");

    const std::string bon = interchange_numerote(1);
    const std::string modifie = [] {
        std::string texte = interchange_numerote(2);
        // Offset 11 is the 2 of N2, replaced after signing: the text keeps its length and its
        // segments, and only the signature no longer matches.
        texte[texte.find("FTX+AAI+++N2") + 11] = 'X';
        return texte;
    }();
    // partenaires_recepteur has no line for this sender, so the refusal comes without an answer.
    const std::string inconnu = interchange_numerote(3, "", "INCONNU");
    // The group added behind the signed text is covered by no signature: the interchange is
    // refused with code 4, though the signed part is unchanged.
    const std::string non_couvert = interchange_numerote(4) + "UNG+X+Y+Z+9+UN'UNH+1+X'UNT+2+1'UNE+1+9'";

    Accuses()
    {
        fs::create_directories(depot / "arrivee");
        // Settled long ago: a run does not wait for them to settle.
        for (const std::string& fichier : {partenaires_recepteur, partenaires_emetteur})
            fs::last_write_time(fichier, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    void deposer(const std::string& nom, const std::string& contenu)
    {
        ecrire_fichier(depot / "arrivee" / nom, contenu);
    }

    // Answers are signed with autre_cle_privee.pem, whose public key partenaires_emetteur lists
    // for DESTINATAIRE. The options let a case preload the programmed failure.
    ResultatProcessus recevoir(const OptionsProcessus& processus = {})
    {
        return executer(PROGRAMME_RECEVOIR,
                        {"--une-fois", "--stabilite", "0", "--partenaires", partenaires_recepteur,
                         "--accuser-reception", donnees("autre_cle_privee.pem").string(), depot.string()},
                        processus);
    }

    ResultatProcessus controler(const std::string& envoye, const fs::path& accuse, const std::string& partenaires = "")
    {
        // An empty partenaires stands for the sending site's usual file; a case passes another one
        // to change which key is trusted.
        const std::string chemin_envoye = repertoire.ecrire("envoye.edi", envoye);
        return executer(PROGRAMME_CONTROLER_ACCUSE,
                        {"--partenaires", partenaires.empty() ? partenaires_emetteur : partenaires, chemin_envoye,
                         accuse.string()});
    }

    std::vector<std::string> journal()
    {
        std::vector<std::string> lignes;
        const std::string texte = lire_fichier(depot / "journal.jsonl");
        // Only lines closed by a newline are returned: text left after the last one is not taken
        // for a record.
        for (std::size_t debut = 0, fin; (fin = texte.find('\n', debut)) != std::string::npos; debut = fin + 1)
            lignes.push_back(texte.substr(debut, fin - debut));
        return lignes;
    }

    // Each record that calls for an answer names one, in accuses/, whose
    // bytes are those recorded; the others say why there is none; and
    // accuses/ holds nothing else.
    void verifier_accuses(const std::set<std::string>& attendus)
    {
        std::set<std::string> nommes;
        for (const std::string& ligne : journal()) {
            if (ligne.starts_with("{\"evenement\"")) continue;
            const std::string nom = champ(ligne, "nom");
            // This position is handed to champ() below, so that destination and sha256 are read
            // from the answer's object and not from the record around it.
            const std::size_t objet = ligne.find("\"accuse\":{");
            if (!attendus.contains(nom)) {
                EXPECT_EQ(objet, std::string::npos) << ligne;
                // The text searched stops just before the accented letter, so its encoding in the
                // journal does not matter.
                EXPECT_NE(ligne.find("\"sans_accuse\":\"aucun accus"), std::string::npos) << ligne;
                continue;
            }
            ASSERT_NE(objet, std::string::npos) << ligne;
            const fs::path destination = champ(ligne, "destination", objet);
            // The journal is expected to hold the resolved path, hence canonical() on this side of
            // the comparison.
            EXPECT_EQ(destination.parent_path(), fs::canonical(accuses)) << ligne;
            EXPECT_EQ(destination.filename().string().rfind(nom, 0), 0u) << ligne;
            ASSERT_TRUE(fs::exists(destination)) << ligne;
            EXPECT_EQ(sha256_hexa(lire_fichier(destination)), champ(ligne, "sha256", objet)) << ligne;
            // insert() reports false for a name already there: two records sharing one answer fail
            // here.
            EXPECT_TRUE(nommes.insert(destination.filename().string()).second) << ligne;
        }
        // The two checks work together: an expected file missing from the journal makes the counts
        // differ, and a file in accuses/ that no record names makes the sets differ.
        EXPECT_EQ(nommes.size(), attendus.size());
        const auto presents = fichiers_de(accuses);
        EXPECT_EQ(std::set<std::string>(presents.begin(), presents.end()), nommes);
    }
};

TEST_F(Accuses, AllerRetourAvecDeuxPairesDeCles)
{
    deposer("a.edi", bon);
    deposer("b.edi", modifie);
    deposer("c.edi", "UNB+X'UNZ+0+X'");
    // The same bytes as a.edi: this one is the duplicate, and still gets an answer of its own,
    // which proves reception as well as the first.
    deposer("d.edi", bon);
    deposer("e.edi", inconnu);
    deposer("f.edi", non_couvert);
    fs::create_symlink(depot / "arrivee" / "a.edi", depot / "arrivee" / "g.edi");
    const auto recu = recevoir();
    ASSERT_EQ(recu.statut, 0) << recu.erreurs;
    // An answer for the accepted, the refused and the duplicate; none for
    // what names no partner: an error, a link, an unknown sender.
    verifier_accuses({"a.edi", "b.edi", "d.edi", "f.edi"});
    const auto accuse = [&](const std::string& nom) { return accuses / (nom + ".accuse.edi"); };

    // The answer is an interchange signed as any other.
    const auto verifie = executer(PROGRAMME_CONTROLER, {"--partenaires", partenaires_emetteur, accuse("a.edi")});
    EXPECT_EQ(verifie.sortie, "Signature OK !\n") << verifie.erreurs;

    // The references stay those of bon and only the content changes, so the answer is about this
    // interchange but its digest does not match: no proof (3), not a proven refusal (2).
    std::string groupe_change = bon;
    groupe_change[groupe_change.find("FTX+AAI+++N1") + 11] = 'Z';
    // Expected statuses: 0 for a proven acceptance, 2 for a proven refusal, 3 when nothing is
    // proved. autre_interchange and autre_destinataire both differ from the answer by their
    // references, AUTRE/1 and REF5/5 against REF1/1.
    const struct {
        const char* cas;
        std::string envoye;
        std::string accuse;
        int statut;
        std::string debut, fin;
    } cas[] = {
        {"accepte", bon, "a.edi", 0, "Réception prouvée : ", " reçu et accepté par DESTINATAIRE:ZZ le "},
        {"doublon", bon, "d.edi", 0, "Réception prouvée : ", " reçu et accepté par DESTINATAIRE:ZZ le "},
        {"signature_ko", modifie, "b.edi", 2,
         "Refus prouvé : ", " : la signature n'est pas celle du groupe signé (code 1)\n"},
        {"non_couvert", non_couvert, "f.edi", 2,
         "Refus prouvé : ", " : contenu non couvert par la signature (code 4)\n"},
        {"groupe_change", groupe_change, "a.edi", 3, "Aucune preuve : ",
         " : l'empreinte du groupe signé reçu n'est pas celle de l'envoi : ce ne sont pas les mêmes octets\n"},
        {"autre_interchange", interchange_numerote(1, "AUTRE"), "a.edi", 3,
         "Aucune preuve : ", " : l'accusé porte sur l'interchange REF1/1, pas sur celui envoyé, AUTRE/1\n"},
        {"autre_destinataire", interchange_numerote(5), "a.edi", 3,
         "Aucune preuve : ", " : l'accusé porte sur l'interchange REF1/1, pas sur celui envoyé, REF5/5\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const auto controle = controler(c.envoye, accuse(c.accuse));
        EXPECT_EQ(controle.statut, c.statut) << controle.sortie << controle.erreurs;
        // The output is in Latin-1, so the expected texts are converted first. debut must open the
        // output, while fin may stand anywhere, as the file's path comes between them and a date
        // may follow.
        EXPECT_EQ(controle.sortie.rfind(latin1(c.debut), 0), 0u) << controle.sortie;
        EXPECT_NE(controle.sortie.find(latin1(c.fin)), std::string::npos) << controle.sortie;
    }

    // Under a key the sending site does not trust for the receiving site,
    // or altered on the way, an answer proves nothing.
    const std::string non_fiable = repertoire.ecrire(
        "partenaires_non_fiables", "partenaire DESTINATAIRE " + demo("cle_publique_demo.pem").string() + "\n");
    // The same pair proved reception above; only the partner file differs, giving DESTINATAIRE the
    // demo key.
    const auto sous_autre_cle = controler(bon, accuse("a.edi"), non_fiable);
    EXPECT_EQ(sous_autre_cle.statut, 3);
    EXPECT_NE(sous_autre_cle.sortie.find(latin1("la clé de l'accusé n'est pas une clé de confiance")),
              std::string::npos)
        << sous_autre_cle.sortie;
    std::string altere = lire_fichier(accuse("a.edi"));
    // The pattern is 8 characters long, so date is the position right after it. The fourth
    // character from there becomes 1 if it was 0, and 0 otherwise: the byte changes whatever it
    // was and remains a digit, which leaves the signature as the reason for the refusal.
    const std::size_t date = altere.find("USB+1+1:") + 8;
    altere[date + 3] = altere[date + 3] == '0' ? '1' : '0';
    const auto altere_en_route = controler(bon, repertoire.ecrire("altere.edi", altere));
    EXPECT_EQ(altere_en_route.statut, 3);
    EXPECT_NE(altere_en_route.sortie.find("(Signature KO)"), std::string::npos) << altere_en_route.sortie;
}

// The pending report: what was refused, and what waits for longer than
// the delay, each on a line; nothing for what was accepted.
TEST_F(Accuses, EnvoisEnAttente)
{
    deposer("a.edi", bon);
    deposer("b.edi", modifie);
    ASSERT_EQ(recevoir().statut, 0);
    const fs::path envoyes = repertoire / "envoyes";
    fs::create_directories(envoyes);
    ecrire_fichier(envoyes / "a.edi", bon);
    ecrire_fichier(envoyes / "b.edi", modifie);
    ecrire_fichier(envoyes / "x.edi", interchange_numerote(7));
    // The age comes from the file's modification time. 49 hours is beyond the default delay and 90
    // minutes but short of 3 days (72 hours), so the same file is late or not depending on the
    // option tried below; y.edi, just written, is late only with a delay of 0.
    fs::last_write_time(envoyes / "x.edi", fs::file_time_type::clock::now() - std::chrono::hours(49));
    ecrire_fichier(envoyes / "y.edi", interchange_numerote(8));
    const auto en_attente = [&](std::vector<std::string> options) {
        // options is a copy, so each call starts from its own list; the two directories must come
        // last, sent files first.
        options.insert(options.begin(), {"--partenaires", partenaires_emetteur, "--en-attente"});
        options.push_back(envoyes.string());
        options.push_back(accuses.string());
        return executer(PROGRAMME_CONTROLER_ACCUSE, options);
    };
    // Only the start of the refusal line, up to the path: the reason that follows is checked in
    // the test above.
    const std::string refus = latin1("Refus prouvé : ") + (envoyes / "b.edi").string();
    const std::string x = latin1("En attente : ") + (envoyes / "x.edi").string() + latin1(" sans accusé depuis 49 h\n");
    const std::string y = latin1("En attente : ") + (envoyes / "y.edi").string() + latin1(" sans accusé depuis 0 h\n");

    const auto par_defaut = en_attente({});
    EXPECT_EQ(par_defaut.statut, 2) << par_defaut.erreurs;
    EXPECT_EQ(par_defaut.sortie.rfind(refus, 0), 0u) << par_defaut.sortie;
    EXPECT_TRUE(par_defaut.sortie.ends_with(x)) << par_defaut.sortie;
    EXPECT_EQ(par_defaut.sortie.find("y.edi"), std::string::npos) << par_defaut.sortie;
    // y.edi is counted as waiting but not as late, which is why standard output does not mention
    // it. The summary goes to standard error, so standard output can stay empty when all is
    // accepted.
    EXPECT_NE(par_defaut.erreurs.find(
                  latin1("Envois : 1 accepté(s), 1 refusé(s), 0 sans preuve, 2 en attente dont 1 en retard")),
              std::string::npos)
        << par_defaut.erreurs;

    const auto sans_delai = en_attente({"--delai", "0"});
    EXPECT_TRUE(sans_delai.sortie.ends_with(x + y)) << sans_delai.sortie;
    EXPECT_EQ(en_attente({"--delai", "90m"}).sortie, par_defaut.sortie);
    // With 72 hours allowed, x.edi is no longer late: what remains is the default report cut just
    // before its line, the refusal alone.
    EXPECT_EQ(en_attente({"--delai", "3j"}).sortie, par_defaut.sortie.substr(0, par_defaut.sortie.find(x)));
    // A number without a unit is a usage error, except the 0 used above.
    EXPECT_EQ(en_attente({"--delai", "24"}).statut, 1);
    // A delay without the report is a usage error.
    EXPECT_EQ(executer(PROGRAMME_CONTROLER_ACCUSE,
                       {"--delai", "3h", (envoyes / "a.edi").string(), (accuses / "a.edi.accuse.edi").string()})
                  .statut,
              1);

    // The answer to b.edi stays in accuses/, yet the refusal disappears: the report follows the
    // files sent, not the answers.
    fs::remove(envoyes / "b.edi");
    fs::remove(envoyes / "x.edi");
    fs::remove(envoyes / "y.edi");
    const auto tout_accepte = en_attente({});
    EXPECT_EQ(tout_accepte.statut, 0) << tout_accepte.erreurs;
    EXPECT_EQ(tout_accepte.sortie, "");
}

// A run without --accuser-reception (a cron line or a unit given other
// options) on a deposit that answered before: said once, on standard error
// and in the journal, and each record says why it has no answer.
TEST_F(Accuses, SansLOptionSurUnDepotQuiAccusaitDitUneFois)
{
    deposer("a.edi", bon);
    ASSERT_EQ(recevoir().statut, 0);
    deposer("b.edi", interchange_numerote(5));
    deposer("c.edi", inconnu);
    const auto sans = executer(
        PROGRAMME_RECEVOIR, {"--une-fois", "--stabilite", "0", "--partenaires", partenaires_recepteur, depot.string()});
    ASSERT_EQ(sans.statut, 0) << sans.erreurs;
    const std::string annonce = latin1("Attention : ce dépôt a déjà écrit des accusés de réception");
    const std::size_t dite = sans.erreurs.find(annonce);
    ASSERT_NE(dite, std::string::npos) << sans.erreurs;
    EXPECT_EQ(sans.erreurs.find(annonce, dite + 1), std::string::npos) << sans.erreurs;
    std::size_t evenements = 0;
    std::size_t non_demandes = 0;
    for (const std::string& ligne : journal()) {
        if (ligne.starts_with("{\"evenement\":\"accuses_non_demandes\"")) ++evenements;
        if (ligne.find("\"sans_accuse\":\"aucun accusé de réception : non demandés") != std::string::npos)
            ++non_demandes;
    }
    EXPECT_EQ(evenements, 1u);
    EXPECT_EQ(non_demandes, 2u);
    verifier_accuses({"a.edi"});

    // A deposit that never answered: nothing to say, and still a reason
    // in each record, never a null.
    RepertoireTemporaire autre;
    fs::create_directories(autre / "arrivee");
    ecrire_fichier(autre / "arrivee" / "d.edi", bon);
    const auto jamais = executer(PROGRAMME_RECEVOIR, {"--une-fois", "--stabilite", "0", "--partenaires",
                                                      partenaires_recepteur, autre.chemin().string()});
    ASSERT_EQ(jamais.statut, 0) << jamais.erreurs;
    EXPECT_EQ(jamais.erreurs.find(annonce), std::string::npos) << jamais.erreurs;
    EXPECT_NE(lire_fichier(autre / "journal.jsonl")
                  .find("\"accuse\":null,\"sans_accuse\":\"aucun accusé de réception : non demandés"),
              std::string::npos);
}

// What cannot be an acknowledgement is never read, nor waited on: a named
// pipe (no writer would ever come) and a file over the size limit prove
// nothing, said at once; in the pending report, a file over the limit is
// passed over, said with why, and never even opened.
TEST_F(Accuses, CeQuiNePeutEtreUnAccuseNEstPasLu)
{
    deposer("a.edi", bon);
    ASSERT_EQ(recevoir().statut, 0);
    const fs::path tube = repertoire / "tube";
    ASSERT_EQ(::mkfifo(tube.c_str(), 0600), 0);
    const fs::path gros = repertoire / "gros.edi";
    ecrire_fichier(gros, lire_fichier(accuses / "a.edi.accuse.edi"));
    fs::resize_file(gros, (1 << 20) + 1);
    const struct {
        fs::path accuse;
        const char* raison;
    } cas[] = {
        {tube, "l'accusé n'est pas un fichier ordinaire (tube nommé, périphérique, répertoire) : il n'est pas lu"},
        {gros, "l'accusé fait plus de 1 Mio, plus que tout accusé : il n'est pas lu"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.accuse);
        const auto controle = controler(bon, c.accuse);
        EXPECT_EQ(controle.statut, 3) << controle.erreurs;
        EXPECT_EQ(controle.sortie,
                  latin1("Aucune preuve : " + (repertoire / "envoye.edi").string() + " : " + c.raison + "\n"));
    }

    const fs::path envoyes = repertoire / "envoyes";
    fs::create_directories(envoyes);
    ecrire_fichier(envoyes / "a.edi", bon);
    fs::rename(gros, accuses / "gros.edi");
    OptionsProcessus jamais_ouvert;
#ifdef PANNE_PROGRAMMEE
    jamais_ouvert.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=open:1:avant",
                                           "PANNE_CHEMIN=" + (accuses / "gros.edi").string()};
#endif
    const auto en_attente = executer(
        PROGRAMME_CONTROLER_ACCUSE,
        {"--partenaires", partenaires_emetteur, "--en-attente", envoyes.string(), accuses.string()}, jamais_ouvert);
    EXPECT_EQ(en_attente.statut, 0) << en_attente.erreurs;
    EXPECT_EQ(en_attente.sortie, "");
    EXPECT_NE(en_attente.erreurs.find(latin1((accuses / "gros.edi").string() +
                                             " : accusé inutilisable, passé (l'accusé fait plus de 1 Mio, plus que "
                                             "tout accusé : il n'est pas lu)\n")),
              std::string::npos)
        << en_attente.erreurs;
    EXPECT_NE(en_attente.erreurs.find(latin1("Envois : 1 accepté(s), 0 refusé(s), 0 sans preuve, 0 en attente dont 0 "
                                             "en retard, 0 illisible(s)\n")),
              std::string::npos)
        << en_attente.erreurs;
}

// A sent file the system cannot read may be an interchange whose answer
// nobody would look for: the pending report says it, counts it, and ends
// with the status of something to look at. A file that reads but is no
// signed interchange is still only passed over.
TEST_F(Accuses, EnvoiIllisibleASignaler)
{
    deposer("a.edi", bon);
    ASSERT_EQ(recevoir().statut, 0);
    const fs::path envoyes = repertoire / "envoyes";
    fs::create_directories(envoyes);
    ecrire_fichier(envoyes / "a.edi", bon);
    ecrire_fichier(envoyes / "notes.txt", "pas un interchange\n");
    const fs::path illisible = envoyes / "b.edi";
    ecrire_fichier(illisible, modifie);
    OptionsProcessus processus;
#ifdef PANNE_PROGRAMMEE
    processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=open:1:EIO",
                                       "PANNE_CHEMIN=" + illisible.string()};
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root lit tout, et pas de bibliothèque préchargée sous les sanitizers";
    fs::permissions(illisible, fs::perms::none);
#endif
    const auto resultat = executer(
        PROGRAMME_CONTROLER_ACCUSE,
        {"--partenaires", partenaires_emetteur, "--en-attente", envoyes.string(), accuses.string()}, processus);
    EXPECT_EQ(resultat.statut, 2) << resultat.erreurs;
    EXPECT_EQ(resultat.sortie, latin1("Illisible : " + illisible.string() +
                                      " : l'envoi n'a pas pu être lu, son accusé n'est pas cherché\n"));
    EXPECT_NE(resultat.erreurs.find("Erreur d'ouverture du fichier " + illisible.string() + "\nCause : "),
              std::string::npos)
        << resultat.erreurs;
    EXPECT_NE(resultat.erreurs.find(latin1((envoyes / "notes.txt").string() + " : pas un interchange signé, passé\n")),
              std::string::npos)
        << resultat.erreurs;
    EXPECT_NE(resultat.erreurs.find(latin1("Envois : 1 accepté(s), 0 refusé(s), 0 sans preuve, 0 en attente dont 0 en "
                                           "retard, 1 illisible(s)\n")),
              std::string::npos)
        << resultat.erreurs;
}

// An acknowledgement signed more than a day before the first day the
// sending site's partner file gives the site's key proves nothing, as a
// signature so dated is refused by the verifier.
TEST_F(Accuses, AccuseSigneAvantLePremierJourDeSaCle)
{
#ifndef HEURE_FIXE
    GTEST_SKIP() << "sans horloge fixée";
#else
    deposer("a.edi", bon);
    // The site answers on 2026-07-14 (the fixed clock's day).
    OptionsProcessus le_14_juillet;
    le_14_juillet.environnement_en_plus = {std::string("LD_PRELOAD=") + HEURE_FIXE, "TZ=UTC"};
    ASSERT_EQ(recevoir(le_14_juillet).statut, 0);
    const std::string cle_du_site = donnees("autre_cle_publique.pem").string();
    OptionsProcessus le_15_decembre = le_14_juillet;
    le_15_decembre.environnement_en_plus.push_back("HEURE_FIXE=1797336000"); // 2026-12-15 12:00 UTC
    const std::string chemin_envoye = repertoire.ecrire("envoye.edi", bon);
    const auto controle_sous = [&](const std::string& fenetre) {
        const std::string partenaires = repertoire.ecrire(
            "partenaires_" + fenetre.substr(3), "partenaire DESTINATAIRE " + cle_du_site + " " + fenetre + "\n");
        return executer(PROGRAMME_CONTROLER_ACCUSE,
                        {"--partenaires", partenaires, chemin_envoye, (accuses / "a.edi.accuse.edi").string()},
                        le_15_decembre);
    };
    const auto avant = controle_sous("du 2026-12-01");
    EXPECT_EQ(avant.statut, 3) << avant.erreurs;
    EXPECT_EQ(avant.sortie, latin1("Aucune preuve : " + chemin_envoye +
                                   " : l'accusé est signé d'une date qui précède de plus de 24 h le premier jour de "
                                   "sa clé\n"));
    EXPECT_NE(avant.erreurs.find(latin1("Refusé : date de signature hors du temps de sa clé : la signature, datée "
                                        "202607141243 (AAAAMMJJhhmm)")),
              std::string::npos)
        << avant.erreurs;
    const auto dans_sa_fenetre = controle_sous("du 2026-07-01");
    EXPECT_EQ(dans_sa_fenetre.statut, 0) << dans_sa_fenetre.sortie << dans_sa_fenetre.erreurs;
#endif
}

// The process dies before, or right after, each call that changes the
// disk, then starts again: one answer per record that calls for one,
// always the one recorded, never two.
TEST_F(Accuses, PanneAChaqueAppelUnAccuseParEnregistrement)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    int fenetres = 0;
    // These are functions the preloaded library can interrupt. For each one and each side of the
    // call, rang climbs until a run no longer dies, which means the function was called fewer than
    // rang times. With 5 calls, runs 1 to 5 die and run 6 ends the loop.
    for (const char* fonction : {"fsync", "syncfs", "renameat2", "linkat", "unlinkat", "write", "fdatasync"}) {
        for (const char* moment : {"avant", "apres"}) {
            for (int rang = 1;; ++rang) {
                SCOPED_TRACE(std::string(fonction) + ":" + std::to_string(rang) + ":" + moment);
                // Every failure point starts from the same empty depot. The partner files lie
                // outside it and survive the removal.
                fs::remove_all(depot);
                fs::create_directories(depot / "arrivee");
                deposer("a.edi", bon);
                deposer("b.edi", modifie);
                deposer("d.edi", bon);
                deposer("e.edi", inconnu);
                OptionsProcessus processus;
                // The settings read for instance PANNE=fsync:3:avant. They reach only the run
                // meant to die: the restart below uses default options and runs without the
                // failure.
                processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE,
                                                   "PANNE=" + std::string(fonction) + ":" + std::to_string(rang) + ":" +
                                                       moment};
                const auto panne = recevoir(processus);
                const auto reprise = recevoir();
                EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
                // Wherever the first run stopped, the end state must be the same: nothing left in
                // en_cours, each file in its one final place, and no answer for e.edi, whose
                // sender is unknown.
                EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
                EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{"a.edi"});
                EXPECT_EQ(fichiers_de(depot / "doublons"), std::vector<std::string>{"d.edi"});
                EXPECT_EQ(fichiers_de(depot / "refuses"), (std::vector<std::string>{"b.edi", "e.edi"}));
                verifier_accuses({"a.edi", "b.edi", "d.edi"});
                // Tested after the checks, so the last run, which did not die, is verified like
                // the others. The limit of 200 stops a loop in which every run would die, and the
                // return avoids repeating one failure at every later point.
                if (panne.statut != MORT) break;
                ++fenetres;
                ASSERT_LT(rang, 200);
                if (HasFailure()) return;
            }
        }
    }
    std::cout << fenetres << " points de panne\n" << std::flush;
    // Guards against a test that checks nothing: if the library were not loaded, no run would die,
    // each loop would stop at rank 1, and all the checks above would still pass.
    EXPECT_GT(fenetres, 20);
#endif
}

// A deposit as a crash leaves it just after an accepted file's record was
// synced and before its delivery, then that record gone or damaged, as a
// torn or hostile journal has it. Recovery believes the disk and checks
// what the journal says: the file is accepted once, under a visible name
// of acceptes/, its acknowledgement says what was decided, and whatever
// recovery could not believe is said, never passed over.
TEST_F(Accuses, RepriseDUnEnregistrementPerduOuAbime)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const auto remplacer = [](std::string texte, const std::string& ancien, const std::string& nouveau) {
        const std::size_t p = texte.find(ancien);
        EXPECT_NE(p, std::string::npos) << ancien;
        if (p != std::string::npos) texte.replace(p, ancien.size(), nouveau);
        return texte;
    };
    // The journal, its record's destination, the claim's identifier.
    using Abimer = std::function<std::string(const std::string&, const std::string&, const std::string&)>;
    const struct {
        const char* cas;
        Abimer abimer;
        const char* dit;    // on standard error, once
        bool accuse_laisse; // kept in en_cours/, its cause said
    } cas[] = {
        {"enregistrement disparu", [](auto&, auto&, auto&) { return std::string(); }, "introuvable dans le journal",
         false},
        {"sans sa fin de ligne", [](auto& j, auto&, auto&) { return j.substr(0, j.size() - 1); },
         "introuvable dans le journal", false},
        {"champ accuse abîmé", [&](auto& j, auto&, auto&) { return remplacer(j, "\"accuse\":{", "\"accusf\":{"); },
         "ne le décrit pas", true},
        {"destination finie par /",
         [&](auto& j, auto& d, auto&) { return remplacer(j, "\"" + d + "\"", "\"" + d + "/\""); }, "pas un nom visible",
         false},
        {"destination ..",
         [&](auto& j, auto& d, auto&) {
             return remplacer(j, "\"" + d + "\"", "\"" + fs::path(d).parent_path().string() + "/..\"");
         },
         "pas un nom visible", false},
        {"destination changée avec un octet nul",
         [](auto& j, auto& d, auto& id) {
             return j + "{\"evenement\":\"destination_changee\",\"reprise\":\"" + id + "\",\"destination\":\"" + d +
                    "\\u0000x\",\"heure\":\"2026-01-01T00:00:00Z\"}\n";
         },
         "pas un nom visible", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(depot);
        fs::create_directories(depot / "arrivee");
        deposer("a.edi", bon);
        OptionsProcessus panne;
        panne.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=renameat2:2:avant"};
        ASSERT_EQ(recevoir(panne).statut, MORT); // recorded, not delivered
        const std::string avant = lire_fichier(depot / "journal.jsonl");
        std::string identifiant;
        for (const auto& nom : fichiers_de(depot / "en_cours")) {
            if (nom.ends_with("_a.edi")) identifiant = nom.substr(0, nom.size() - 6);
        }
        ASSERT_FALSE(identifiant.empty());
        ecrire_fichier(depot / "journal.jsonl", c.abimer(avant, champ(avant, "destination"), identifiant));

        const auto reprise = recevoir();
        EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{"a.edi"}) << reprise.erreurs;
        EXPECT_TRUE(fichiers_de(depot / "doublons").empty());
        EXPECT_EQ(reprise.erreurs.find(latin1("panne du dépôt")), std::string::npos) << reprise.erreurs;
        const std::size_t dit = reprise.erreurs.find(latin1(c.dit));
        EXPECT_NE(dit, std::string::npos) << reprise.erreurs;
        if (dit != std::string::npos) {
            EXPECT_EQ(reprise.erreurs.find(latin1(c.dit), dit + 1), std::string::npos) << reprise.erreurs;
        }
        if (c.accuse_laisse) {
            // Kept beside its claim, named, its cause said at every run
            // until an operator delivers or removes it.
            EXPECT_EQ(reprise.statut, 1);
            EXPECT_NE(reprise.erreurs.find(identifiant + ".accuse"), std::string::npos) << reprise.erreurs;
            EXPECT_TRUE(fichiers_de(accuses).empty());
            const auto encore = recevoir();
            EXPECT_EQ(encore.statut, 1);
            EXPECT_NE(encore.erreurs.find(latin1(c.dit)), std::string::npos) << encore.erreurs;
            continue;
        }
        EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
        EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
        const auto dans_accuses = fichiers_de(accuses);
        EXPECT_EQ(dans_accuses.size(), 1u);
        if (dans_accuses.size() != 1) continue;
        const auto preuve = controler(bon, accuses / dans_accuses[0]);
        EXPECT_EQ(preuve.statut, 0) << preuve.sortie << preuve.erreurs;
        EXPECT_NE(preuve.sortie.find(latin1("reçu et accepté")), std::string::npos) << preuve.sortie;
        // Said in the journal too, naming the claim.
        const std::string journal_apres = lire_fichier(depot / "journal.jsonl");
        if (std::string(c.dit) == "introuvable dans le journal") {
            EXPECT_NE(journal_apres.find(identifiant), std::string::npos) << journal_apres;
            EXPECT_NE(journal_apres.find("\"evenement\":\"enregistrement_introuvable\""), std::string::npos)
                << journal_apres;
        } else {
            const std::string derniere = journal().back();
            EXPECT_TRUE(derniere.starts_with("{\"evenement\":\"destination_changee\"")) << derniere;
            EXPECT_EQ(champ(derniere, "destination"), (fs::canonical(depot) / "acceptes" / "a.edi").string())
                << derniere;
        }
    }
#endif
}

// A lane per partner account (--entrees): each account's uploads, taken
// from its arrivee/, answered in its accuses/, and accepted only from a
// sender whose key's line names that account.
class Voies : public Accuses {
protected:
    const fs::path entrees = repertoire / "entree";
    const std::string cle_demo = demo("cle_publique_demo.pem").string();
    // Three partners under one key, so that only the accounts tell them
    // apart; NORDFRET uploads from two accounts; SANSCOMPTE names none.
    const std::string partenaires =
        repertoire.ecrire("partenaires_voies",
                          "partenaire EURPROD " + cle_demo + " compte eurprod\n" + "partenaire NORDFRET " + cle_demo +
                              " compte nordfret compte nordfret2\n" + "partenaire SANSCOMPTE " + cle_demo + "\n");

    Voies()
    {
        fs::last_write_time(partenaires, fs::file_time_type::clock::now() - std::chrono::hours(1));
        fs::remove_all(depot / "arrivee");
        for (const char* compte : {"eurprod", "nordfret"}) ouvrir_voie(compte);
    }

    void ouvrir_voie(const std::string& compte) const
    {
        fs::create_directories(entrees / compte / "arrivee");
        fs::create_directories(entrees / compte / "accuses");
    }
    void deposer_dans(const std::string& compte, const std::string& nom, const std::string& contenu) const
    {
        ecrire_fichier(entrees / compte / "arrivee" / nom, contenu);
    }
    std::vector<std::string> options(std::vector<std::string> en_plus = {}) const
    {
        std::vector<std::string> tout{"--stabilite",         "0",
                                      "--partenaires",       partenaires,
                                      "--accuser-reception", donnees("autre_cle_privee.pem").string(),
                                      "--entrees",           entrees.string()};
        tout.insert(tout.end(), en_plus.begin(), en_plus.end());
        tout.push_back(depot.string());
        return tout;
    }
    ResultatProcessus une_fois(const OptionsProcessus& processus = {}) const
    {
        auto arguments = options();
        arguments.insert(arguments.begin(), "--une-fois");
        return executer(PROGRAMME_RECEVOIR, arguments, processus);
    }
    // The record of the file that arrived under nom, from the lane of compte.
    std::string enregistrement(const std::string& nom, const std::string& compte)
    {
        for (const std::string& ligne : journal()) {
            if (champ(ligne, "nom") == nom && champ(ligne, "compte") == compte) return ligne;
        }
        ADD_FAILURE() << "aucun enregistrement de " << compte << "/" << nom;
        return {};
    }
    std::vector<std::string> accuses_de(const std::string& compte) const
    {
        return fichiers_de(entrees / compte / "accuses");
    }
};

TEST_F(Voies, ChaqueCompteNeParleQuePourSesPartenaires)
{
    deposer_dans("eurprod", "a.edi", interchange_numerote(1, "", "EURPROD"));
    // Another partner's signed interchange, through this account's lane.
    deposer_dans("eurprod", "b.edi", interchange_numerote(2, "", "NORDFRET"));
    deposer_dans("eurprod", "c.edi", interchange_numerote(3, "", "INCONNU"));
    // The same name in another lane is another file.
    deposer_dans("nordfret", "a.edi", interchange_numerote(4, "", "NORDFRET"));
    deposer_dans("nordfret", "d.edi", interchange_numerote(5, "", "SANSCOMPTE"));
    std::string ko = interchange_numerote(6, "", "NORDFRET");
    ko[ko.find("FTX+AAI+++N6") + 11] = 'X';
    deposer_dans("nordfret", "e.edi", ko);
    // No lane: not an account's name, or no arrivee/.
    fs::create_directories(entrees / "pas un compte" / "arrivee");
    fs::create_directories(entrees / "incomplet");
    const auto recu = une_fois();
    ASSERT_EQ(recu.statut, 0) << recu.erreurs;
    EXPECT_NE(recu.erreurs.find("pas un compte : n'est pas un nom de compte"), std::string::npos) << recu.erreurs;
    EXPECT_NE(recu.erreurs.find((entrees / "incomplet" / "arrivee").string() + "\nCause : "), std::string::npos)
        << recu.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{"a.1.edi", "a.edi"}));
    EXPECT_EQ(fichiers_de(depot / "refuses"), (std::vector<std::string>{"b.edi", "c.edi", "d.edi", "e.edi"}));
    EXPECT_FALSE(fs::exists(depot / "arrivee"));

    // Every record names the lane it came through.
    EXPECT_EQ(champ(enregistrement("a.edi", "eurprod"), "issue"), "accepte");
    EXPECT_EQ(champ(enregistrement("a.edi", "nordfret"), "issue"), "accepte");
    const std::string b = enregistrement("b.edi", "eurprod");
    EXPECT_NE(b.find("Refusé : arrivé par la voie du compte « eurprod », que ne nomme pas la ligne de la clé de "
                     "l'émetteur « NORDFRET » (ligne 2 du fichier des partenaires, qui nomme « nordfret, nordfret2 »)"),
              std::string::npos)
        << b;
    EXPECT_NE(b.find("\"sans_accuse\":\"aucun accus"), std::string::npos) << b;
    const std::string d = enregistrement("d.edi", "nordfret");
    EXPECT_NE(d.find("(ligne 3 du fichier des partenaires, qui ne nomme aucun compte)"), std::string::npos) << d;
    EXPECT_NE(d.find("\"accuse\":null"), std::string::npos) << d;
    EXPECT_NE(enregistrement("c.edi", "eurprod").find("\"accuse\":null"), std::string::npos);
    EXPECT_EQ(champ(enregistrement("e.edi", "nordfret"), "verdict"), "Signature KO !");

    // Each lane's answers, and only its own: a KO of its own partner is
    // answered; what it may not speak for is not.
    EXPECT_EQ(accuses_de("eurprod"), std::vector<std::string>{"a.edi.accuse.edi"});
    EXPECT_EQ(accuses_de("nordfret"), (std::vector<std::string>{"a.edi.accuse.edi", "e.edi.accuse.edi"}));
    const auto prouve =
        controler(interchange_numerote(4, "", "NORDFRET"), entrees / "nordfret" / "accuses" / "a.edi.accuse.edi");
    EXPECT_EQ(prouve.statut, 0) << prouve.sortie << prouve.erreurs;
    // What waits in a folder that is no lane is left as it is.
    EXPECT_TRUE(fs::exists(entrees / "pas un compte" / "arrivee"));
}

// Without --entrees, a partner file that names accounts changes nothing:
// the deposit's own arrivee/ is taken as ever, and no record names an
// account.
TEST_F(Voies, SansEntreesRienNeChange)
{
    fs::create_directories(depot / "arrivee");
    deposer("a.edi", interchange_numerote(1, "", "NORDFRET"));
    deposer("b.edi", interchange_numerote(2, "", "SANSCOMPTE"));
    const auto recu =
        executer(PROGRAMME_RECEVOIR, {"--une-fois", "--stabilite", "0", "--partenaires", partenaires,
                                      "--accuser-reception", donnees("autre_cle_privee.pem").string(), depot.string()});
    ASSERT_EQ(recu.statut, 0) << recu.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{"a.edi", "b.edi"}));
    verifier_accuses({"a.edi", "b.edi"});
    for (const std::string& ligne : journal()) EXPECT_EQ(ligne.find("\"compte\""), std::string::npos) << ligne;
}

// A lane added while the program watches is taken from the next pass,
// without a restart; a lane removed is said so.
TEST_F(Voies, VoieAjouteeOuRetireeSansRedemarrer)
{
    Processus veilleur(PROGRAMME_RECEVOIR, options());
    const auto attendre_que = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    deposer_dans("eurprod", "a.edi", interchange_numerote(1, "", "EURPROD"));
    ASSERT_TRUE(attendre_que([&] { return fs::exists(depot / "acceptes" / "a.edi"); }));
    ouvrir_voie("nordfret2");
    deposer_dans("nordfret2", "b.edi", interchange_numerote(2, "", "NORDFRET"));
    EXPECT_TRUE(attendre_que([&] { return fs::exists(entrees / "nordfret2" / "accuses" / "b.edi.accuse.edi"); }));
    fs::remove_all(entrees / "nordfret");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(veilleur.pid(), SIGTERM);
    const auto fin = veilleur.attendre();
    EXPECT_EQ(fin.statut, 0) << fin.erreurs;
    EXPECT_NE(fin.erreurs.find(", voies " + entrees.string() + " (2 en service)"), std::string::npos) << fin.erreurs;
    EXPECT_NE(fin.erreurs.find("Voie du compte nordfret2 : en service\n"), std::string::npos) << fin.erreurs;
    EXPECT_NE(fin.erreurs.find(latin1("Voie du compte nordfret : retirée\n")), std::string::npos) << fin.erreurs;
    EXPECT_EQ(champ(enregistrement("b.edi", "nordfret2"), "issue"), "accepte");
}

// What cannot make sense with lanes is refused before anything is taken:
// another arrival or acknowledgements' folder, no partner file to bind
// the accounts, claims left by a run of the other kind.
TEST_F(Voies, CeQuiNeVaPasAvecLesVoiesEstRefuse)
{
    deposer_dans("eurprod", "a.edi", interchange_numerote(1, "", "EURPROD"));
    for (const char* option : {"--arrivee", "--accuses"}) {
        auto arguments = options({option, (repertoire / "ailleurs").string()});
        arguments.insert(arguments.begin(), "--une-fois");
        const auto refuse = executer(PROGRAMME_RECEVOIR, arguments);
        EXPECT_EQ(refuse.statut, 1) << option;
        EXPECT_NE(refuse.erreurs.find(latin1("Valeur invalide pour « --entrees »")), std::string::npos)
            << refuse.erreurs;
    }
    const auto sans_partenaires =
        executer(PROGRAMME_RECEVOIR, {"--une-fois", "--partenaires", (repertoire / "absent").string(), "--entrees",
                                      entrees.string(), depot.string()});
    EXPECT_EQ(sans_partenaires.statut, 1);
    // A claim of a run without lanes, then one of a lane.
    for (const auto& [reclamation, avec_voies] :
         {std::pair{"0123_x.edi", true}, std::pair{"0123@eurprod_x.edi", false}}) {
        fs::remove_all(depot);
        fs::create_directories(depot / "en_cours");
        fs::create_directories(depot / "arrivee");
        ecrire_fichier(depot / "en_cours" / reclamation, "x");
        const auto refuse =
            avec_voies ? une_fois()
                       : executer(PROGRAMME_RECEVOIR, {"--une-fois", "--partenaires", partenaires, depot.string()});
        EXPECT_EQ(refuse.statut, 1) << reclamation;
        EXPECT_NE(refuse.erreurs.find(latin1("Erreur : en_cours/ garde un fichier pris")), std::string::npos)
            << refuse.erreurs;
        EXPECT_TRUE(fs::exists(depot / "en_cours" / reclamation));
    }
    EXPECT_TRUE(fs::exists(entrees / "eurprod" / "arrivee" / "a.edi"));
}

// A copy that finds no room gives its file back to the lane it came from,
// never to another lane nor to the deposit's arrivee/; the others of the
// pass go on, and the next run takes it.
TEST_F(Voies, CopieSansPlaceRendueASaVoie)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string gros = interchange_numerote(1, "", "EURPROD");
    deposer_dans("eurprod", "a.edi", gros);
    deposer_dans("nordfret", "b.edi", interchange_numerote(2, "", "NORDFRET"));
    // The first write is the day of the expiry check, noted beside the
    // journal; the second, the copy's: that of the first lane, eurprod.
    OptionsProcessus plein;
    plein.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=write:2:ENOSPC"};
    const auto sans_place = une_fois(plein);
    EXPECT_EQ(sans_place.statut, 1) << sans_place.erreurs;
    EXPECT_NE(sans_place.erreurs.find((entrees / "eurprod" / "arrivee" / "a.edi").string() + latin1(" : rendu")),
              std::string::npos)
        << sans_place.erreurs;
    EXPECT_EQ(fichiers_de(entrees / "eurprod" / "arrivee"), std::vector<std::string>{"a.edi"});
    EXPECT_TRUE(lire_fichier(entrees / "eurprod" / "arrivee" / "a.edi") == gros);
    EXPECT_TRUE(fichiers_de(entrees / "nordfret" / "arrivee").empty());
    EXPECT_FALSE(fs::exists(depot / "arrivee" / "a.edi"));
    EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{"b.edi"});
    const auto ensuite = une_fois();
    EXPECT_EQ(ensuite.statut, 0) << ensuite.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{"a.edi", "b.edi"}));
    EXPECT_EQ(accuses_de("eurprod"), std::vector<std::string>{"a.edi.accuse.edi"});
#endif
}

// Killed before or after each rename, then started again: each lane's
// answer is delivered once, into its own accuses/.
TEST_F(Voies, PanneAChaqueRenommageLAccuseVaDansSaVoie)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    for (const char* moment : {"avant", "apres"}) {
        for (int rang = 1;; ++rang) {
            SCOPED_TRACE(std::string("renameat2:") + std::to_string(rang) + ":" + moment);
            fs::remove_all(depot);
            fs::remove_all(entrees);
            fs::create_directories(depot);
            for (const char* compte : {"eurprod", "nordfret"}) ouvrir_voie(compte);
            deposer_dans("eurprod", "a.edi", interchange_numerote(1, "", "EURPROD"));
            deposer_dans("nordfret", "b.edi", interchange_numerote(2, "", "NORDFRET"));
            OptionsProcessus processus;
            processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE,
                                               "PANNE=renameat2:" + std::to_string(rang) + ":" + moment};
            const auto panne = une_fois(processus);
            const auto reprise = une_fois();
            EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
            EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
            EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{"a.edi", "b.edi"}));
            EXPECT_EQ(accuses_de("eurprod"), std::vector<std::string>{"a.edi.accuse.edi"});
            EXPECT_EQ(accuses_de("nordfret"), std::vector<std::string>{"b.edi.accuse.edi"});
            if (panne.statut != MORT || HasFailure()) break;
            ASSERT_LT(rang, 20);
        }
    }
#endif
}

} // namespace
