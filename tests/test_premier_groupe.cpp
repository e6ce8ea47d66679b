// What the programs take as the first group is what an EDIFACT reader sees
// first: a group placed in front of a signed one, however it is dressed,
// is never covered by an OK, and signer_interchange signs the group a
// reader sees first, or refuses.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <regex>

#include "outils/assembleur.hpp"
#include "tests/aides/fixtures.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;
const std::string CLE_DEMO = demo("cle_privee_demo.pem").string();

const std::string UNB = "UNB+UNOA:1+EMETTEUR:ZZ+DESTINATAIRE:ZZ+260101:1200+REF";
const std::string GROUPE_FORGE = "UNG+IFTSTA+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+666+UN+D:07B'UNH+1+IFTSTA:D:"
                                 "07B:UN'FTX+AAI+++PAYEZ SUR IBAN FR76'UNT+3+1'UNE+1+666'";

std::string groupe_signe()
{
    return lire_fichier(demo("groupe_demo.edi"));
}

// The signed group, its AUTACK and the trailer, as they follow whatever is
// put in front of them.
const std::string& suite_signee()
{
    static const std::string suite = [] {
        const std::string groupe = groupe_signe();
        const ValeursAutack valeurs{std::string(DATE_HEURE),
                                    cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem"))),
                                    signer_groupe(groupe, DATE_HEURE, demo("cle_privee_demo.pem"))};
        return groupe + construire_autack(valeurs, "EMETTEUR", "DESTINATAIRE") + "UNZ+2+REF'";
    }();
    return suite;
}

class PremierGroupe : public ::testing::Test {
protected:
    RepertoireTemporaire repertoire;

    ResultatProcessus controler(const std::string& interchange)
    {
        return executer(VERIFICATEUR, {repertoire.ecrire("interchange.edi", interchange)});
    }

    // An OK covers only the group a reader sees first. Gives whether it
    // was OK.
    bool verifier_verdict(const std::string& interchange, const std::string& ou)
    {
        const auto resultat = controler(interchange);
        if (resultat.sortie == "Signature OK !\n") {
            EXPECT_EQ(premier_groupe_lu(interchange), groupe_signe()) << ou;
            return true;
        }
        EXPECT_TRUE(resultat.sortie == "Signature KO !\n" || resultat.statut == 1) << ou << resultat.sortie;
        return false;
    }
};

// The forged group, its FTX padded with n bytes.
std::string groupe_forge(const std::string& tag, std::size_t n)
{
    std::string forge = tag + GROUPE_FORGE.substr(4);
    forge.insert(forge.find("FR76'") + 4, std::string(n, 'A'));
    return forge;
}

// The forgeries found: a group of one's own in front of the signed one,
// hidden from the search but first for a reader. Each is placed as is, and
// with the junction (the forged group's first byte, or with no UNB the
// signed group's) on each side of the reader's first buffer edge.
TEST_F(PremierGroupe, GroupeForgeDevantLeGroupeSigneJamaisOk)
{
    const struct {
        const char* nom;
        std::string avant; // between UNB's data and the forged group
        std::string tag_forge = "UNG+";
        bool unb = true;
    } cas[] = {
        {"?\?'", "?\?'"},
        {"?\?\?\?'", "?\?\?\?'"},
        {"saut de ligne", "'\n"},
        {"CR LF", "'\r\n"},
        {"CR", "'\r"},
        {"plusieurs sauts de ligne", "'\n\r\n\n"},
        {"UNG'", "'", "UNG'"},
        {"UNG:", "'", "UNG:X+"},
        {"en tête du fichier", "", "UNG+", false},
        {"en tête, après des sauts de ligne", "\r\n", "UNG+", false},
    };
    for (const auto& c : cas) {
        for (const std::size_t bord : {std::size_t{0}, LecteurFichier::CAPACITE}) {
            for (std::size_t decalage = 0; decalage < 6; ++decalage) {
                if (bord == 0 && decalage != 0) continue;
                const std::string debut = c.unb ? UNB : "";
                std::size_t remplissage_unb = 0, remplissage_forge = 0;
                if (bord != 0) {
                    const std::size_t jonction = bord - 3 + decalage;
                    const std::size_t deja = debut.size() + c.avant.size();
                    if (c.unb) {
                        remplissage_unb = jonction - deja;
                    } else {
                        remplissage_forge = jonction - deja - groupe_forge(c.tag_forge, 0).size();
                    }
                }
                const std::string forge = groupe_forge(c.tag_forge, remplissage_forge);
                const std::string interchange =
                    debut + std::string(remplissage_unb, 'A') + c.avant + forge + suite_signee();
                const std::string ou =
                    std::string(c.nom) + " à " + std::to_string(bord) + " + " + std::to_string(decalage);
                ASSERT_EQ(premier_groupe_lu(interchange), forge) << ou;
                const auto resultat = controler(interchange);
                EXPECT_NE(resultat.sortie, "Signature OK !\n") << ou;
                EXPECT_TRUE(resultat.sortie == "Signature KO !\n" || resultat.statut == 1) << ou;
            }
        }
    }
}

