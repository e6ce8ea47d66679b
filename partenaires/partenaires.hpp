// The partner file: who may send, with which keys, over which days, and to
// which of our identifications. One line per key:
//
//   partenaire IDENTIFIANT[:QUALIFIANT]  FICHIER_CLE_PEM  [du AAAA-MM-JJ] [au AAAA-MM-JJ]
//              [compte COMPTE]...
//   destinataire IDENTIFIANT[:QUALIFIANT]
//
// Words are separated by blanks; # starts a comment; a relative key path
// is read from the partner file's folder; the days are UTC, both included.
// The accounts are those whose lanes (a receiver's --entrees) may bring
// what the key signs: like its days, a line's accounts are its own.
// A partner is its identification: a line without a qualifier matches any
// qualifier, a line with one only that one. A file with any fault is
// refused whole, never half a trust store.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "partenaires/cle_publique.hpp"
#include "commun/echec.hpp"
#include "edifact/en_tete.hpp"
#include "partenaires/jours.hpp"

struct ClePartenaire {
    Partie partie;       // the partner's identification; a qualifier when the line gives one
    std::string fichier; // the key file, as the line names it
    unsigned ligne = 0;
    std::optional<Jour> du, au;
    std::optional<CleConnue> cle;     // once its file is read
    std::vector<std::string> comptes; // the accounts whose lanes it may come from

    bool valide_le(Jour jour) const { return (!du || *du <= jour) && (!au || jour <= *au); }
};

// The key an interchange was trusted under: for the record and the report.
struct CleRetenue {
    std::string partenaire; // empty for the key fixed at the build
    std::string empreinte;
    std::optional<Jour> du, au;
    // The accounts that the lines trusting the signature name (the line
    // retained, and any other of the same key for the same sender, valid
    // that day), and the line retained.
    std::vector<std::string> comptes;
    unsigned ligne = 0;
    // The first day the partner's lines give this key, whatever the line
    // valid today: nothing when one has no du (or for the key fixed at the
    // build).
    std::optional<Jour> premier_jour;
};

// Whether a name can be an account's, as a lane's folder and a partner
// line name it: 1 to 32 of A-Z a-z 0-9 . _ -, not starting with . or -.
bool nom_de_compte_valide(std::string_view nom);

// Whether what the key retained trusts may have come through the lane of
// that account: a line trusting it names the account. Fails with the
// refusal, which names the account and the sender.
Resultat<> verifier_compte(const CleRetenue& cle, std::string_view compte);

// A window as people read it: "du AAAA-MM-JJ au AAAA-MM-JJ", either half
// alone, or "sans limite".
std::string texte_fenetre(const std::optional<Jour>& du, const std::optional<Jour>& au);

class Partenaires {
public:
    // Reads the file, its text only; cle_refusee (the demo key, unless the
    // build is a demo build) is refused wherever it is named. Fails on any
    // fault: the file and the line, and what is wrong. With seul, only the
    // lines of that partner (its identification) are read past their
    // first two words, as a single verification needs: the whole file is
    // checked by reading it without.
    static Resultat<Partenaires> lire(const std::string& chemin, std::string_view cle_refusee,
                                      std::optional<std::string_view> seul = std::nullopt);

    // Reads the key files of the lines read, which retenir() needs: apart
    // from lire(), so that a caller can take each file's state before.
    Resultat<> lire_toutes_les_cles();

    // The key under which the signed group may be trusted today: the
    // group's sender (UNG) is a partner, the interchange's sender (UNB,
    // when there is one) names the same partner (the same qualifier where
    // the key's line gives one), the group's recipient and the
    // interchange's are ours when the file names ours, and the key read
    // from the accreditation (Base64) is one of the partner's valid today
    // (its keys read). Fails with the refusal, which says which and why.
    Resultat<CleRetenue> retenir(const EnTetes& en_tetes, std::string_view cle_lue, Jour jour) const;

    // Whether the file names the interchange's sender, as retenir() first
    // checks it: the group's sender is a partner, and the interchange's,
    // when there is a UNB, names the same one; with a compte, one of the
    // sender's lines names it too. Nothing more is vouched for: not its key.
    bool emetteur_connu(const EnTetes& en_tetes, std::optional<std::string_view> compte = std::nullopt) const;

    const std::string& chemin() const { return chemin_; }
    const std::vector<ClePartenaire>& cles() const { return cles_; }
    const std::vector<Partie>& destinataires() const { return destinataires_; }
    // Where a key's file is read from: a relative path from the file's folder.
    std::string chemin_de(const ClePartenaire& cle) const;
    // Each partner, once, in the order of the file: a line's party, with
    // its qualifier when it gives one (3012345:14 and 3012345:ZZ are two
    // partners).
    std::vector<Partie> noms() const;
    // The keys of the lines that name exactly this party, in the order of
    // the file.
    std::vector<const ClePartenaire*> lignes_de(const Partie& partie) const;
    // The last day on which some key that serves the partner (its lines,
    // and those of its identification without a qualifier), valid on jour
    // or later, still is: nothing when one has no end; jour - 1 when none
    // is left.
    std::optional<Jour> fin_de_validite(const Partie& partenaire, Jour jour) const;

private:
    Resultat<> lire_cle(ClePartenaire& cle, std::unordered_map<std::string, std::string>& dossiers_surs);
    std::vector<const ClePartenaire*> cles_de(const Partie& emetteur) const;
    // The first half of retenir(): the lines of the interchange's sender,
    // the group's and the interchange's naming the same partner; fails
    // with the refusal.
    Resultat<std::vector<const ClePartenaire*>> cles_de_l_emetteur(const EnTetes& en_tetes) const;
    // The places in cles_ of the lines that name exactly this party.
    const std::vector<std::size_t>& lignes_nommant(const Partie& partie) const;

    std::string chemin_;
    std::string cle_refusee_;
    std::vector<ClePartenaire> cles_;
    // Where the lines of each party are in cles_, in the file's order: a
    // partner's keys are found without passing over those of every other,
    // which a hub with thousands of partners would do for each of them.
    struct HachagePartie {
        std::size_t operator()(const Partie& partie) const;
    };
    std::unordered_map<Partie, std::vector<std::size_t>, HachagePartie> par_partie_;
    std::vector<Partie> destinataires_;
    bool partenaire_nomme_ = false; // some partner line, read or passed over
};

// Whether a line's party matches a party a segment names.
bool correspond(const Partie& ligne, const Partie& nommee);

// A file that some other user could have written: refused, as sshd refuses
// such key files. Its owner must be root or the user running the program,
// and neither group nor others may write it.
Resultat<> verifier_droits(int fd);

// The partner file in force: the one given on the command line, else the
// one installed (FICHIER_PARTENAIRES_INSTALLE), if it exists; nothing when
// neither, and the key fixed at the build decides. An installed file that
// cannot even be looked at fails: it is never silently passed over.
Resultat<std::optional<std::string>> fichier_des_partenaires(const char* donne);
const char* fichier_des_partenaires_installe();
