// Every segment the programs look for, placed across the reader's buffer
// edges: each one starts at every offset around the points where the
// buffer is refilled (positions_aux_bords), in a signed interchange (which
// must pass) and in a damaged one (which must fail as it fails far from any
// edge), read from a file and from a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "outils/assembleur.hpp"
#include "edifact/autack.hpp"
#include "tests/aides/fixtures.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "tests/aides/processus.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string VERIFICATEUR = PROGRAMME_CONTROLER;
const std::string SIGNATAIRE = PROGRAMME_SIGNER_INTERCHANGE;

enum class Motif { ung, une, fin_une, usr, usy, unz };

// Where each segment is placed: its first byte at the offset asked, moved
// there by a filler of 'A' in the data of the segment before it.
struct Placement {
    Motif motif;
    const char* nom;
    std::string_view texte; // what the programs look for
};

constexpr Placement PLACEMENTS[] = {
    {Motif::ung, "UNG", "'UNG+"}, {Motif::une, "UNE", "'UNE+"}, {Motif::fin_une, "fin de UNE", "'"},
    {Motif::usr, "USR", "'USR+"}, {Motif::usy, "USY", "'USY+"}, {Motif::unz, "UNZ", "'UNZ+"},
};

const Placement& placement(Motif motif)
{
    for (const auto& p : PLACEMENTS) {
        if (p.motif == motif) return p;
    }
    throw std::logic_error("motif");
}

std::string remplissage(Motif motif, Motif ici, std::size_t taille)
{
    return motif == ici ? std::string(taille, 'A') : std::string();
}

// The interchange with a filler of the given size before the segment: for
// the verifier a signed one, with its AUTACK; for signer_interchange one to
// be signed, followed by a second group and the trailer.
std::string interchange(Motif motif, std::size_t taille, bool pour_signataire)
{
    const std::string unb =
        "UNB+UNOA:1+EMETTEUR:ZZ+DESTINATAIRE:ZZ+260101:1200+REF" + remplissage(motif, Motif::ung, taille) + "'";
    const std::string groupe =
        "UNG+IFTSTA+EMETTEUR+DESTINATAIRE+260101:1200+1+UN+D:07B'UNH+1+IFTSTA:D:07B:UN'FTX+AAI+++" +
        remplissage(motif, Motif::une, taille) + "'UNT+3+1'UNE+1+1" + remplissage(motif, Motif::fin_une, taille) + "'";
    if (pour_signataire) {
        return unb + groupe + "UNG+B+S+R+2+UN'UNH+2+Y'FTX+" + remplissage(motif, Motif::unz, taille) +
               "'UNT+3+2'UNE+1+2'UNZ+2+REF'";
    }
    std::string autack =
        construire_autack({std::string(DATE_HEURE), cle_pem_vers_hexa(lire_fichier(demo("cle_publique_demo.pem"))),
                           signer_groupe(groupe, DATE_HEURE, demo("cle_privee_demo.pem"))},
                          "EMETTEUR", "DESTINATAIRE");
    autack.insert(autack.find("'USR+"), remplissage(motif, Motif::usr, taille));
    autack.insert(autack.find("'USY+"), remplissage(motif, Motif::usy, taille));
    return unb + groupe + autack + "UNZ+2+REF'";
}

// Where the segment starts without filler.
std::size_t position_sans_remplissage(Motif motif, bool pour_signataire)
{
    const std::string texte = interchange(motif, 0, pour_signataire);
    if (motif == Motif::fin_une) return texte.find('\'', texte.find("'UNE+") + 5);
    return texte.find(placement(motif).texte);
}

// The segment made unfindable: its tag no longer followed by a separator,
// or, for the apostrophe that ends UNE, the file cut just before it.
std::string endommager(std::string texte, Motif motif, std::size_t position)
{
    if (motif == Motif::fin_une) return texte.substr(0, position);
    texte[position + placement(motif).texte.size() - 1] = '*';
    return texte;
}