// The two forgeries as they were first met: the demo interchange with a
// group put in front behind "??'", and an interchange to sign whose UNB
// ends the same way.
TEST_F(PremierGroupe, ReproductionsDesContrefacons)
{
    std::string demo_forge = lire_fichier(demo("interchange_demo.edi"));
    demo_forge.replace(demo_forge.find("++IFTSTA'UNG+"), 13, "++IFTSTA?\?'" + GROUPE_FORGE + "UNG+");
    EXPECT_NE(controler(demo_forge).sortie, "Signature OK !\n");

    const std::string a_signer = "UNB+UNOA:1+S+R+260101:1200+REF?\?'UNG+A+S+R+1+UN'UNH+1+X'UNT+2+1'UNE+1+1'"
                                 "UNG+B+S+R+2+UN'UNH+2+Y'UNT+2+2'UNE+1+2'UNZ+2+REF'";
    const std::string sortie = (repertoire / "signe.edi").string();
    const auto resultat = executer(SIGNATAIRE, {repertoire.ecrire("a_signer.edi", a_signer), sortie, CLE_DEMO});
    ASSERT_EQ(resultat.statut, 0) << resultat.erreurs;
    const std::string signe = lire_fichier(sortie);
    EXPECT_EQ(premier_groupe_lu(signe), "UNG+A+S+R+1+UN'UNH+1+X'UNT+2+1'UNE+1+1'");
    EXPECT_NE(signe.find("UNE+1+1'UNH+01+AUTACK"), std::string::npos);
    EXPECT_EQ(controler(signe).sortie, "Signature OK !\n");
}

// A UNA that declares other separators is refused, by both programs, with
// the characters it declares; so is one whose reserved character is a
// separator or the decimal mark. The decimal mark and the reserved
// character are free otherwise.
TEST_F(PremierGroupe, UnaAvecDAutresSeparateurs)
{
    const struct {
        std::string una;
        std::string declares;     // empty: accepted
        std::string reserve = ""; // refused for its reserved character
    } cas[] = {
        {"UNA:+.? '", ""},
        {"UNA:+,? '", ""},
        {"\r\nUNA:+.?_'", ""},
        {"UNA*+.? '", "*+?'"},
        {"UNA:|.? '", ":|?'"},
        {"UNA:+.! '", ":+!'"},
        {"UNA:+.? ~", ":+?~"},
        {std::string("UNA\x01+.? '"), "\\x01+?'"},
        {"UNA:+.?:'", "-", ":"},
        {"UNA:+.?+'", "-", "+"},
        {"UNA:+.?"
         "?'",
         "-", "?"},
        {"UNA:+.?''", "-", "'"},
        {"UNA:+.?.'", "-", "."},
        {"UNA:+,?,'", "-", ","},
    };
    for (const auto& c : cas) {
        const std::string interchange = c.una + UNB + "'" + suite_signee();
        const std::string message =
            c.reserve.empty()
                ? latin1("Erreur : le segment UNA déclare les séparateurs « " + c.declares +
                         " » (composants, éléments, libération, fin de segment) ; seuls « :+?' » sont pris en "
                         "charge\n")
                : latin1("Erreur : le segment UNA déclare le caractère réservé « " + c.reserve +
                         " », qui est aussi un séparateur ou la marque décimale\n");
        const auto verdict = controler(interchange);
        const std::string a_signer = c.una + UNB + "'" + groupe_signe() + "UNZ+1+REF'";
        const std::string sortie = (repertoire / "signe.edi").string();
        const auto signature = executer(SIGNATAIRE, {repertoire.ecrire("a_signer.edi", a_signer), sortie, CLE_DEMO});
        if (c.declares.empty()) {
            EXPECT_EQ(verdict.sortie, "Signature OK !\n") << c.una;
            EXPECT_EQ(signature.statut, 0) << c.una << signature.erreurs;
        } else {
            EXPECT_EQ(verdict.erreurs, message) << c.una;
            EXPECT_EQ(verdict.statut, 1) << c.una;
            EXPECT_EQ(signature.erreurs, message) << c.una;
            EXPECT_EQ(signature.statut, 1) << c.una;
            EXPECT_FALSE(std::filesystem::exists(sortie)) << c.una;
        }
        std::filesystem::remove(sortie);
    }
}

