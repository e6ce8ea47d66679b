// recevoir_interchanges run as a process on what one file can do to a
// deposit: whatever its name, its size, or the room it needs, it is placed
// under a name a script finds from the journal, or waits, or goes to
// erreurs/; never does it stop the files of others.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <openssl/evp.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

#include "tests/aides/fixtures.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The status the preloaded failure dies with.
[[maybe_unused]] constexpr int MORT = 99;

// The fields of a journal line as jq reads them, by their path
// ("accuse.destination"): strings decoded, each \uXXXX the UTF-8 of its
// character; other values as they are written. Nothing when the line is no
// JSON object.
class LectureJson {
public:
    static std::optional<std::map<std::string, std::string>> lire(std::string_view texte)
    {
        LectureJson lecture(texte);
        if (!lecture.valeur("") || lecture.p_ != texte.size()) return std::nullopt;
        return std::move(lecture.champs_);
    }

private:
    explicit LectureJson(std::string_view texte) : t_(texte) {}

    bool voir(char c) { return p_ < t_.size() && t_[p_] == c; }

    bool valeur(const std::string& chemin)
    {
        if (voir('{')) {
            ++p_;
            if (voir('}')) return ++p_, true;
            do {
                std::string cle;
                if (!voir('"') || !chaine(cle) || !voir(':')) return false;
                ++p_;
                if (!valeur(chemin.empty() ? cle : chemin + "." + cle)) return false;
            } while (voir(',') && ++p_);
            return voir('}') && ++p_;
        }
        if (voir('[')) {
            ++p_;
            if (voir(']')) return ++p_, true;
            for (int i = 0;; ++i) {
                if (!valeur(chemin + "[" + std::to_string(i) + "]")) return false;
                if (!voir(',')) break;
                ++p_;
            }
            return voir(']') && ++p_;
        }
        if (voir('"')) return chaine(champs_[chemin]);
        const std::size_t debut = p_;
        while (p_ < t_.size() && std::string_view(",}]").find(t_[p_]) == std::string_view::npos) ++p_;
        champs_[chemin] = std::string(t_.substr(debut, p_ - debut));
        return p_ > debut;
    }

    bool chaine(std::string& texte)
    {
        ++p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            const char c = t_[p_++];
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                texte += c;
                continue;
            }
            if (p_ >= t_.size()) return false;
            const char e = t_[p_++];
            const std::string_view simples = "\"\\/bfnrt", valeurs = "\"\\/\b\f\n\r\t";
            if (const auto i = simples.find(e); i != std::string_view::npos) {
                texte += valeurs[i];
            } else if (e == 'u' && p_ + 4 <= t_.size()) {
                const unsigned long point = std::stoul(std::string(t_.substr(p_, 4)), nullptr, 16);
                p_ += 4;
                if (point < 0x80) {
                    texte += static_cast<char>(point);
                } else if (point < 0x800) {
                    texte += static_cast<char>(0xC0 | (point >> 6));
                    texte += static_cast<char>(0x80 | (point & 0x3F));
                } else {
                    texte += static_cast<char>(0xE0 | (point >> 12));
                    texte += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                    texte += static_cast<char>(0x80 | (point & 0x3F));
                }
            } else {
                return false;
            }
        }
        return voir('"') && ++p_;
    }

    std::string_view t_;
    std::size_t p_ = 0;
    std::map<std::string, std::string> champs_;
};

