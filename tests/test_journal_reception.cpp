// The receiver's memory, driven directly: the index of accepted keys
// against a plain set, through its growth and a reopening; the journal read
// back after a crash (a torn last line, a damaged one in the middle) with
// the decisions it gives for the claims left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <functional>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include "tests/aides/fixtures.hpp"
#include "recevoir_interchanges/journal.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class MemoireDuDepot : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    Descripteur depot{::open(repertoire.chemin().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};

    struct stat etat_journal()
    {
        const std::string chemin = (repertoire / "journal.jsonl").string();
        if (::access(chemin.c_str(), F_OK) != 0) ecrire_fichier(chemin, "");
        struct stat etat {};
        EXPECT_EQ(::stat(chemin.c_str(), &etat), 0);
        return etat;
    }
};

std::string cle(std::uint64_t n)
{
    return "cle-" + std::to_string(n);
}

// Thousands of keys, enough for the table to double many times, and a
// reopening: the index answers exactly as a map of the keys inserted to
// where each was first inserted would, for keys in and keys out alike.
TEST_F(MemoireDuDepot, IndexCommeUneTableDesPremieresOrigines)
{
    const struct stat journal = etat_journal();
    std::map<std::string, std::uint64_t> modele; // key, position of its first insertion
    std::mt19937_64 alea(29);
    {
        IndexDesAcceptes index;
        ASSERT_TRUE(index.ouvrir(depot.get(), "journal.index", journal));
        for (std::uint64_t i = 0; i < 3000; ++i) {
            const std::string k = cle(alea() % 5000);
            // Inserting again keeps where it came from first.
            ASSERT_TRUE(index.inserer(k, {"r" + std::to_string(i), 7, i}));
            modele.try_emplace(k, i);
        }
        ASSERT_TRUE(index.consolider(0));
    }
    IndexDesAcceptes relu;
    ASSERT_TRUE(relu.ouvrir(depot.get(), "journal.index", journal));
    for (std::uint64_t n = 0; n < 5000; ++n) {
        const auto dedans = relu.contient(cle(n));
        ASSERT_TRUE(dedans);
        const auto attendu = modele.find(cle(n));
        EXPECT_EQ(*dedans, attendu != modele.end()) << n;
        const auto origine = relu.origine(cle(n));
        ASSERT_EQ(origine.has_value(), attendu != modele.end()) << n;
        if (!origine) continue;
        EXPECT_EQ(origine->identifiant, "r" + std::to_string(attendu->second));
        EXPECT_EQ(origine->position, attendu->second);
        EXPECT_EQ(origine->inode, 7u);
    }
}

Enregistrement enregistrement(Issue issue, const std::string& identifiant, const std::string& nom)
{
    Enregistrement e;
    e.decision.issue = issue;
    e.identifiant = identifiant;
    e.nom = nom;
    e.decision.destination = "/depot/" + std::string(decrire(issue).dossier) + "/" + nom;
    e.decision.taille = 12;
    e.decision.sha256 = std::string(64, 'a');
    if (issue == Issue::accepte) e.decision.cles = {"k-" + identifiant, "s-" + identifiant};
    return e;
}