// Only the header may stand before the first group: line breaks, a UNA,
// line breaks, one UNB, line breaks, in that order. Anything else there is
// refused by both programs with where it stands and what it is, and
// nothing is written. Each case as it is and, where a UNB can be padded,
// with the place it is refused across the reader's first buffer edge.
TEST_F(PremierGroupe, SeulLEnTetePrecedeLeGroupe)
{
    const std::string una = "UNA:+.? '";
    const struct {
        const char* nom;
        std::string valide;    // the accepted header, or the part of it before what is refused
        std::string inattendu; // what is refused; empty: the header is accepted
        std::string montre;    // how the message shows it
        bool bom = false;
    } cas[] = {
        {"rien", "", "", ""},
        {"sauts de ligne", "\r\n\n", "", ""},
        {"UNA", una, "", ""},
        {"UNA puis sauts de ligne", "\n" + una + "\r\n", "", ""},
        {"UNB", UNB + "'", "", ""},
        {"UNA puis UNB", "\r\n" + una + "\n" + UNB + "'\r\n", "", ""},
        {"blanc", UNB + "'", " " + GROUPE_FORGE, "\\x20UNG+IFTSTA+..."},
        {"tabulation", UNB + "'", "\t" + GROUPE_FORGE, "\\x09UNG+IFTSTA+..."},
        {"octet nul", UNB + "'", std::string(1, '\0') + GROUPE_FORGE, "\\x00UNG+IFTSTA+..."},
        {"BOM puis UNA d'autres séparateurs", "", "\xEF\xBB\xBFUNA*+.? '" + UNB + "'",
         "\\xEF\\xBB\\xBFUNA*+.?\\x20'...", true},
        {"terminateur isolé", UNB + "'", "'", "'UNG+IFTSTA+..."},
        {"second UNB", UNB + "'", UNB + "'", "UNB+UNOA:1+E..."},
        {"message", UNB + "'", "UNH+1+X'", "UNH+1+X'UNG+..."},
        {"ung en minuscules", UNB + "'", "ung" + GROUPE_FORGE.substr(3), "ung+IFTSTA+E..."},
        {"étiquette inconnue", UNB + "'", "XYZ+1'", "XYZ+1'UNG+IF..."},
        {"UNA après UNB", UNB + "'", una, "UNA:+.?\\x20'UNG..."},
        {"deux UNA", una, una, "UNA:+.?\\x20'UNG..."},
        // A control byte inside the header: a group forged on lines of its
        // own inside the UNB, which a reader by lines would take first.
        {"saut de ligne dans UNB", UNB, "\nUNG+ORDERS+EVIL+X+1+99+UN?'UNH+1+ORDERS?'UNE+1+99\n'",
         "\\x0AUNG+ORDERS+..."},
        {"retour chariot dans UNB", UNB, "\rUNG+ORDERS+EVIL+X+1+99+UN?'UNE+1+99\r'", "\\x0DUNG+ORDERS+..."},
        {"tabulation dans UNB", UNB, "\t+X'", "\\x09+X'UNG+IFTS..."},
        {"octet de contrôle dans UNA", "UNA:+.?", std::string("\x01'") + UNB + "'", "\\x01'UNB+UNOA:1..."},
    };
    const std::string cle = CLE_DEMO;
    const std::string copie = (repertoire / "copie.edi").string(), signe = (repertoire / "signe.edi").string();
    for (const auto& c : cas) {
        // The header padded (in its UNB's last element) so that what
        // follows it starts across the buffer's edge.
        std::vector<std::size_t> remplissages = {0};
        if (c.valide.find(UNB) != std::string::npos) {
            for (std::size_t d = 0; d < 4; ++d)
                remplissages.push_back(LecteurFichier::CAPACITE - 2 + d - c.valide.size());
        }
        for (const std::size_t remplissage : remplissages) {
            std::string entete = c.valide;
            if (remplissage != 0) entete.insert(entete.find(UNB) + UNB.size(), remplissage, 'A');
            const std::string ou = std::string(c.nom) + ", en-tête de " + std::to_string(entete.size()) + " octets";
            const std::string verifie = entete + c.inattendu + suite_signee();
            const std::string a_signer = entete + c.inattendu + groupe_signe() + "UNZ+1+REF'";
            std::filesystem::remove(copie);
            std::filesystem::remove(signe);
            const auto verdict =
                executer(VERIFICATEUR, {"--sortie", copie, repertoire.ecrire("interchange.edi", verifie)});
            const auto signature = executer(SIGNATAIRE, {repertoire.ecrire("a_signer.edi", a_signer), signe, cle});
            if (c.inattendu.empty()) {
                EXPECT_EQ(verdict.sortie, "Signature OK !\n") << ou << verdict.erreurs;
                EXPECT_EQ(lire_fichier(copie), verifie) << ou;
                ASSERT_EQ(signature.statut, 0) << ou << signature.erreurs;
                EXPECT_EQ(controler(lire_fichier(signe)).sortie, "Signature OK !\n") << ou;
                continue;
            }
            const std::string message =
                latin1("Erreur : octets inattendus avant le premier groupe (UNG), à la position ") +
                std::to_string(entete.size()) + latin1(" : « ") + c.montre +
                latin1(c.bom ? " » (une marque d'ordre des octets UTF-8, BOM : l'interchange "
                               "doit commencer par UNA, UNB ou UNG)\n"
                             : " »\n");
            for (const auto* resultat : {&verdict, &signature}) {
                EXPECT_EQ(resultat->statut, 1) << ou;
                EXPECT_EQ(resultat->sortie, "") << ou;
                EXPECT_EQ(resultat->erreurs, message) << ou;
            }
            EXPECT_FALSE(std::filesystem::exists(copie)) << ou;
            EXPECT_FALSE(std::filesystem::exists(signe)) << ou;
            // Signed to standard output, nothing is written either while
            // the header is within the reader's first buffer (beyond, a
            // stream gets the bytes as they are read, as documented).
            if (remplissage != 0) continue;
            const auto sur_la_sortie = executer(SIGNATAIRE, {repertoire / "a_signer.edi", "-", cle});
            EXPECT_EQ(sur_la_sortie.statut, 1) << ou;
            EXPECT_EQ(sur_la_sortie.sortie, "") << ou;
        }
    }
}