std::string depuis_base64(const std::string& base64)
{
    std::string octets(base64.size() / 4 * 3 + 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(octets.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    EXPECT_GE(n, 0) << base64;
    const auto remplissage =
        static_cast<std::size_t>(std::count(base64.end() - std::min<std::size_t>(2, base64.size()), base64.end(), '='));
    octets.resize(static_cast<std::size_t>(std::max(n, 0)) - remplissage);
    return octets;
}

// A name or a path of a record, as a script gets it: from the field's
// bytes in Base64 when the journal gives them, else from the JSON string.
std::string champ_en_octets(const std::map<std::string, std::string>& champs, const std::string& chemin)
{
    if (const auto octets = champs.find(chemin + "_octets"); octets != champs.end())
        return depuis_base64(octets->second);
    const auto texte = champs.find(chemin);
    return texte == champs.end() ? std::string() : texte->second;
}

bool utf8_valide(std::string_view texte)
{
    for (std::size_t i = 0; i < texte.size();) {
        const auto c = static_cast<unsigned char>(texte[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > texte.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(texte[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

std::string sha256_hexa(std::string_view octets)
{
    const auto empreinte = sha256(octets);
    return hexa(empreinte.data(), empreinte.size());
}

class NomsEtPlace : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;
    fs::path depot = repertoire / "depot";

    NomsEtPlace() { fs::create_directories(depot / "arrivee"); }

    void deposer(const std::string& nom, const std::string& contenu)
    {
        ecrire_fichier(depot / "arrivee" / nom, contenu);
    }

    ResultatProcessus une_fois(std::vector<std::string> options = {}, const OptionsProcessus& processus = {})
    {
        options.insert(options.begin(), {"--une-fois", "--stabilite", "0"});
        options.push_back(depot.string());
        return executer(PROGRAMME_RECEVOIR, options, processus);
    }

#ifdef PANNE_PROGRAMMEE
    ResultatProcessus une_fois_en_panne(const std::string& panne)
    {
        OptionsProcessus processus;
        processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=" + panne};
        return une_fois({}, processus);
    }
#endif

    // The journal's records (not its events), read as jq reads them.
    std::vector<std::map<std::string, std::string>> enregistrements()
    {
        std::vector<std::map<std::string, std::string>> lus;
        const fs::path chemin = depot / "journal.jsonl";
        const std::string texte = fs::exists(chemin) ? lire_fichier(chemin) : "";
        for (std::size_t debut = 0, fin; (fin = texte.find('\n', debut)) != std::string::npos; debut = fin + 1) {
            auto champs = LectureJson::lire(std::string_view(texte).substr(debut, fin - debut));
            EXPECT_TRUE(champs) << texte.substr(debut, fin - debut);
            if (champs && champs->contains("issue")) lus.push_back(std::move(*champs));
        }
        return lus;
    }
};

// Each name a partner may give, placed three times: under its own name,
// then taken once, then twice. Each file is placed once, under a visible
// name within NAME_MAX that a shortening never cut inside a character, and
// numbered as an ordinary name is; its acknowledgement likewise; and its
// record leads a script to both.
TEST_F(NomsEtPlace, NomsLibresVisiblesEtRetrouvesParLeJournal)
{
    const std::string x253(253, 'x'), x252(252, 'x'), x251(251, 'x');
    std::string euros;
    for (int i = 0; i < 83; ++i) euros += "\u20AC";
    const std::string euros_coupes = euros.substr(0, euros.size() - 3);
    const struct {
        const char* quoi;
        std::string nom;
        std::array<std::string, 3> places; // free, taken, taken twice
    } cas[] = {
        {"ordinaire", "IFTSTA_0001.edi", {"IFTSTA_0001.edi", "IFTSTA_0001.1.edi", "IFTSTA_0001.2.edi"}},
        {"255 octets, longue extension", "a." + x253, {"a." + x253, "a.1." + x251, "a.2." + x251}},
        {"254 octets, longue extension", "b." + x252, {"b." + x252, "b.1." + x251, "b.2." + x251}},
        {"255 octets",
         std::string(251, 'n') + ".edi",
         {std::string(251, 'n') + ".edi", std::string(249, 'n') + ".1.edi", std::string(249, 'n') + ".2.edi"}},
        {"255 octets sans extension",
         std::string(255, 'z'),
         {std::string(255, 'z'), std::string(253, 'z') + ".1", std::string(253, 'z') + ".2"}},
        {"UTF-8 coupé dans un caractère",
         "ab" + euros + ".edi",
         {"ab" + euros + ".edi", "ab" + euros_coupes + ".1.edi", "ab" + euros_coupes + ".2.edi"}},
        {"pas UTF-8, 255 octets",
         std::string(251, '\xE9') + ".edi",
         {std::string(251, '\xE9') + ".edi", std::string(249, '\xE9') + ".1.edi", std::string(249, '\xE9') + ".2.edi"}},
        {"pas UTF-8",
         "r\xE9"
         "ception.edi",
         {"r\xE9"
          "ception.edi",
          "r\xE9"
          "ception.1.edi",
          "r\xE9"
          "ception.2.edi"}},
    };
    const std::string accuses[] = {".accuse.edi", ".accuse.1.edi", ".accuse.2.edi"};
    const fs::path acceptes = depot / "acceptes";
    std::size_t lus = 0;
    for (int passe = 0; passe < 3; ++passe) {
        std::map<std::string, std::string> contenus;
        for (std::size_t i = 0; i < std::size(cas); ++i) {
            contenus[cas[i].nom] = interchange_numerote(static_cast<int>(100 * passe + i));
            deposer(cas[i].nom, contenus[cas[i].nom]);
        }
        const auto resultat = une_fois({"--accuser-reception", donnees("autre_cle_privee.pem").string()});
        ASSERT_EQ(resultat.statut, 0) << resultat.erreurs;
        const auto records = enregistrements();
        ASSERT_EQ(records.size(), lus + std::size(cas));
        std::map<std::string, std::map<std::string, std::string>> par_nom;
        for (std::size_t i = lus; i < records.size(); ++i) par_nom[champ_en_octets(records[i], "nom")] = records[i];
        lus = records.size();
        for (const auto& c : cas) {
            SCOPED_TRACE(std::string(c.quoi) + ", passage " + std::to_string(passe));
            ASSERT_TRUE(par_nom.contains(c.nom));
            const auto& champs = par_nom[c.nom];
            const bool utf8 = utf8_valide(c.nom);
            // For a UTF-8 name, the JSON string alone is the path.
            EXPECT_EQ(champs.contains("destination_octets"), !utf8);
            const fs::path destination = champ_en_octets(champs, "destination");
            EXPECT_EQ(destination, acceptes / c.places[passe]);
            ASSERT_TRUE(fs::exists(destination));
            EXPECT_TRUE(lire_fichier(destination) == contenus[c.nom]);
            const fs::path accuse = champ_en_octets(champs, "accuse.destination");
            const std::string nom_accuse = accuse.filename().string();
            EXPECT_EQ(accuse.parent_path(), depot / "accuses");
            EXPECT_LE(nom_accuse.size(), 255u);
            EXPECT_FALSE(nom_accuse.starts_with('.'));
            EXPECT_EQ(utf8_valide(nom_accuse), utf8) << nom_accuse;
            EXPECT_TRUE(nom_accuse.ends_with(accuses[passe])) << nom_accuse;
            const std::string tete = nom_accuse.substr(0, nom_accuse.size() - accuses[passe].size());
            EXPECT_TRUE(!tete.empty() && c.nom.starts_with(tete)) << nom_accuse;
            ASSERT_TRUE(fs::exists(accuse));
            EXPECT_EQ(sha256_hexa(lire_fichier(accuse)), champs.at("accuse.sha256"));
        }
    }
    EXPECT_EQ(fichiers_de(depot / "acceptes").size(), 3 * std::size(cas));
    EXPECT_EQ(fichiers_de(depot / "accuses").size(), 3 * std::size(cas));
    EXPECT_TRUE(fichiers_de(depot / "arrivee").empty());
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
}

// A file over --taille-max goes to erreurs/ as it arrived, unread, its size
// in the record's cause; one at the limit is read as any other. The limit
// takes bytes or k, M, G; anything else is refused at once.
TEST_F(NomsEtPlace, TailleMaxEnvoieDansErreursSansLire)
{
    const std::string bon = interchange_numerote(1);
    ASSERT_LT(bon.size(), 2048u);
    const std::string a_la_limite = bon + std::string(2048 - bon.size(), '\n');
    const std::string trop = std::string(2049, 'x');
    deposer("a_la_limite.edi", a_la_limite);
    deposer("bon.edi", interchange_numerote(2));
    deposer("trop.edi", trop);
    const auto resultat = une_fois({"--taille-max", "2k"});
    EXPECT_EQ(resultat.statut, 0) << resultat.erreurs;
    EXPECT_EQ(fichiers_de(depot / "erreurs"), std::vector<std::string>{"trop.edi"});
    EXPECT_TRUE(lire_fichier(depot / "erreurs" / "trop.edi") == trop);
    EXPECT_EQ(fichiers_de(depot / "acceptes").size() + fichiers_de(depot / "refuses").size(), 2u);
    EXPECT_NE(resultat.erreurs.find(latin1("trop.edi : erreur, fichier trop grand, laissé tel quel sans être lu : 2049 "
                                           "octets, au-delà de --taille-max (2048 octets)")),
              std::string::npos)
        << resultat.erreurs;
    bool vu = false;
    for (const auto& champs : enregistrements()) {
        if (champs.at("nom") != "trop.edi") continue;
        vu = true;
        EXPECT_EQ(champs.at("issue"), "erreur");
        EXPECT_EQ(champs.at("taille"), "2049");
        EXPECT_EQ(champs.at("sha256"), "null");
        EXPECT_NE(champs.at("message").find("2049 octets"), std::string::npos);
    }
    EXPECT_TRUE(vu);

    for (const char* valeur : {"0", "1K", "1.5M", "-1", "", "12kk", "1T", "18014398509481984k"}) {
        SCOPED_TRACE(valeur);
        const auto refuse = une_fois({"--taille-max", valeur});
        EXPECT_EQ(refuse.statut, 1);
        EXPECT_NE(refuse.erreurs.find("--taille-max"), std::string::npos) << refuse.erreurs;
    }
    for (const char* valeur : {"1", "64M", "2G", "17179869183G"}) {
        SCOPED_TRACE(valeur);
        const auto pris = une_fois({"--taille-max", valeur});
        EXPECT_EQ(pris.statut, 0) << pris.erreurs;
    }
}

// Signed interchanges from two partners; the first one's copy finds the
// disk full (an ENOSPC injected at its write): given back to arrivee/,
// said, while the other partner's are accepted in the same pass; a later
// pass, with room, accepts it.
TEST_F(NomsEtPlace, CopieSansPlaceRendueLesAutresAcceptes)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string gros = interchange_numerote(1, "", "EURPROD");
    deposer("a_eurprod.edi", gros);
    deposer("b_nordfret.edi", interchange_numerote(2, "", "NORDFRET"));
    deposer("c_nordfret.edi", interchange_numerote(3, "", "NORDFRET"));
    const auto plein = une_fois_en_panne("write:1:ENOSPC");
    EXPECT_EQ(plein.statut, 1) << plein.erreurs;
    EXPECT_NE(plein.erreurs.find(latin1("a_eurprod.edi : rendu à arrivee/, sa copie n'a pas trouvé de place")),
              std::string::npos)
        << plein.erreurs;
    EXPECT_NE(plein.erreurs.find("ENOSPC"), std::string::npos) << plein.erreurs;
    EXPECT_EQ(plein.erreurs.find(latin1("panne du dépôt")), std::string::npos) << plein.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{"b_nordfret.edi", "c_nordfret.edi"}));
    EXPECT_EQ(fichiers_de(depot / "arrivee"), std::vector<std::string>{"a_eurprod.edi"});
    EXPECT_TRUE(lire_fichier(depot / "arrivee" / "a_eurprod.edi") == gros);
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
    EXPECT_EQ(enregistrements().size(), 2u);
    const auto ensuite = une_fois();
    EXPECT_EQ(ensuite.statut, 0) << ensuite.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes").size(), 3u);
    EXPECT_EQ(enregistrements().size(), 3u);
#endif
}

// Killed before or after each call of a claim given back for want of room
// (its copy's write fails with ENOSPC), a short name and one kept beside
// its claim alike: the next run places it once, and leaves nothing behind.
TEST_F(NomsEtPlace, PanneAuRenduRienNEstPerduNiDouble)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string bon = interchange_numerote(1);
    // The long name's own file is written first: the copy's is the second
    // write.
    const struct {
        std::string nom;
        const char* plein;
    } cas[] = {{"x.edi", "write:1:ENOSPC"}, {std::string(240, 'e') + ".edi", "write:2:ENOSPC"}};
    int fenetres = 0;
    for (const auto& c : cas) {
        for (const char* fonction : {"renameat2", "unlinkat"}) {
            for (const char* moment : {"avant", "apres"}) {
                for (int rang = 1;; ++rang) {
                    const std::string panne =
                        std::string(c.plein) + "," + fonction + ":" + std::to_string(rang) + ":" + moment;
                    SCOPED_TRACE(c.nom.substr(0, 8) + " " + panne);
                    fs::remove_all(depot);
                    fs::create_directories(depot / "arrivee");
                    deposer(c.nom, bon);
                    const auto arret = une_fois_en_panne(panne);
                    // Past the last call: given back, the run says so.
                    if (arret.statut != MORT) {
                        EXPECT_EQ(arret.statut, 1) << arret.erreurs;
                        EXPECT_EQ(fichiers_de(depot / "arrivee"), std::vector<std::string>{c.nom});
                    }
                    const auto reprise = une_fois();
                    EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
                    EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{c.nom});
                    EXPECT_TRUE(fichiers_de(depot / "arrivee").empty());
                    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
                    EXPECT_EQ(enregistrements().size(), 1u);
                    if (arret.statut != MORT) break;
                    ++fenetres;
                    ASSERT_LT(rang, 20);
                    if (HasFailure()) return;
                }
            }
        }
    }
    std::cout << fenetres << " points de panne\n" << std::flush;
    EXPECT_GT(fenetres, 10);
#endif
}

// A deposit stopped by an earlier version: a record whose free name grew
// past NAME_MAX into a hidden one (".1." and the long extension), its file
// left in en_cours/. The next start places it under a free, visible name
// within NAME_MAX, says so in the journal, and goes on with the others.
TEST_F(NomsEtPlace, NomTropLongDUneVersionPrecedenteRangeAuDemarrage)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const std::string nom = "a." + std::string(253, 'x');
    deposer(nom, interchange_numerote(1));
    ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT); // recorded, not placed
    const std::string recu = (depot / "acceptes" / nom).string();
    const std::string ancien = (depot / "acceptes" / (".1." + std::string(253, 'x'))).string();
    std::string texte = lire_fichier(depot / "journal.jsonl");
    const std::size_t p = texte.find("\"destination\":\"" + recu + "\"");
    ASSERT_NE(p, std::string::npos) << texte;
    texte.replace(p + 15, recu.size(), ancien);
    ecrire_fichier(depot / "journal.jsonl", texte);
    deposer("y.edi", interchange_numerote(2));
    const auto reprise = une_fois();
    EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
    const std::string place = "1.1." + std::string(251, 'x');
    EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{place, "y.edi"}));
    EXPECT_TRUE(lire_fichier(depot / "acceptes" / place) == interchange_numerote(1));
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
    const std::string journal = lire_fichier(depot / "journal.jsonl");
    EXPECT_NE(journal.find("\"evenement\":\"destination_changee\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"destination\":\"" + (depot / "acceptes" / place).string() + "\""), std::string::npos);