// Offsets around the first three refills of a file read from its start:
// each refill keeps the few bytes of an unfinished candidate, so the k-th
// edge lies up to 4k bytes before k times the buffer's size. The ordinary
// build sweeps every edge through the first where reading moves back into
// a buffer already used, and so may wait for the worker: the buffer count
// plus one; wide around the first three, and around the others only the
// offsets where a pattern (five bytes at most) straddles the edge. Under
// the sanitizers, which check memory rather than outcomes, those offsets
// at the first two edges.
std::vector<std::size_t> positions_aux_bords()
{
    constexpr std::size_t AVANT_ETROIT = 5, APRES_ETROIT = 1;
#ifdef SOUS_SANITIZERS
    constexpr std::size_t BORDS_LARGES = 0, BORDS = 2;
#else
    constexpr std::size_t BORDS_LARGES = 3, BORDS = LecteurFichier::NOMBRE_TAMPONS + 1;
#endif
    std::vector<std::size_t> positions;
    for (std::size_t k = 1; k <= BORDS; ++k) {
        const std::size_t bord = k * LecteurFichier::CAPACITE;
        const bool large = k < BORDS_LARGES + 1;
        const std::size_t avant = large ? 8 : AVANT_ETROIT, apres = large ? 8 : APRES_ETROIT;
        for (std::size_t p = bord - 4 * k - avant; p <= bord + apres; ++p) positions.push_back(p);
    }
    return positions;
}

struct Issue {
    int statut = -1;
    std::string sortie;
    std::string erreurs;
    std::string produit; // what signer_interchange wrote, when it wrote (its date varies)

    bool operator==(const Issue& autre) const
    {
        return statut == autre.statut && sortie == autre.sortie && erreurs == autre.erreurs;
    }
};

std::ostream& operator<<(std::ostream& flux, const Issue& issue)
{
    return flux << "statut " << issue.statut << ", sortie « " << issue.sortie << " », erreurs « " << issue.erreurs
                << " »";
}

struct Cas {
    bool pour_signataire;
    Motif motif;
};

std::string nom_du_cas(const ::testing::TestParamInfo<Cas>& info)
{
    std::string nom = placement(info.param.motif).nom;
    std::replace(nom.begin(), nom.end(), ' ', '_');
    return nom;
}

// The messages without the offsets they give, which differ from one
// placement to the next by construction.
std::string sans_position(std::string erreurs)
{
    const std::string avant = latin1(" à la position ");
    for (std::size_t p = erreurs.find(avant); p != std::string::npos; p = erreurs.find(avant, p + 1)) {
        const std::size_t chiffres = p + avant.size();
        erreurs.replace(chiffres, erreurs.find_first_not_of("0123456789", chiffres) - chiffres, "N");
    }
    return erreurs;
}

class BordsDuTampon : public ::testing::TestWithParam<Cas> {
protected:
    RepertoireTemporaire repertoire;

    // Runs the program on the interchange, from a file or through a pipe.
    Issue executer_sur(const std::string& texte, bool par_un_tube)
    {
        const std::string chemin = par_un_tube ? "/dev/stdin" : repertoire.ecrire("entree.edi", texte);
        OptionsProcessus options;
        if (par_un_tube) options.entree = texte;
        Issue issue;
        if (GetParam().pour_signataire) {
            const fs::path sortie = repertoire / "signe.edi";
            fs::remove(sortie);
            const auto resultat =
                executer(SIGNATAIRE, {chemin, sortie.string(), demo("cle_privee_demo.pem").string()}, options);
            issue = {resultat.statut, resultat.sortie, sans_position(resultat.erreurs), ""};
            if (fs::exists(sortie)) issue.produit = lire_fichier(sortie);
        } else {
            const auto resultat = executer(VERIFICATEUR, {chemin}, options);
            issue = {resultat.statut, resultat.sortie, sans_position(resultat.erreurs), ""};
        }
        return issue;
    }

    std::string verdict(const std::string& texte)
    {
        return executer(VERIFICATEUR, {repertoire.ecrire("a_verifier.edi", texte)}).sortie;
    }