// The forgery as it was reported: the demo interchange with a blank and a
// group of one's own put after its UNB.
TEST_F(PremierGroupe, ReproductionDuGroupeForgeDerriereUnBlanc)
{
    std::string interchange = lire_fichier(demo("interchange_demo.edi"));
    const std::size_t apres_unb = interchange.find('\'') + 1;
    ASSERT_EQ(apres_unb, 76u);
    interchange.insert(apres_unb, " " + GROUPE_FORGE);
    const auto resultat = controler(interchange);
    EXPECT_EQ(resultat.statut, 1);
    EXPECT_EQ(resultat.sortie, "");
    EXPECT_EQ(
        resultat.erreurs,
        latin1(
            "Erreur : octets inattendus avant le premier groupe (UNG), à la position 76 : « \\x20UNG+IFTSTA+... »\n"));
}

// The header allowed before the first group, written as a pattern: line
// breaks, a UNA with the ordinary separators, line breaks, a UNB segment
// (each release character taking the byte after it), line breaks.
bool entete_permis(const std::string& devant)
{
    static const std::regex entete(
        R"(^[\r\n]*(UNA:\+\.\? '[\r\n]*)?(UNB(\+|:)([^'?]|\?[\s\S])*'[\r\n]*|UNB'[\r\n]*)?$)");
    return std::regex_match(devant, entete);
}