#endif
}

// A record damaged in the journal (by hand or by a fault) whose recorded
// name is no visible name of its folder: ".." or nothing after the last
// "/", or a NUL in a later change of destination. The next start places
// the file under a free, visible name, says so in the journal, and the
// deposit goes on; never as a hidden file, never a stop of the deposit.
TEST_F(NomsEtPlace, DestinationAbimeeDansLeJournalRangeSousUnNomVisible)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    const struct {
        const char* cas;
        std::string remplacee; // the recorded name, in JSON; empty: a change appended
        std::string place;
    } cas[] = {
        {"point point", "..", "a.edi"},
        {"barre finale", "", "a.edi"},
        {"NUL dans un changement", "x\\u0000y.edi", "a.edi"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(depot);
        fs::create_directories(depot / "arrivee");
        deposer("a.edi", interchange_numerote(1));
        ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT); // recorded, not placed
        const std::string recu = (depot / "acceptes" / "a.edi").string();
        std::string texte = lire_fichier(depot / "journal.jsonl");
        if (c.remplacee.find("\\u0000") == std::string::npos) {
            const std::size_t p = texte.find("\"destination\":\"" + recu + "\"");
            ASSERT_NE(p, std::string::npos) << texte;
            texte.replace(p + 15, recu.size(), (depot / "acceptes").string() + "/" + c.remplacee);
        } else {
            const std::size_t p = texte.find("\"reprise\":\"");
            const std::string reprise = texte.substr(p + 11, texte.find('"', p + 11) - p - 11);
            texte += "{\"evenement\":\"destination_changee\",\"reprise\":\"" + reprise + "\",\"destination\":\"" +
                     (depot / "acceptes").string() + "/" + c.remplacee + "\"}\n";
        }
        ecrire_fichier(depot / "journal.jsonl", texte);
        deposer("y.edi", interchange_numerote(2));
        const auto reprise = une_fois();
        EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
        EXPECT_EQ(fichiers_de(depot / "acceptes"), (std::vector<std::string>{c.place, "y.edi"}));
        EXPECT_TRUE(lire_fichier(depot / "acceptes" / c.place) == interchange_numerote(1));
        EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
        const std::string journal = lire_fichier(depot / "journal.jsonl");
        EXPECT_NE(journal.find("\"destination\":\"" + (depot / "acceptes" / c.place).string() + "\""),
                  std::string::npos)
            << journal;
    }
