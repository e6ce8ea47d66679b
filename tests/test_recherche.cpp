#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <optional>
#include <random>

#include "extraction.hpp"
#include "fixtures.hpp"

using namespace fixtures;

namespace {

// The search as a plain byte-by-byte scan that steps back after a failed
// partial match: the behaviour the buffered search must reproduce.
std::optional<std::size_t> reference(const std::string& donnees, std::size_t debut, std::string_view motif,
                                     std::size_t& fin)
{
    std::size_t position = debut;
    std::size_t k = 0;
    std::size_t candidat = 0;
    int precedent = -1;
    while (position < donnees.size()) {
        const auto octet = static_cast<unsigned char>(donnees[position++]);
        if (k == 0 && precedent == '?') {
            precedent = octet;
        } else if (octet == static_cast<unsigned char>(motif[k])) {
            if (k == 0) {
                candidat = position - 1;
                precedent = octet;
            }
            if (++k == motif.size()) {
                fin = position;
                return candidat;
            }
        } else if (k == 0) {
            precedent = octet;
        } else {
            position = candidat + 1;
            k = 0;
            precedent = static_cast<unsigned char>(donnees[candidat]);
        }
    }
    return std::nullopt;
}

struct Resultat {
    std::optional<std::uint64_t> trouve;
    std::uint64_t debut = 0; // where the copy and the digest began
    std::uint64_t fin = 0;
    std::string copie;                         // what the copy wrote while the search read
    std::array<unsigned char, 32> empreinte{}; // what the digest was fed meanwhile
    int ouvertures = 0;                        // how many times the copy opened its destination
};

// Searches with the digest and the copy following the reader, as the
// extraction does while it looks for the group's end: the copy opens its
// destination only when it must first write. With a prior motif, that one
// is searched first from debut, without copy, and the search proper starts
// just after its first byte, as the extraction starts after the UNG's
// apostrophe; not found, nothing else is done.
Resultat chercher(const std::string& chemin, std::uint64_t debut, std::string_view motif,
                  std::string_view prealable = {})
{
    LecteurFichier lecteur(Descripteur(::open(chemin.c_str(), O_RDONLY)));
    EXPECT_TRUE(lecteur.positionner(debut));
    Resultat resultat;
    if (!prealable.empty()) {
        std::uint64_t position = 0;
        if (!trouver_chaine_dans_fichier(lecteur, prealable, position)) return resultat;
        debut = position + 1;
        EXPECT_TRUE(lecteur.positionner(debut));
    }
    resultat.debut = debut;
    const std::string chemin_copie = chemin + ".copie";
    Descripteur copie;
    PtrContexteEmpreinte contexte(EVP_MD_CTX_new());
    EXPECT_EQ(EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr), 1);
    lecteur.suivre_empreinte(contexte.get());
    lecteur.copier_vers([&] {
        ++resultat.ouvertures;
        copie = Descripteur(::open(chemin_copie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        return copie.get();
    });

    std::uint64_t position = 0;
    if (trouver_chaine_dans_fichier(lecteur, motif, position)) resultat.trouve = position;
    resultat.fin = lecteur.position();
    EXPECT_TRUE(lecteur.terminer_copie());
    EXPECT_FALSE(lecteur.erreur_empreinte());
    EXPECT_EQ(EVP_DigestFinal_ex(contexte.get(), resultat.empreinte.data(), nullptr), 1);
    copie.fermer();
    resultat.copie = lire_fichier(chemin_copie);
    return resultat;
}

// Every byte read past, once and in order: in the copy and in the digest;
// the destination opened once.
void verifier_copie(const Resultat& resultat, const std::string& donnees, const std::string& ou)
{
    const std::string lu = donnees.substr(resultat.debut, resultat.fin - resultat.debut);
    EXPECT_TRUE(resultat.copie == lu) << ou;
    EXPECT_EQ(resultat.empreinte, sha256(lu)) << ou;
    EXPECT_EQ(resultat.ouvertures, 1) << ou;
}

TEST(TrouverChaineDansFichier, CasDuCaractereDeLiberationEtDuRetourArriere)
{
    RepertoireTemporaire repertoire;
    const struct {
        const char* nom;
        std::string donnees;
        std::uint64_t debut;
        std::optional<std::uint64_t> attendu;
    } cas[] = {
        {"échec au quatrième octet puis reprise", "'UN'UNG+", 0, 3},
        {"occurrence libérée ignorée", "?'UNG+x'UNG+", 0, 7},
        {"point d'interrogation libéré : libère quand même",
         "?"
         "?'UNG+",
         0, std::nullopt},
        {"premier octet lu jamais libéré", "?'UNG+", 1, 1},
        {"saut de ligne avant UNG", "'\nUNG+", 0, std::nullopt},
        {"motif coupé par la fin", "abc'UNG", 0, std::nullopt},
        {"fichier vide", "", 0, std::nullopt},
        {"au tout début", "'UNG+", 0, 0},
    };
    for (const auto& c : cas) {
        const auto resultat = chercher(repertoire.ecrire("f", c.donnees), c.debut, "'UNG+");
        EXPECT_EQ(resultat.trouve, c.attendu) << c.nom;
        if (c.attendu) {
            EXPECT_EQ(resultat.fin, *c.attendu + 5) << c.nom;
        }
    }
}

// Random and adversarial inputs, searched from random offsets, including
// occurrences that straddle the reader's buffer boundaries.
TEST(TrouverChaineDansFichier, MemeResultatQueLaRechercheOctetParOctet)
{
    RepertoireTemporaire repertoire;
    std::mt19937 alea(20261215);
    const std::string alphabet = "'UNGE+?x";
    const std::string_view motifs[] = {"'UNG+", "'UNE+", "'", "'USR+", "??"};
    for (int essai = 0; essai < 600; ++essai) {
        std::size_t taille = alea() % 300;
        if (essai % 10 == 0) taille = LecteurFichier::CAPACITE - 8 + alea() % 16;
        if (essai % 50 == 0) taille = 2 * LecteurFichier::CAPACITE + alea() % 16;
        std::string donnees(taille, 'x');
        // Sparse or dense, to exercise both the skipping and the stepping back.
        const unsigned densite = 1 + alea() % 8;
        for (char& octet : donnees) {
            if (alea() % densite == 0) octet = alphabet[alea() % alphabet.size()];
        }
        if (taille > 16 && alea() % 2 == 0) {
            const std::size_t ou = taille - 1 - alea() % 12;
            donnees.replace(ou, 5, "'UNG+");
        }
        const std::string chemin = repertoire.ecrire("f", donnees);
        for (const auto motif : motifs) {
            const std::size_t debut = taille == 0 ? 0 : alea() % (taille + 1);
            std::size_t fin = 0;
            const auto attendu = reference(donnees, debut, motif, fin);
            const auto resultat = chercher(chemin, debut, motif);
            ASSERT_EQ(resultat.trouve.has_value(), attendu.has_value())
                << "essai " << essai << " motif " << motif << " début " << debut;
            if (attendu) {
                EXPECT_EQ(*resultat.trouve, *attendu);
                EXPECT_EQ(resultat.fin, fin);
            }
            verifier_copie(resultat, donnees,
                           "essai " + std::to_string(essai) + " motif " + std::string(motif) + " début " +
                               std::to_string(debut));
        }
    }
}

// A released occurrence at every place around the buffer's boundaries: the
// release character and the apostrophe may land in different reads.
TEST(TrouverChaineDansFichier, LiberationAChevalSurDeuxLectures)
{
    RepertoireTemporaire repertoire;
    for (std::size_t bord : {LecteurFichier::CAPACITE, 2 * LecteurFichier::CAPACITE}) {
        for (std::size_t decalage = 0; decalage < 16; ++decalage) {
            std::string donnees(bord - 8 + decalage, 'x');
            donnees += "?'UNG+?'UNG+x'UNG+";
            const std::string chemin = repertoire.ecrire("f", donnees);
            std::size_t fin = 0;
            const auto attendu = reference(donnees, 0, "'UNG+", fin);
            ASSERT_TRUE(attendu.has_value());
            EXPECT_EQ(chercher(chemin, 0, "'UNG+").trouve, *attendu) << bord << " " << decalage;
        }
    }
}

// The extraction's sequence (a first segment found, back to just after its
// apostrophe, then the next searched with the copy) with the first segment
// starting at every offset around the first three refills of the buffer,
// and the second either close behind or past the next refill.
TEST(TrouverChaineDansFichier, SegmentsSuccessifsAuxBordsDuTampon)
{
    RepertoireTemporaire repertoire;
    const std::pair<std::string_view, std::string_view> suites[] = {
        {"'UNG+", "'UNE+"}, {"'UNE+", "'"}, {"'USR+", "'USY+"}, {"'UNE+", "'UNZ+"}};
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::size_t bord = k * LecteurFichier::CAPACITE;
        for (std::size_t position = bord - 4 * k - 8; position <= bord + 8; ++position) {
            for (const auto& [premier, second] : suites) {
                for (const std::size_t ecart : {std::size_t{3}, LecteurFichier::CAPACITE - 3}) {
                    std::string donnees(position, 'x');
                    donnees += std::string(premier) + std::string(ecart, 'x') + std::string(second) + "xxxx";
                    const std::string ou = std::string(premier) + " à " + std::to_string(position) + ", " +
                                           std::string(second) + " " + std::to_string(ecart) + " octets après";
                    const auto resultat = chercher(repertoire.ecrire("f", donnees), 0, second, premier);
                    std::size_t fin = 0;
                    const auto attendu = reference(donnees, position + 1, second, fin);
                    ASSERT_EQ(resultat.debut, position + 1) << ou;
                    ASSERT_EQ(resultat.trouve, attendu) << ou;
                    EXPECT_EQ(resultat.fin, fin) << ou;
                    verifier_copie(resultat, donnees, ou);
                }
            }
        }
    }
}

TEST(TrouverChaineDansFichier, FauxDebutsRepetesSurPlusieursMegaoctets)
{
    RepertoireTemporaire repertoire;
    std::string donnees;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) donnees += "'UN";
    const std::uint64_t attendu = donnees.size();
    donnees += "'UNG+";
    const auto resultat = chercher(repertoire.ecrire("f", donnees), 0, "'UNG+");
    EXPECT_EQ(resultat.trouve, attendu);
}

} // namespace