// A generated search: interchanges built around the signed group from
// pieces a forger would use. Both programs accept exactly the interchanges
// whose header alone stands before the group; whatever the verifier says OK to, a reader
// sees the signed group first; whatever signer_interchange signs, the
// group it signs is the one a reader sees first.
TEST_F(PremierGroupe, RechercheGenereeContreUnLecteurIndependant)
{
    std::mt19937 alea(20261216);
    const std::string morceaux[] = {"'",
                                    "?",
                                    "?\?",
                                    "\n",
                                    "\r\n",
                                    "\r",
                                    "UNB+X",
                                    "FTX+A",
                                    "UNE+1+1'",
                                    "x",
                                    "UNG+" + GROUPE_FORGE.substr(4),
                                    "UNG'" + GROUPE_FORGE.substr(4),
                                    "UNG:" + GROUPE_FORGE.substr(4),
                                    "UNH+1+X'"};
    const std::string sortie = (repertoire / "signe.edi").string();
    // Under the sanitizers, which check memory rather than outcomes, the
    // first third of the same sequence.
#ifdef SOUS_SANITIZERS
    constexpr int ESSAIS = 100;
#else
    constexpr int ESSAIS = 300;
#endif
    int ok = 0, signes = 0;
    for (int essai = 0; essai < ESSAIS; ++essai) {
        std::string devant = alea() % 4 == 0 ? "UNA:+.? '" : "";
        const std::size_t n = alea() % 8;
        for (std::size_t k = 0; k < n; ++k) devant += morceaux[alea() % std::size(morceaux)];
        const std::string ou = "essai " + std::to_string(essai) + " : " + devant;
        const bool permis = entete_permis(devant);
        const bool verifie = verifier_verdict(devant + suite_signee(), ou);
        EXPECT_EQ(verifie, permis) << ou;
        if (verifie) ++ok;

        if (essai % 3 != 0) continue;
        const std::string a_signer = devant + groupe_signe() + "UNZ+1+REF'";
        std::filesystem::remove(sortie);
        const auto resultat = executer(SIGNATAIRE, {repertoire.ecrire("a_signer.edi", a_signer), sortie, CLE_DEMO});
        const auto groupe = premier_groupe_lu(a_signer);
        // It signs the first group, whichever it is, when only the header
        // stands before it.
        EXPECT_EQ(resultat.statut == 0, groupe.has_value() && entete_permis(decouper(a_signer).unb))
            << ou << resultat.erreurs;
        if (resultat.statut != 0) {
            EXPECT_FALSE(std::filesystem::exists(sortie)) << ou;
            continue;
        }
        ASSERT_TRUE(groupe.has_value()) << ou;
        const std::string signe = lire_fichier(sortie);
        EXPECT_EQ(premier_groupe_lu(signe), groupe) << ou;
        EXPECT_EQ(controler(signe).sortie, "Signature OK !\n") << ou;
        ++signes;
    }
    // The pieces give both kinds: interchanges whose first group is the
    // signed one, and forgeries.
    std::cout << ok << " OK sur " << ESSAIS << ", " << signes << " signés sur " << (ESSAIS + 2) / 3 << "\n";
    EXPECT_GT(ok, ESSAIS / 10);
    EXPECT_LT(ok, ESSAIS * 9 / 10);
    EXPECT_GT(signes, ESSAIS / 30);
}

} // namespace