#endif
}

// A receiver stopped after a file's record was synced and before its
// delivery, then across two rotations of its journal (create, compress,
// delaycompress): the record is only in journal.jsonl.2.gz. The next start
// delivers the file as recorded, never decides it again (which would find
// its own keys in the index and file it as a duplicate of itself).
TEST_F(NomsEtPlace, RecordDansUnJournalTourneEtCompresseLivreCommeDecide)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    deposer("a.edi", interchange_numerote(1));
    ASSERT_EQ(une_fois_en_panne("renameat2:2:avant").statut, MORT); // recorded, not placed
    const std::string texte = lire_fichier(depot / "journal.jsonl");
    gzFile flux = ::gzopen((depot / "journal.jsonl.2.gz").c_str(), "wb");
    ASSERT_NE(flux, nullptr);
    ASSERT_EQ(::gzwrite(flux, texte.data(), static_cast<unsigned>(texte.size())), static_cast<int>(texte.size()));
    ASSERT_EQ(::gzclose(flux), Z_OK);
    ecrire_fichier(depot / "journal.jsonl.1",
                   "{\"evenement\":\"partenaires_relus\",\"heure\":\"2027-01-01T00:00:00Z\",\"message\":\"lu\"}\n");
    ecrire_fichier(depot / "journal.jsonl", "");
    const auto reprise = une_fois();
    EXPECT_EQ(reprise.statut, 0) << reprise.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{"a.edi"});
    EXPECT_TRUE(fichiers_de(depot / "doublons").empty());
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
    EXPECT_EQ(lire_fichier(depot / "journal.jsonl").find("\"issue\":"), std::string::npos);
