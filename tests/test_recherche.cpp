// The segment search against a plain byte-by-byte model of how an EDIFACT
// reader splits segments, with the digest and the copy that follow it.
#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <optional>
#include <random>

#include "verification/extraction.hpp"
#include "tests/aides/fixtures.hpp"

using namespace fixtures;

namespace {

// Byte by byte: a segment starts at the cursor's start or after an apostrophe
// that follows an even run of question marks, line breaks first; with a tag,
// stops at the first segment that has it (fin: where its tag starts); with
// none, at the first such apostrophe (fin: just after it).
std::optional<std::size_t> reference(const std::string& donnees, std::size_t debut, CurseurSegments curseur,
                                     std::string_view etiquette, std::size_t& fin)
{
    bool en_tete = curseur.debut_de_segment && !etiquette.empty();
    std::size_t interrogations = curseur.liberations;
    for (std::size_t p = debut; p < donnees.size(); ++p) {
        const char octet = donnees[p];
        if (en_tete) {
            if (octet == '\r' || octet == '\n') continue;
            const std::size_t apres = p + etiquette.size();
            if (apres < donnees.size() && donnees.compare(p, etiquette.size(), etiquette) == 0 &&
                std::string_view("+:'").find(donnees[apres]) != std::string_view::npos) {
                fin = p;
                return p;
            }
            en_tete = false;
            interrogations = 0;
        }
        if (octet == '\'' && interrogations % 2 == 0) {
            if (etiquette.empty()) {
                fin = p + 1;
                return p;
            }
            en_tete = true;
        }
        interrogations = octet == '?' ? interrogations + 1 : 0;
    }
    return std::nullopt;
}

struct Resultat {
    std::optional<std::uint64_t> trouve;
    std::uint64_t debut = 0;                   // where the copy and the digest began
    std::uint64_t fin = 0;                     // where the reader stands
    std::string copie;                         // what the copy wrote while the search read
    std::array<unsigned char, 32> empreinte{}; // what the digest was fed meanwhile
};

// Searches with the digest and the copy following the reader, as the
// extraction does while it looks for the group's end. With a prior tag, that
// segment is searched first from debut, without copy, and the search
// proper starts at its tag, as the extraction starts at UNG; not found,
// nothing else is done.
Resultat chercher(const std::string& chemin, std::uint64_t debut, CurseurSegments curseur, std::string_view etiquette,
                  std::string_view prealable = {})
{
    LecteurFichier lecteur(Descripteur(::open(chemin.c_str(), O_RDONLY)));
    for (std::uint64_t reste = debut; reste > 0 && lecteur.assurer(1);) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(reste, lecteur.disponibles().size()));
        lecteur.consommer(n);
        reste -= n;
    }
    Resultat resultat;
    if (!prealable.empty()) {
        std::uint64_t position = 0;
        if (!trouver_segment(lecteur, curseur, prealable, position)) return resultat;
        EXPECT_EQ(lecteur.position(), position);
    }
    resultat.debut = lecteur.position();
    const std::string chemin_copie = chemin + ".copie";
    Descripteur copie(::open(chemin_copie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    PtrContexteEmpreinte contexte(EVP_MD_CTX_new());
    EXPECT_EQ(EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr), 1);
    SuiviEmpreinte suivi = lecteur.suivre_empreinte(contexte.get());
    lecteur.copier_vers(copie.get(), LecteurFichier::EcritureDisque::laissee);

    std::uint64_t position = 0;
    const bool trouve = etiquette.empty() ? trouver_fin_de_segment(lecteur, curseur, position)
                                          : trouver_segment(lecteur, curseur, etiquette, position);
    if (trouve) resultat.trouve = position;
    resultat.fin = lecteur.position();
    EXPECT_TRUE(lecteur.terminer_copie());
    EXPECT_TRUE(suivi.terminer());
    EXPECT_EQ(EVP_DigestFinal_ex(contexte.get(), resultat.empreinte.data(), nullptr), 1);
    copie.fermer();
    resultat.copie = lire_fichier(chemin_copie);
    return resultat;
}

// Every byte read past, once and in order: in the copy and in the digest.
void verifier_copie(const Resultat& resultat, const std::string& donnees, const std::string& ou)
{
    const std::string lu = donnees.substr(resultat.debut, resultat.fin - resultat.debut);
    EXPECT_TRUE(resultat.copie == lu) << ou;
    EXPECT_EQ(resultat.empreinte, sha256(lu)) << ou;
}

