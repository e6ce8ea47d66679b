// The deposit's journal, journal.jsonl: one JSON object per line and per
// interchange handled, appended and synced before the file leaves en_cours/.
// It is also the deposit's memory: which references and signatures were
// accepted (for the duplicates, looked up in the index kept beside it), and
// what was decided for a file that a crash left in en_cours/ (to finish it,
// never to handle it twice).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commun/echec.hpp"
#include "commun/fichier.hpp"
#include "recevoir_interchanges/index_acceptes.hpp"
#include "recevoir_interchanges/issue.hpp"
#include "verification/verification.hpp"

// What a record says of the file's fate, enough to finish it after a crash.
struct Decision {
    Issue issue = Issue::erreur;
    std::vector<std::string> cles; // for accepte: the keys it put in the index
    std::string destination;       // the path it goes to
    unsigned long long taille = 0; // the bytes decided on: their size
    // And digest; empty when none were read. When there is one, the bytes
    // decided on are a copy in en_cours/, renamed into place as the commit.
    std::string sha256;
    // The acknowledgement of receipt sent back, when there is one: where
    // it goes, and the SHA-256 of its bytes, written in en_cours/ beside
    // the copy and renamed into place with it.
    std::string accuse_destination, accuse_sha256;
};

// The record that first accepted an interchange, which a duplicate's
// record names: its claim identifier, and its name and destination while a
// journal (this one, or the one before a rotation) still holds it.
struct PremierAccepte {
    std::string identifiant, nom, destination;
};

// What the journal says of a claim, for the caller to tell apart a record
// that can be acted on, a record that is there but damaged, and none.
struct LectureDUneDecision {
    enum class Etat { absent, sain, abime };
    Etat etat = Etat::absent;
    // Found (sound or damaged): the decision as recorded, with the last
    // change of destination applied; a damaged destination is kept as
    // recorded (for the free-name rule), another damaged field left empty.
    std::optional<Decision> decision;
    // For abime: the first field found damaged ("destination",
    // "accuse", "sha256", ...).
    std::string champ_abime;
    // Whether the record says anything of an acknowledgement (an "accuse"
    // object or null, or a "sans_accuse"): a record that says nothing
    // while an acknowledgement waits in en_cours/ lost its field.
    bool dit_l_accuse = false;
    // The journal file the record was read from (journal.jsonl,
    // journal.jsonl.1, journal.jsonl.2.gz...).
    std::string fichier;
};

// The longest line of the journal read: a longer one is passed over, and
// counted as damaged, without being held in memory.
inline constexpr std::size_t LONGUEUR_MAXIMALE_DE_LIGNE = 1024 * 1024;

// A record of the journal: the decision, which alone recovery acts on,
// then what it says of the file for whoever reads the journal.
struct Enregistrement {
    Decision decision;
    std::string identifiant;           // the claim's identifier
    std::string nom;                   // the name it arrived under, any bytes
    Verdict verdict = Verdict::erreur; // ok or ko when the signature was checked
    std::string message;               // the error, or what was refused, any bytes
    std::string date_signature;        // AAAAMMJJhhmm, or empty
    std::string empreinte_cle;         // SHA-256 of the key's DER, or empty
    std::string partenaire;            // the partner the key was trusted for, under a partner file
    std::string fenetre_cle;           // and the key's days of validity
    std::string emetteur, destinataire, reference;
    std::string compte;                                    // the account of the lane it came through, under --entrees
    bool compte_refuse = false;                            // refused for that lane: no acknowledgement
    std::optional<PremierAccepte> doublon_de;              // for doublon: what it duplicates
    std::optional<int> erreur_de_securite;                 // for refuse: the code the acknowledgement carries
    std::string sans_accuse;                               // why none is sent, when acknowledgements are on
    bool decision_refaite = false;                         // an earlier record of the claim is superseded
    unsigned long groupes = 0, messages = 0, segments = 0; // not covered by the signature
};

class Journal {
public:
    // Opens (creates) the journal in the deposit, and its index: a last
    // line cut short by a crash is dropped; the records the index does not
    // cover yet have their accepted keys put in it. The journal is read
    // whole only when claims are left in en_cours/ (reprises), for their
    // decisions, or when the index is rebuilt; otherwise from where the
    // index stops. A claim whose record it does not hold looks for it in
    // the files the rotation left (journal.jsonl.1, journal.jsonl.2.gz...,
    // each number plain or compressed, until one is missing). No more
    // than LONGUEUR_MAXIMALE_DE_LIGNE bytes of a line are held. Fails,
    // saying which of the journal and its index (under the deposit's path
    // chemin_depot), and what of it, failed.
    Resultat<> ouvrir(int depot, const std::string& chemin_depot, const std::set<std::string>& identifiants);