// A journal as a crash leaves it: a damaged line in the middle (an older
// append's fragment glued to a whole record), a last line without its line
// feed. Read again, the whole records count, the damaged line is counted,
// the glued record is found, the torn one is cut off; the decisions of the
// claims left are given with the bytes they were taken on.
TEST_F(MemoireDuDepot, JournalReluApresUnePanne)
{
    {
        Journal journal;
        ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {}));
        journal.preparer(enregistrement(Issue::accepte, "r1", "a.edi"));
        journal.preparer(enregistrement(Issue::refuse, "r2", "b\n\"c\x1B.edi"));
        ASSERT_TRUE(journal.valider());
    }
    const std::string chemin = (repertoire / "journal.jsonl").string();
    std::string texte = lire_fichier(chemin);
    const std::string premiere = texte.substr(0, texte.find('\n') + 1);
    const std::string seconde = texte.substr(premiere.size());
    std::string recolle = premiere;
    recolle.replace(recolle.find("\"reprise\":\"r1\""), 14, "\"reprise\":\"r3\"");
    const std::string dechire = "{\"issue\":\"accepte\",\"cles\":[\"x\\u00";
    ecrire_fichier(chemin, premiere + dechire + recolle + seconde + seconde.substr(0, 40));
    fs::remove(repertoire / "journal.index");

    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {"r2", "r3", "r9"}));
    EXPECT_EQ(journal.lignes_abimees(), 1u);
    EXPECT_EQ(lire_fichier(chemin), premiere + dechire + recolle + seconde);
    const auto r2 = journal.decision("r2");
    ASSERT_TRUE(r2.has_value());
    EXPECT_EQ(r2->issue, Issue::refuse);
    EXPECT_EQ(r2->destination, "/depot/refuses/b\n\"c\x1B.edi");
    EXPECT_EQ(r2->taille, 12u);
    EXPECT_EQ(r2->sha256, std::string(64, 'a'));
    const auto r3 = journal.decision("r3");
    ASSERT_TRUE(r3.has_value());
    EXPECT_EQ(r3->issue, Issue::accepte);
    EXPECT_EQ(r3->cles, (std::vector<std::string>{"k-r1", "s-r1"}));
    EXPECT_FALSE(journal.decision("r9").has_value());
    const auto accepte = journal.deja_accepte("k-r1"), jamais = journal.deja_accepte("k-r2");
    ASSERT_TRUE(accepte && jamais);
    EXPECT_TRUE(*accepte);
    EXPECT_FALSE(*jamais);
}

// What cannot be opened is named: the journal or its index, and whether
// it was read or written. A journal that is a symbolic link is not
// followed: its target, which its repair would cut, is left as it is.
TEST_F(MemoireDuDepot, OuvertureRefuseeNommeCeQuiFaillit)
{
    const std::string cible = repertoire.ecrire("ailleurs", "sans fin de ligne");
    const struct {
        const char* cas;
        std::function<void()> preparer;
        std::string message;
    } cas[] = {
        {"journal lien symbolique", [&] { fs::create_symlink(cible, repertoire.chemin() / "journal.jsonl"); },
         "Erreur de lecture du journal du dépôt " + (repertoire.chemin() / "journal.jsonl").string()},
        {"index répertoire", [&] { fs::create_directory(repertoire.chemin() / "journal.index"); },
         "Erreur d'écriture de l'index du journal du dépôt : " + (repertoire.chemin() / "journal.index").string()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(repertoire.chemin() / "journal.jsonl");
        fs::remove_all(repertoire.chemin() / "journal.index");
        c.preparer();
        Journal journal;
        auto ouvert = journal.ouvrir(depot.get(), repertoire.chemin().string(), {});
        ASSERT_FALSE(ouvert);
        testing::internal::CaptureStderr();
        ouvert.echec().ecrire();
        EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, latin1(c.message).size()), latin1(c.message));
        EXPECT_EQ(lire_fichier(cible), "sans fin de ligne");
    }
}

