// The acknowledgement of receipt as text: what signer_accuse writes,
// lire_accuse reads back, released characters and all; a group that is
// not one as written is refused, never half read.
#include <gtest/gtest.h>

#include "accuse/accuse.hpp"
#include "edifact/autack.hpp"
#include "tests/aides/fixtures.hpp"

using namespace fixtures;

namespace {

// The shared starting record of both tests, returned by value so that each can alter its own copy.
// The texts expected below are spelled out from these values, so a change here must be carried
// into them.
Accuse accuse_d_essai()
{
    Accuse accuse;
    // Service characters in the parties and references: released when
    // written, given back as they were.
    accuse.interchange = {{"EMET?TEUR", "ZZ"}, {"DEST+INATAIRE", "14"}, true};
    accuse.reference = "REF:1";
    // The sender has no qualifier here but ZZ in the interchange, so a reader that gave back one
    // pair of parties for the other would be caught.
    accuse.groupe = {{"EMET?TEUR", ""}, {"DEST+INATAIRE", "14"}, true};
    accuse.reference_groupe = "G'1";
    accuse.date_signee = "202607141243";
    // 64 hexadecimal digits each, as a SHA-256 digest takes, and a different letter in each, so
    // that a swap shows and each can be damaged alone further down.
    accuse.empreintes = {std::string(64, 'A'), std::string(64, 'B')};
    accuse.erreur = 4;
    accuse.date_accuse = "202612181301";
    return accuse;
}

// The signed group of an acknowledgement interchange.
std::string groupe_de(const std::string& interchange)
{
    const auto groupe = premier_groupe_lu(interchange);
    // Not an ASSERT: a fatal assertion can only stand in a function that returns void.
    EXPECT_TRUE(groupe.has_value());
    return interchange.substr(interchange.find("UNG+"), groupe ? groupe->size() : 0);
}

TEST(Accuse, LuCommeIlAEteFait)
{
    auto cle = CleDeSignature::ouvrir(donnees("autre_cle_privee.pem").c_str(), nullptr);
    ASSERT_TRUE(cle);
    auto cle_hexa = texte_cle_publique(cle->cle_openssl());
    ASSERT_TRUE(cle_hexa);
    const Accuse fait = accuse_d_essai();
    auto interchange = signer_accuse(fait, "UNOC:3", *cle, *cle_hexa);
    ASSERT_TRUE(interchange);
    EXPECT_TRUE(interchange->starts_with("UNB+UNOC:3+DEST?+INATAIRE:14+EMET??TEUR:ZZ+261218:1301+")) << *interchange;
    const std::string groupe = groupe_de(*interchange);
    // Inside the group the parties keep the direction of the interchange being answered, sender
    // first.
    EXPECT_NE(groupe.find("USX+REF?:1+EMET??TEUR:ZZ+DEST?+INATAIRE:14+G?'1+"), std::string::npos) << groupe;

    auto lu = lire_accuse(groupe);
    ASSERT_TRUE(lu) << lu.echec().texte_utf8();
    EXPECT_EQ(lu->interchange.emetteur, fait.interchange.emetteur);
    EXPECT_EQ(lu->interchange.destinataire, fait.interchange.destinataire);
    EXPECT_EQ(lu->groupe.emetteur, fait.groupe.emetteur);
    EXPECT_EQ(lu->reference, fait.reference);
    EXPECT_EQ(lu->reference_groupe, fait.reference_groupe);
    EXPECT_EQ(lu->date_signee, fait.date_signee);
    EXPECT_EQ(lu->date_accuse, fait.date_accuse);
    EXPECT_EQ(lu->empreintes, fait.empreintes);
    EXPECT_EQ(lu->erreur, fait.erreur);

    Accuse accepte = fait;
    accepte.erreur.reset();
    // An empty syntax identifier is expected to give UNOC:3.
    auto sans_erreur = signer_accuse(accepte, "", *cle, *cle_hexa);
    ASSERT_TRUE(sans_erreur);
    EXPECT_TRUE(sans_erreur->starts_with("UNB+UNOC:3+")) << *sans_erreur;
    auto lu_sans_erreur = lire_accuse(groupe_de(*sans_erreur));
    ASSERT_TRUE(lu_sans_erreur);
    EXPECT_FALSE(lu_sans_erreur->erreur.has_value());

    // Changes the first occurrence in a copy of the group read back above. A text that is not
    // found fails the test, so no case can pass without its damage having been done.
    const auto remplacer = [&](std::string_view avant, std::string_view apres) {
        std::string texte = groupe;
        const std::size_t p = texte.find(avant);
        EXPECT_NE(p, std::string::npos) << avant;
        return p == std::string::npos ? texte : texte.replace(p, avant.size(), apres);
    };
    // Each case departs in one way from a group that was accepted. The group ends at its UNE and
    // no key is passed, so what is refused is the form, not a signature.
    const struct {
        const char* cas;
        std::string groupe;
    } refuses[] = {
        {"authentification", remplacer(":SECACK'", ":SECAUT'")},
        {"sans_usy", remplacer(groupe.substr(groupe.find("USY+"), groupe.find("UST+") - groupe.find("USY+")), "")},
        {"empreinte_courte", remplacer(std::string(64, 'A'), std::string(63, 'A'))},
        {"empreinte_minuscules", remplacer(std::string(64, 'B'), std::string(64, 'b'))},
        {"segment_en_plus", remplacer("UNT+", "FTX+AAI'UNT+")},
        {"sans_une", groupe.substr(0, groupe.find("UNE+"))},
        {"coupe", groupe.substr(0, groupe.size() - 1)},
        {"vide", ""},
    };
    for (const auto& c : refuses) {
        SCOPED_TRACE(c.cas);
        EXPECT_FALSE(lire_accuse(c.groupe));
    }
}

// Who sent an interchange and to whom, as the AUTACK and the answer name
// them: the UNB's parties when it names both, else the UNG's, never one
// of each nor an empty one.
TEST(PartiesDeLEchange, DuUnbQuandIlNommeLesDeuxSinonDuUng)
{
    auto cle = CleDeSignature::ouvrir(donnees("autre_cle_privee.pem").c_str(), nullptr);
    ASSERT_TRUE(cle);
    auto cle_hexa = texte_cle_publique(cle->cle_openssl());
    ASSERT_TRUE(cle_hexa);
    // The group's parties (GE, GD) share no name with the UNB's (IE, ID), so each result shows
    // which header it came from.
    const std::string groupe = "UNG+IFTSTA+GE:ZZ+GD+260101:1200+1+UN+D:07B'UNE+0+1'";
    const struct {
        const char* cas;
        std::string unb;
        std::string emetteur, destinataire; // IDENTIFICATION[:QUALIFIANT]
    } cas[] = {
        {"sans UNB", "", "GE:ZZ", "GD"},
        {"UNB entier", "UNB+UNOA:1+IE:14+ID+260101:1200+R'", "IE:14", "ID"},
        {"UNB sans destinataire", "UNB+UNOA:1+IE:14++260101:1200+R'", "GE:ZZ", "GD"},
        {"UNB sans émetteur", "UNB+UNOA:1+:14+ID+260101:1200+R'", "GE:ZZ", "GD"},
        {"UNB coupé dans le destinataire", "UNB+UNOA:1+IE:14+I", "GE:ZZ", "GD"},
    };
    // Drops the qualifier: GE:ZZ gives GE. Without a colon find() gives npos and the whole text is
    // kept, as for GD.
    const auto identification = [](const std::string& partie) { return partie.substr(0, partie.find(':')); };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const EnTetes en_tetes = lire_en_tetes(c.unb, groupe);
        const Parties& parties = parties_de_l_echange(en_tetes);
        EXPECT_EQ(texte_partie(parties.emetteur), c.emetteur);
        EXPECT_EQ(texte_partie(parties.destinataire), c.destinataire);

        // The key and signature are filler, since only the parties are looked at: without a UNB
        // the AUTACK must hold +1:GE+2:GD'USH+, identifications alone.
        const std::string signe = assembler_interchange(c.unb, groupe, {"202601011200", "CLE", "SIGNATURE"});
        EXPECT_NE(signe.find("+1:" + identification(c.emetteur) + "+2:" + identification(c.destinataire) + "'USH+"),
                  std::string::npos)
            << signe;

        Accuse accuse = accuse_d_essai();
        // When the headers hold no interchange parties, empty ones go in, and signer_accuse has to
        // turn to the group's by itself.
        accuse.interchange = en_tetes.interchange.value_or(Parties{});
        accuse.groupe = en_tetes.groupe;
        const auto reponse = signer_accuse(accuse, "UNOC:3", *cle, *cle_hexa);
        ASSERT_TRUE(reponse);
        // Sender and receiver are swapped again, this time with their qualifiers: without a UNB,
        // UNB+UNOC:3+GD+GE:ZZ+.
        EXPECT_TRUE(reponse->starts_with("UNB+UNOC:3+" + c.destinataire + '+' + c.emetteur + '+')) << *reponse;
    }
}

} // namespace