#endif
}

// A tmpfs of its own, in a mount namespace of the test's, gone with it.
class PetitSysteme {
public:
    explicit PetitSysteme(const fs::path& point) : point_(point)
    {
        fs::create_directories(point);
        monte_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=16m") == 0;
    }
    ~PetitSysteme()
    {
        if (monte_) ::umount2(point_.c_str(), MNT_DETACH);
    }
    bool monte() const { return monte_; }
    bool agrandir() const { return ::mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT, "size=64m") == 0; }

private:
    fs::path point_;
    bool monte_ = false;
};

// On a 16 MiB file system, a 10 MiB upload whose copy cannot fit: it waits
// in arrivee/, said once with its size and the free space, while the other
// partner's files are accepted in the same pass and in the watcher's later
// ones; once the file system has room, it is taken.
TEST_F(NomsEtPlace, FichierTropGrandPourLaPlaceAttendDansArrivee)
{
    const PetitSysteme petit(repertoire / "petit");
    if (!petit.monte()) GTEST_SKIP() << "pas de tmpfs à monter ici (il faut être root)";
    depot = repertoire / "petit" / "depot";
    fs::create_directories(depot / "arrivee");
    const std::string gros = interchange_signe(groupe_agrandi(10 << 20));
    deposer("a_eurprod.edi", gros);
    deposer("b_nordfret.edi", interchange_numerote(2, "", "NORDFRET"));
    const auto passage = une_fois();
    EXPECT_EQ(passage.statut, 1) << passage.erreurs;
    const std::string attente = latin1("a_eurprod.edi : attend dans arrivee/ : " + std::to_string(gros.size()) +
                                       " octets, quand le dépôt n'en a que ");
    EXPECT_NE(passage.erreurs.find(attente), std::string::npos) << passage.erreurs;
    EXPECT_EQ(fichiers_de(depot / "acceptes"), std::vector<std::string>{"b_nordfret.edi"});
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());

    // The watcher says it once, however many passes see it.
    Processus veilleur(PROGRAMME_RECEVOIR, {"--stabilite", "0", depot.string()});
    for (int i = 3; i <= 4; ++i) {
        const std::string nom = "c" + std::to_string(i) + "_nordfret.edi";
        deposer(nom, interchange_numerote(i, "", "NORDFRET"));
        for (int essai = 0; essai < 500 && !fs::exists(depot / "acceptes" / nom); ++essai)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(depot / "acceptes" / nom));
    }
    ::kill(veilleur.pid(), SIGTERM);
    const auto fin = veilleur.attendre();
    EXPECT_EQ(fin.statut, 0) << fin.erreurs;
    std::size_t dits = 0;
    for (std::size_t p = 0; (p = fin.erreurs.find(attente, p)) != std::string::npos; ++p) ++dits;
    EXPECT_EQ(dits, 1u) << fin.erreurs;
    EXPECT_EQ(fichiers_de(depot / "arrivee"), std::vector<std::string>{"a_eurprod.edi"});

    ASSERT_TRUE(petit.agrandir());
    const auto avec_place = une_fois();
    EXPECT_EQ(avec_place.statut, 0) << avec_place.erreurs;
    EXPECT_TRUE(fs::exists(depot / "acceptes" / "a_eurprod.edi"));
    EXPECT_TRUE(fichiers_de(depot / "arrivee").empty());
}