// Lines in the form the previous writer gave them, for what the fixture
// of the next test lacks: names that are no UTF-8 escaped as ISO-8859-1
// with their bytes in "_octets" fields, an acknowledgement among them, a
// change of destination for the file and one for its acknowledgement, an
// event line. Read back, every claim's decision is the one recorded, with
// the bytes of its names.
TEST_F(MemoireDuDepot, JournalDeLaVersionPrecedenteReluDeMeme)
{
    const std::string a(64, 'a'), b(64, 'b');
    const std::string fixture =
        "{\"evenement\":\"partenaires_relus\",\"heure\":\"2026-12-01T10:00:00Z\",\"message\":\"lu\"}\n"
        "{\"issue\":\"accepte\",\"cles\":[\"k1\",\"s1\"],\"reprise\":\"r1\",\"destination\":\"/d/acceptes/"
        "\\u00E9t\\u00E9.edi\","
        "\"heure\":\"2026-12-01T10:00:01Z\",\"nom\":\"\\u00E9t\\u00E9.edi\",\"taille\":42,\"sha256\":\"" +
        a +
        "\","
        "\"accuse\":{\"destination\":\"/d/accuses/\\u00E9t\\u00E9.edi.autack\",\"sha256\":\"" +
        b +
        "\",\"erreur\":null,"
        "\"destination_octets\":\"L2QvYWNjdXNlcy/pdOkuZWRpLmF1dGFjaw==\"},"
        "\"nom_octets\":\"6XTpLmVkaQ==\",\"destination_octets\":\"L2QvYWNjZXB0ZXMv6XTpLmVkaQ==\",\"verdict\":\"ok\","
        "\"message\":null,\"date_signature\":\"202612011000\",\"empreinte_cle\":null,\"emetteur\":\"E\","
        "\"destinataire\":\"D\",\"reference\":\"1\",\"copie_en_cours\":true,"
        "\"non_couvert\":{\"groupes\":0,\"messages\":0,\"segments\":0}}\n"
        "{\"issue\":\"refuse\",\"cles\":[],\"reprise\":\"r2\",\"destination\":\"/d/refuses/b\\n\\\"c\\u001B.edi\","
        "\"heure\":\"2026-12-01T10:00:02Z\",\"nom\":\"b\\n\\\"c\\u001B.edi\",\"taille\":7,\"sha256\":null,"
        "\"accuse\":null,\"sans_accuse\":\"non demand\\u00E9s\",\"verdict\":\"ko\",\"message\":\"x\","
        "\"date_signature\":null,\"empreinte_cle\":null,\"emetteur\":null,\"destinataire\":null,\"reference\":null,"
        "\"non_couvert\":{\"groupes\":0,\"messages\":0,\"segments\":0}}\n"
        "{\"evenement\":\"destination_changee\",\"reprise\":\"r1\",\"destination\":\"/d/acceptes/"
        "1.\\u00E9t\\u00E9.edi\","
        "\"heure\":\"2026-12-01T10:00:03Z\",\"destination_octets\":\"L2QvYWNjZXB0ZXMvMS7pdOkuZWRp\"}\n"
        "{\"evenement\":\"destination_changee\",\"reprise\":\"r1\",\"destination\":\"/d/accuses/1.autack\","
        "\"piece\":\"accuse\",\"heure\":\"2026-12-01T10:00:04Z\"}\n";
    const std::string chemin = (repertoire / "journal.jsonl").string();
    ecrire_fichier(chemin, fixture);
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {"r1", "r2"}));
    EXPECT_EQ(journal.lignes_abimees(), 0u);
    EXPECT_EQ(lire_fichier(chemin), fixture);
    const auto r1 = journal.lecture("r1");
    EXPECT_EQ(r1.etat, LectureDUneDecision::Etat::sain) << r1.champ_abime;
    ASSERT_TRUE(r1.decision.has_value());
    EXPECT_EQ(r1.decision->issue, Issue::accepte);
    EXPECT_EQ(r1.decision->cles, (std::vector<std::string>{"k1", "s1"}));
    EXPECT_EQ(r1.decision->destination, "/d/acceptes/1.\xE9t\xE9.edi");
    EXPECT_EQ(r1.decision->taille, 42u);
    EXPECT_EQ(r1.decision->sha256, a);
    EXPECT_EQ(r1.decision->accuse_destination, "/d/accuses/1.autack");
    EXPECT_EQ(r1.decision->accuse_sha256, b);
    EXPECT_EQ(r1.fichier, "journal.jsonl");
    const auto r2 = journal.decision("r2");
    ASSERT_TRUE(r2.has_value());
    EXPECT_EQ(r2->issue, Issue::refuse);
    EXPECT_EQ(r2->destination, "/d/refuses/b\n\"c\x1B.edi");
    EXPECT_TRUE(r2->sha256.empty());
    EXPECT_TRUE(r2->accuse_sha256.empty());
    EXPECT_TRUE(journal.lecture("r2").dit_l_accuse);
    // The first acceptance, for a duplicate, read back from its record.
    const auto premier = journal.premier_accepte("k1");
    ASSERT_TRUE(premier.has_value());
    EXPECT_EQ(premier->identifiant, "r1");
    EXPECT_EQ(premier->nom, "\xE9t\xE9.edi");
    EXPECT_EQ(premier->destination, "/d/acceptes/\xE9t\xE9.edi");
}

