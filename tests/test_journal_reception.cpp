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
#include <sys/stat.h>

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

} // namespace