TEST(TrouverSegment, CommeUnLecteurEdifact)
{
    RepertoireTemporaire repertoire;
    const auto debut = CurseurSegments::en_debut_de_segment();
    const auto dedans = CurseurSegments::dans_un_segment();
    const struct {
        const char* nom;
        std::string donnees;
        std::uint64_t depart;
        CurseurSegments curseur;
        std::string_view etiquette;
        std::optional<std::uint64_t> attendu;
    } cas[] = {
        {"au début du fichier", "UNG+", 0, debut, "UNG", 0},
        {"au début, après des sauts de ligne", "\r\n\nUNG+", 0, debut, "UNG", 3},
        {"après une fin de segment", "UNB+X'UNG+", 0, debut, "UNG", 6},
        {"fin libérée : ignorée", "UNB+X?'UNG+Y'UNG+", 0, debut, "UNG", 13},
        {"?\? puis fin : la fin compte", "UNB+X?\?'UNG+", 0, debut, "UNG", 8},
        {"?\?\? puis fin : libérée", "UNB+X?\?\?'UNG+", 0, debut, "UNG", std::nullopt},
        {"?\?\?\? puis fin : la fin compte", "UNB+X?\?\?\?'UNG+", 0, debut, "UNG", 10},
        {"sauts de ligne entre les segments", "UNB+X'\r\n\rUNG+", 0, debut, "UNG", 9},
        {"étiquette suivie d'un composant", "UNB+X'UNG:1+", 0, debut, "UNG", 6},
        {"étiquette suivie de la fin", "UNB+X'UNG'", 0, debut, "UNG", 6},
        {"étiquette plus longue", "UNB+X'UNGX+", 0, debut, "UNG", std::nullopt},
        {"séparateur libéré après l'étiquette", "UNB+X'UNG?+", 0, debut, "UNG", std::nullopt},
        {"étiquette dans les données", "UNB+UNG+X'", 0, debut, "UNG", std::nullopt},
        {"coupée par la fin du fichier", "UNB+X'UNG", 0, debut, "UNG", std::nullopt},
        {"fichier vide", "", 0, debut, "UNG", std::nullopt},
        {"dans un segment, premier octet jamais libéré", "?'USR+", 1, dedans, "USR", 2},
        {"fin de segment : ?\? ne la libère pas", "UNE+1?\?'x'", 0, debut, "", 7},
        {"fin de segment : ? la libère", "UNE+1?'x'", 0, debut, "", 8},
    };
    for (const auto& c : cas) {
        const auto resultat = chercher(repertoire.ecrire("f", c.donnees), c.depart, c.curseur, c.etiquette);
        EXPECT_EQ(resultat.trouve, c.attendu) << c.nom;
    }
}

// Random and adversarial inputs, searched from random offsets and cursor
// states, including segments that straddle the reader's buffer boundaries.
TEST(TrouverSegment, MemeResultatQueLeModeleOctetParOctet)
{
    RepertoireTemporaire repertoire;
    std::mt19937 alea(20261216);
    const std::string alphabet = "'UNGE+:?\r\nx";
    const std::string_view etiquettes[] = {"UNG", "UNE", "", "USR"};
    for (int essai = 0; essai < 600; ++essai) {
        std::size_t taille = alea() % 300;
        if (essai % 10 == 0) taille = LecteurFichier::CAPACITE - 8 + alea() % 16;
        if (essai % 50 == 0) taille = 2 * LecteurFichier::CAPACITE + alea() % 16;
        std::string donnees(taille, 'x');
        // Sparse or dense, to exercise both the skipping and the stepping.
        const unsigned densite = 1 + alea() % 8;
        for (char& octet : donnees) {
            if (alea() % densite == 0) octet = alphabet[alea() % alphabet.size()];
        }
        if (taille > 16 && alea() % 2 == 0) {
            const std::size_t ou = taille - 1 - alea() % 12;
            donnees.replace(ou, 5, "'UNG+");
        }
        const std::string chemin = repertoire.ecrire("f", donnees);
        for (const auto etiquette : etiquettes) {
            const std::size_t depart = taille == 0 ? 0 : alea() % (taille + 1);
            const CurseurSegments curseur{alea() % 2 == 0, alea() % 4};
            std::size_t fin = 0;
            const auto attendu = reference(donnees, depart, curseur, etiquette, fin);
            const auto resultat = chercher(chemin, depart, curseur, etiquette);
            const std::string ou = "essai " + std::to_string(essai) + " étiquette « " + std::string(etiquette) +
                                   " » départ " + std::to_string(depart);
            ASSERT_EQ(resultat.trouve.has_value(), attendu.has_value()) << ou;
            if (attendu) {
                EXPECT_EQ(*resultat.trouve, *attendu) << ou;
                EXPECT_EQ(resultat.fin, fin) << ou;
            }
            verifier_copie(resultat, donnees, ou);
        }
    }
}