// The same from a journal that the previous writer wrote itself, kept as
// it was (donnees/journal_version_precedente.jsonl): an accepted file
// under a name in ISO-8859-1, given another name at its delivery, and a
// hostile name in erreurs/.
TEST_F(MemoireDuDepot, JournalEcritParLaVersionPrecedenteReluDeMeme)
{
    const std::string fixture = lire_fichier(donnees("journal_version_precedente.jsonl"));
    const std::string chemin = (repertoire / "journal.jsonl").string();
    ecrire_fichier(chemin, fixture);
    const std::string accepte = "18f7a9d71eae789600006a1a0001", erreur = "18f7a9d7c2c78ae200006e8a0001";
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {accepte, erreur}));
    EXPECT_EQ(journal.lignes_abimees(), 0u);
    EXPECT_EQ(lire_fichier(chemin), fixture);
    const auto a = journal.lecture(accepte);
    EXPECT_EQ(a.etat, LectureDUneDecision::Etat::sain) << a.champ_abime;
    ASSERT_TRUE(a.decision.has_value());
    EXPECT_EQ(a.decision->issue, Issue::accepte);
    EXPECT_EQ(a.decision->cles.size(), 3u);
    EXPECT_EQ(a.decision->destination, "/srv/edi/depot/acceptes/r\xE9"
                                       "ception.1.edi");
    EXPECT_EQ(a.decision->taille, 2314u);
    EXPECT_EQ(a.decision->sha256, "91639CD0892157CA2BAB8AA5316C892502C07BEDFCA36B676A228BB2B044E1C2");
    EXPECT_TRUE(a.dit_l_accuse);
    const auto e = journal.decision(erreur);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->issue, Issue::erreur);
    EXPECT_EQ(e->destination, "/srv/edi/depot/erreurs/b\n\"c\x1B.edi");
    EXPECT_EQ(e->taille, 18u);
    const auto premier = journal.premier_accepte(a.decision->cles.front());
    ASSERT_TRUE(premier.has_value());
    EXPECT_EQ(premier->identifiant, accepte);
    EXPECT_EQ(premier->nom, "r\xE9"
                            "ception.edi");
    EXPECT_EQ(premier->destination, "/srv/edi/depot/acceptes/r\xE9"
                                    "ception.edi");
}

// A record written now reads back with every field: names of any bytes,
// the acknowledgement, the group's discipline.
TEST_F(MemoireDuDepot, EnregistrementEcritPuisRelu)
{
    Enregistrement e = enregistrement(Issue::accepte, "r1", "\xE9t\xE9\x01.edi");
    e.decision.accuse_destination = "/depot/accuses/\xE9.autack";
    e.decision.accuse_sha256 = std::string(64, 'b');
    {
        Journal journal;
        ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {}));
        journal.preparer(e);
        ASSERT_TRUE(journal.valider());
    }
    const std::string texte = lire_fichier(repertoire / "journal.jsonl");
    EXPECT_TRUE(texte.starts_with("{\"issue\":\"accepte\",\"cles\":[\"k-r1\",\"s-r1\"],\"reprise\":\"r1\"")) << texte;
    EXPECT_NE(texte.find("\"nom\":\"\xC3\xA9t\xC3\xA9\\u0001.edi\""), std::string::npos) << texte;
    EXPECT_NE(texte.find("\"nom_octets\":\"6XTpAS5lZGk=\""), std::string::npos) << texte;
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {"r1"}));
    const auto lu = journal.lecture("r1");
    EXPECT_EQ(lu.etat, LectureDUneDecision::Etat::sain) << lu.champ_abime;
    ASSERT_TRUE(lu.decision.has_value());
    EXPECT_EQ(lu.decision->destination, e.decision.destination);
    EXPECT_EQ(lu.decision->accuse_destination, e.decision.accuse_destination);
    EXPECT_EQ(lu.decision->accuse_sha256, e.decision.accuse_sha256);
}