// With less free space than the journal's margin, nothing is claimed, not
// even what goes to erreurs/ uncopied (a link, a FIFO): its record would
// find no room, and the deposit would stop for every partner. It waits,
// said once, and the pass does not stop; with room again, it is placed.
TEST_F(NomsEtPlace, SansLaMargeRienNEstPrisPasMemeUnLien)
{
    const PetitSysteme petit(repertoire / "petit");
    if (!petit.monte()) GTEST_SKIP() << "pas de tmpfs à monter ici (il faut être root)";
    depot = repertoire / "petit" / "depot";
    fs::create_directories(depot / "arrivee");
    // What another partner's rejected uploads would have left: 13 of the
    // 16 MiB.
    ecrire_fichier(repertoire / "petit" / "rempli", std::string(13 << 20, 'x'));
    fs::create_symlink("/etc/passwd", depot / "arrivee" / "lien.edi");
    ASSERT_EQ(::mkfifo((depot / "arrivee" / "tube.edi").c_str(), 0600), 0);
    const auto plein = une_fois();
    EXPECT_EQ(plein.statut, 1) << plein.erreurs;
    EXPECT_EQ(plein.erreurs.find(latin1("panne du dépôt")), std::string::npos) << plein.erreurs;
    EXPECT_NE(plein.erreurs.find(latin1("lien.edi : attend dans arrivee/ : ")), std::string::npos) << plein.erreurs;
    EXPECT_EQ(fichiers_de(depot / "arrivee"), (std::vector<std::string>{"lien.edi", "tube.edi"}));
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
    EXPECT_TRUE(enregistrements().empty());

    fs::remove(repertoire / "petit" / "rempli");
    const auto avec_place = une_fois();
    EXPECT_EQ(avec_place.statut, 0) << avec_place.erreurs;
    EXPECT_EQ(fichiers_de(depot / "erreurs"), (std::vector<std::string>{"lien.edi", "tube.edi"}));
}