// Release characters on both sides of every place around the buffer's
// boundaries: the run and the apostrophe may land in different reads.
TEST(TrouverSegment, LiberationsAChevalSurDeuxLectures)
{
    RepertoireTemporaire repertoire;
    for (std::size_t bord : {LecteurFichier::CAPACITE, 2 * LecteurFichier::CAPACITE}) {
        for (std::size_t decalage = 0; decalage < 16; ++decalage) {
            for (const std::string_view suite : {"?'UNG+?\?'UNG+", "?\?\?'UNG+?'UNG+x'UNG+", "\r\n'\nUNG+"}) {
                std::string donnees(bord - 8 + decalage, 'x');
                donnees += suite;
                const std::string chemin = repertoire.ecrire("f", donnees);
                std::size_t fin = 0;
                const auto debut = CurseurSegments::en_debut_de_segment();
                const auto attendu = reference(donnees, 0, debut, "UNG", fin);
                ASSERT_TRUE(attendu.has_value());
                EXPECT_EQ(chercher(chemin, 0, debut, "UNG").trouve, *attendu) << bord << " " << decalage << suite;
            }
        }
    }
}

// The extraction's sequence (a segment found, then the next searched from
// its tag with the copy) with the first segment's terminator at every
// offset around the first three refills of the buffer, and the second
// either close behind or past the next refill.
TEST(TrouverSegment, SegmentsSuccessifsAuxBordsDuTampon)
{
    RepertoireTemporaire repertoire;
    const std::pair<std::string_view, std::string_view> suites[] = {
        {"UNG", "UNE"}, {"UNE", ""}, {"USR", "USY"}, {"UNE", "UNZ"}};
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::size_t bord = k * LecteurFichier::CAPACITE;
        for (std::size_t position = bord - 4 * k - 8; position <= bord + 8; ++position) {
            for (const auto& [premier, second] : suites) {
                for (const std::size_t ecart : {std::size_t{3}, LecteurFichier::CAPACITE - 3}) {
                    std::string donnees(position, 'x');
                    donnees += "'" + std::string(premier) + "+" + std::string(ecart, 'x') + "'" + std::string(second) +
                               "+xxxx";
                    const std::string ou = std::string(premier) + " à " + std::to_string(position) + ", « " +
                                           std::string(second) + " » " + std::to_string(ecart) + " octets après";
                    const auto debut = CurseurSegments::en_debut_de_segment();
                    const auto resultat = chercher(repertoire.ecrire("f", donnees), 0, debut, second, premier);
                    // The second search starts inside the first segment.
                    std::size_t fin = 0;
                    const auto attendu =
                        reference(donnees, position + 1, CurseurSegments::dans_un_segment(), second, fin);
                    ASSERT_EQ(resultat.debut, position + 1) << ou;
                    ASSERT_EQ(resultat.trouve, attendu) << ou;
                    EXPECT_EQ(resultat.fin, fin) << ou;
                    verifier_copie(resultat, donnees, ou);
                }
            }
        }
    }
}

TEST(TrouverSegment, FauxDebutsRepetesSurPlusieursMegaoctets)
{
    RepertoireTemporaire repertoire;
    std::string donnees;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) donnees += "'UN";
    const std::uint64_t attendu = donnees.size() + 1;
    donnees += "'UNG+";
    const auto resultat = chercher(repertoire.ecrire("f", donnees), 0, CurseurSegments::en_debut_de_segment(), "UNG");
    EXPECT_EQ(resultat.trouve, attendu);
}

} // namespace