// A record whose fields a restart would act on cannot be read as they
// should: found, said damaged, and which field.
TEST_F(MemoireDuDepot, ChampsAbimesDitsAvecLeurNom)
{
    const std::string h(64, 'a');
    const auto ligne = [&](const std::string& id, const std::string& destination, const std::string& suite) {
        return "{\"issue\":\"accepte\",\"cles\":[\"k-" + id + "\"],\"reprise\":\"" + id + "\",\"destination\":\"" +
               destination + "\",\"heure\":\"t\",\"nom\":\"n.edi\"," + suite + "}\n";
    };
    const std::string bon = "\"taille\":3,\"sha256\":\"" + h + "\"";
    const std::string accuse = ",\"accuse\":{\"destination\":\"/d/accuses/n.autack\",\"sha256\":\"" + h + "\"}";
    const struct {
        const char* id;
        std::string ligne;
        const char* champ; // nullptr: sound
        bool decision;     // still handed out by decision()
    } cas[] = {
        {"sain", ligne("sain", "/d/acceptes/n.edi", bon + accuse), nullptr, true},
        {"accuse", ligne("accuse", "/d/acceptes/n.edi", bon + ",\"accuxe\":{\"destination\":\"/d/accuses/n\"}"),
         nullptr, true},
        {"accuse_objet", ligne("accuse_objet", "/d/acceptes/n.edi", bon + ",\"accuse\":{\"sha256\":3}"), "accuse",
         true},
        {"point", ligne("point", "/d/acceptes/..", bon + accuse), "destination", true},
        {"barre", ligne("barre", "/d/acceptes/", bon + accuse), "destination", true},
        {"taille", ligne("taille", "/d/acceptes/n.edi", "\"taille\":\"3\",\"sha256\":null" + accuse), "taille", false},
        {"sha256", ligne("sha256", "/d/acceptes/n.edi", "\"taille\":3,\"sha256\":\"zz\"" + accuse), "sha256", false},
        {"nul",
         ligne("nul", "/d/acceptes/n.edi", bon + accuse) +
             "{\"evenement\":\"destination_changee\",\"reprise\":\"nul\",\"destination\":\"/d/acceptes/a\\u0000b\"}\n",
         "destination", true},
    };
    std::string texte;
    std::set<std::string> identifiants{"absent"};
    for (const auto& c : cas) {
        texte += c.ligne;
        identifiants.insert(c.id);
    }
    ecrire_fichier(repertoire / "journal.jsonl", texte);
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), identifiants));
    EXPECT_EQ(journal.lecture("absent").etat, LectureDUneDecision::Etat::absent);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.id);
        const auto lu = journal.lecture(c.id);
        EXPECT_EQ(lu.etat, c.champ ? LectureDUneDecision::Etat::abime : LectureDUneDecision::Etat::sain);
        EXPECT_EQ(lu.champ_abime, c.champ ? c.champ : "");
        EXPECT_EQ(journal.decision(c.id).has_value(), c.decision);
    }
    // A record that says nothing of its acknowledgement is told apart from
    // one that says none was sent.
    EXPECT_FALSE(journal.lecture("accuse").dit_l_accuse);
    EXPECT_TRUE(journal.lecture("sain").dit_l_accuse);
}