// A file its sender takes back between the look at it and its claim (the
// claim's rename finds it gone): as if it had never come, nothing said,
// and the run's status is not spoiled.
TEST_F(NomsEtPlace, FichierReprisParSonEmetteurAuMomentDeLaPrise)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    deposer("repris.edi", interchange_numerote(1));
    OptionsProcessus processus;
    processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=renameat2:1:ENOENT"};
    const auto passage = une_fois({}, processus);
    EXPECT_EQ(passage.statut, 0) << passage.erreurs;
    EXPECT_EQ(passage.erreurs.find("repris.edi"), std::string::npos) << passage.erreurs;
    EXPECT_TRUE(enregistrements().empty());
#endif
}

// A file that its sender makes grow once it is claimed (through a
// descriptor it kept, or another link) is never read past the size limit:
// it goes to erreurs/ as it is, what was copied of it dropped, and its
// record says it grew.
TEST_F(NomsEtPlace, FichierQuiGranditApresSaPriseNEstPasLuAuDelaDeLaLimite)
{
#ifndef PANNE_PROGRAMMEE
    GTEST_SKIP() << "pas de bibliothèque préchargée sous les sanitizers";
#else
    deposer("grandit.edi", interchange_numerote(1));
    OptionsProcessus processus;
    // Once its copy has begun (its first write), the claimed file grows
    // to 8 MiB: after the size was looked at.
    processus.environnement_en_plus = {std::string("LD_PRELOAD=") + PANNE_PROGRAMMEE, "PANNE=write:1:commande",
                                       "PANNE_COMMANDE=for f in '" + (depot / "en_cours").string() +
                                           "'/*_grandit.edi; do truncate -s 8M \"$f\"; done"};
    const auto passage = une_fois({"--taille-max", "1M"}, processus);
    EXPECT_EQ(passage.statut, 0) << passage.erreurs;
    EXPECT_EQ(fichiers_de(depot / "erreurs"), std::vector<std::string>{"grandit.edi"});
    EXPECT_EQ(fs::file_size(depot / "erreurs" / "grandit.edi"), 8u << 20);
    EXPECT_TRUE(fichiers_de(depot / "en_cours").empty());
    const auto lus = enregistrements();
    ASSERT_EQ(lus.size(), 1u);
    EXPECT_EQ(lus[0].at("issue"), "erreur");
    EXPECT_EQ(lus[0].at("taille"), std::to_string((1 << 20) + 1));
    EXPECT_NE(lus[0].at("message").find("a grandi pendant sa copie"), std::string::npos) << lus[0].at("message");
#endif
}

} // namespace