    // The signed interchange is the input with an AUTACK after the group
    // signed, and the trailer's count raised by one (unless the trailer is
    // damaged), and its signature is that of the group before the AUTACK,
    // under the demo key. The verifier itself judges the first output of
    // each sweep; the others are checked here, in the process (the
    // verifier's own reading across the edges is swept apart). The same
    // output as the one just checked (from a file, then through a pipe, in
    // the same minute) need not be checked again.
    void verifier_signe(const std::string& entree, const Issue& issue, const std::string& ou)
    {
        if (!issue.produit.empty() && issue.produit == dernier_verifie_) {
            EXPECT_EQ(issue.statut, 0) << ou;
            EXPECT_EQ(issue.erreurs, "") << ou;
            return;
        }
        ASSERT_EQ(issue.statut, 0) << ou << " : " << issue;
        EXPECT_EQ(issue.erreurs, "") << ou;
        const std::string& signe = issue.produit;
        const std::size_t unh = signe.find("UNH+01+AUTACK");
        const std::size_t apres = signe.find("UNT+6+01'", unh);
        ASSERT_NE(apres, std::string::npos) << ou;
        std::string sans_autack = signe;
        sans_autack.erase(unh, apres + 9 - unh);
        std::string attendu = entree;
        if (attendu.find("'UNZ+") != std::string::npos) attendu.replace(attendu.rfind("UNZ+2+"), 6, "UNZ+3+");
        EXPECT_TRUE(sans_autack == attendu) << ou;
        if (dernier_verifie_.empty()) {
            EXPECT_EQ(verdict(signe), "Signature OK !\n") << ou;
        } else {
            const auto groupe = premier_groupe_lu(signe);
            ASSERT_TRUE(groupe.has_value()) << ou;
            const std::size_t ush = signe.find("'USH+", unh);
            const std::string date_heure = signe.substr(signe.find("+1:", ush) + 3, 12);
            EXPECT_EQ(recuperer_bloc(signe.substr(signe.find("'USY+", unh) + 9, 512), demo("cle_publique_demo.pem")),
                      bloc_a_signer(*groupe, date_heure))
                << ou;
        }
        dernier_verifie_ = signe;
    }

    std::string dernier_verifie_;
};

TEST_P(BordsDuTampon, MemeIssueQueLoinDesBords)
{
    // Plain variables: clang 14 cannot capture structured bindings.
    const bool pour_signataire = GetParam().pour_signataire;
    const Motif motif = GetParam().motif;
    const std::size_t origine = position_sans_remplissage(motif, pour_signataire);
    const auto placer = [&](std::size_t position) { return interchange(motif, position - origine, pour_signataire); };

    // Far from any edge, the damaged interchange's outcome, the same
    // through a file and through a pipe.
    const std::size_t loin = origine + 1000;
    const Issue reference = executer_sur(endommager(placer(loin), motif, loin), false);
    ASSERT_EQ(reference, executer_sur(endommager(placer(loin), motif, loin), true));

    for (const std::size_t position : positions_aux_bords()) {
        const std::string intact = placer(position);
        ASSERT_EQ(intact.compare(position, placement(motif).texte.size(), placement(motif).texte), 0) << position;
        const std::string endommage = endommager(intact, motif, position);
        for (const bool par_un_tube : {false, true}) {
            const std::string ou = std::string(placement(motif).nom) + " à l'octet " + std::to_string(position) +
                                   (par_un_tube ? ", par un tube" : ", d'un fichier");
            const Issue issue = executer_sur(intact, par_un_tube);
            if (pour_signataire) {
                verifier_signe(intact, issue, ou);
            } else {
                EXPECT_EQ(issue, (Issue{0, "Signature OK !\n", "", ""})) << ou;
            }

            const Issue issue_endommagee = executer_sur(endommage, par_un_tube);
            if (pour_signataire && issue_endommagee.statut == 0) {
                // Without its first UNG or UNE the second group is taken;
                // a damaged trailer is copied as it is.
                EXPECT_EQ(reference.statut, 0) << ou;
                verifier_signe(endommage, issue_endommagee, ou);
            } else {
                EXPECT_EQ(issue_endommagee, reference) << ou << " (endommagé)";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ControlerSignature, BordsDuTampon,
                         ::testing::Values(Cas{false, Motif::ung}, Cas{false, Motif::une}, Cas{false, Motif::fin_une},
                                           Cas{false, Motif::usr}, Cas{false, Motif::usy}),
                         nom_du_cas);
INSTANTIATE_TEST_SUITE_P(SignerInterchange, BordsDuTampon,
                         ::testing::Values(Cas{true, Motif::ung}, Cas{true, Motif::une}, Cas{true, Motif::fin_une},
                                           Cas{true, Motif::unz}),
                         nom_du_cas);

} // namespace