void ecrire_gzip(const fs::path& chemin, const std::string& texte)
{
    gzFile flux = ::gzopen(chemin.c_str(), "wb");
    ASSERT_NE(flux, nullptr);
    EXPECT_EQ(::gzwrite(flux, texte.data(), static_cast<unsigned>(texte.size())), static_cast<int>(texte.size()));
    EXPECT_EQ(::gzclose(flux), Z_OK);
}

// A receiver stopped across rotations: a claim's record only in
// journal.jsonl.2.gz, its change of destination in journal.jsonl.1, a
// later record of the same claim in an older file that must not win.
TEST_F(MemoireDuDepot, DecisionRetrouveeDansLesJournauxTournes)
{
    Enregistrement e = enregistrement(Issue::accepte, "r5", "a.edi");
    std::string ancien, tourne;
    for (const auto& [dossier, nom] : {std::pair{"deux", &tourne}, std::pair{"trois", &ancien}}) {
        fs::create_directory(repertoire / dossier);
        const Descripteur d(::open((repertoire / dossier).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Journal j;
        ASSERT_TRUE(j.ouvrir(d.get(), (repertoire / dossier).string(), {}));
        if (nom == &ancien) e.decision.taille = 99;
        j.preparer(e);
        ASSERT_TRUE(j.valider());
        *nom = lire_fichier(repertoire / dossier / "journal.jsonl");
    }
    ecrire_gzip(repertoire / "journal.jsonl.3.gz", ancien);
    ecrire_gzip(repertoire / "journal.jsonl.2.gz", tourne);
    ecrire_fichier(
        repertoire / "journal.jsonl.1",
        "{\"evenement\":\"destination_changee\",\"reprise\":\"r5\",\"destination\":\"/depot/acceptes/1.a.edi\"}\n");
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {"r5"}));
    const auto lu = journal.lecture("r5");
    EXPECT_EQ(lu.etat, LectureDUneDecision::Etat::sain);
    EXPECT_EQ(lu.fichier, "journal.jsonl.2.gz");
    ASSERT_TRUE(lu.decision.has_value());
    EXPECT_EQ(lu.decision->taille, 12u);
    EXPECT_EQ(lu.decision->destination, "/depot/acceptes/1.a.edi");
}

long rss_maximale_kio()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line far longer than the limit, whole or torn at the end: passed over
// without being held (the peak memory grows by far less than its size),
// counted as damaged; the records around it are read.
TEST_F(MemoireDuDepot, LigneTropLonguePasseeSansLaTenir)
{
    const std::string chemin = (repertoire / "journal.jsonl").string();
    {
        Journal journal;
        ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {}));
        journal.preparer(enregistrement(Issue::refuse, "r1", "a.edi"));
        ASSERT_TRUE(journal.valider());
    }
    const std::string premier = lire_fichier(chemin);
    std::string second = premier;
    second.replace(second.find("\"r1\""), 4, "\"r2\"");
    constexpr std::size_t MIO = 1024 * 1024, TAILLE = 48 * MIO;
    const std::string bloc(MIO, 'x');
    const Descripteur fd(::open(chemin.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    const auto ajouter = [&](std::string_view texte) {
        ASSERT_EQ(::write(fd.get(), texte.data(), texte.size()), static_cast<ssize_t>(texte.size()));
    };
    for (std::size_t i = 0; i < TAILLE / MIO; ++i) ajouter(bloc);
    ajouter("\n" + second);
    for (std::size_t i = 0; i < 2; ++i) ajouter(bloc); // torn: no line feed
    const long avant = rss_maximale_kio();
    Journal journal;
    ASSERT_TRUE(journal.ouvrir(depot.get(), repertoire.chemin().string(), {"r1", "r2"}));
    EXPECT_LT(rss_maximale_kio() - avant, 16 * 1024);
    EXPECT_EQ(journal.lignes_abimees(), 1u);
    EXPECT_TRUE(journal.decision("r1").has_value());
    EXPECT_TRUE(journal.decision("r2").has_value());
    EXPECT_EQ(fs::file_size(chemin), premier.size() + TAILLE + 1 + second.size());
}

} // namespace