    // Whether the key was accepted, by a record written or one waiting to
    // be; fails when the index cannot be read, or is out of order (with
    // the cause of the failure that put it so).
    Resultat<bool> deja_accepte(const std::string& cle) const
    {
        if (panne_de_l_index_) return *panne_de_l_index_;
        if (cles_en_attente_.contains(cle)) return true;
        return index_.contient(cle);
    }
    // For a key accepted, the record that accepted it first; nothing when
    // the index cannot say.
    std::optional<PremierAccepte> premier_accepte(const std::string& cle) const;
    // For a key accepted, the claim identifier of the record that accepted
    // it first, from the index alone (no journal read); nothing when the
    // index cannot say.
    std::optional<std::string> accepte_par(const std::string& cle) const;
    // The decision recorded for a claim given to ouvrir(), when its record
    // is sound or only its destination or its acknowledgement is damaged
    // (a destination kept as recorded, an acknowledgement's unreadable
    // left empty); lecture() tells the cases apart.
    std::optional<Decision> decision(const std::string& identifiant) const;
    LectureDUneDecision lecture(const std::string& identifiant) const;

    // Records are written in groups, as a database commits many
    // transactions with one flush: preparer() puts a record in the group
    // (its keys answer deja_accepte() at once), valider() appends the whole
    // group in one write and syncs it once, then puts the accepted keys in
    // the index. A group that is not on the disk is cut back to the last
    // whole record (the journal out of order when it cannot be) and
    // forgotten, as abandonner() forgets it. An index that cannot take the
    // keys is out of order until the next start, which catches it up from
    // the journal: no look-up answers meanwhile.
    void preparer(const Enregistrement& enregistrement);
    Resultat<> valider();
    void abandonner();
    bool groupe_vide() const { return en_attente_.empty(); }
    // Appends and syncs a line that is no interchange's record (the
    // partner file read again or refused, a key about to expire): what
    // happened, for whoever reads the journal; the journal's memory
    // passes over it.
    Resultat<> noter(std::string_view evenement, std::string_view message);
    // The file of a record, or its acknowledgement, goes under another
    // name than the one recorded (someone else's file has it): said in a
    // line of its own, synced, which a restart reads as its destination.
    Resultat<> changer_destination(const std::string& identifiant, const std::string& destination,
                                   bool de_l_accuse = false);
    // The records appended since the start, by outcome.
    const std::array<unsigned long, std::size(ISSUES)>& enregistres() const { return enregistres_; }
    // Lines read at the start that were no whole record (damaged).
    unsigned long lignes_abimees() const { return lignes_abimees_; }
    // Syncs the index and records in it that it covers the journal as it
    // stands, after a pass (nothing to do when nothing was written since);
    // fails, with its cause, when it cannot, and again at each call once
    // the index has failed.
    Resultat<> consolider();
    // A record whose file could not be placed: the next pass places it as
    // recorded, never records it again.
    void retenir(const std::string& identifiant, Decision decision);

private:
    static std::string ligne_de(const Enregistrement& enregistrement);
    // Appends the line and syncs it; cut back on failure.
    Resultat<> ecrire_ligne(const std::string& ligne);
    // A journal moved away or cut since the last write (logrotate's create
    // or copytruncate): the records go on under the name, the index keeps
    // its keys, and it is said.
    Resultat<> suivre_la_rotation();

    int depot_ = -1;
    Descripteur fichier_;
    IndexDesAcceptes index_;
    std::uint64_t taille_ = 0; // of the journal: where the next record goes
    bool consolide_ = true;    // the index covers the journal whole
    // What put the index out of order, or the journal out of service (a
    // cut-back that failed), with its cause: said again at each use.
    std::optional<Echec> panne_de_l_index_;
    std::optional<Echec> hors_service_;
    unsigned long lignes_abimees_ = 0;
    std::array<unsigned long, std::size(ISSUES)> enregistres_{};
    std::map<std::string, LectureDUneDecision> decisions_;
    // The group being prepared: its lines, its outcomes, its keys.
    std::string en_attente_;
    std::vector<Issue> issues_en_attente_;
    struct CleEnAttente {
        PremierAccepte premier;
        std::size_t decalage; // of its record in the group's lines
    };
    std::map<std::string, CleEnAttente> cles_en_attente_;
    std::uint64_t inode_ = 0; // of the journal written to
};

// Whether a recorded destination ends in a name that can be given to a
// file of its folder: one name, visible, at most 255 bytes, no NUL. The
// folder itself is the one the outcome says, never read from a record.
bool destination_saine(std::string_view destination);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool est_utf8(std::string_view texte);
