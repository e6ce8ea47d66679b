// One interchange claimed into en_cours/: read once, into a file of our
// own and through the verification in the same reading, so that what is
// verified is what was copied; its outcome decided and journalled, then
// handed over by one rename into exactly one of acceptes/, refuses/,
// erreurs/ or doublons/, under a name nothing had.
//
// Claims are handled in groups that share their flushes, as a database's
// transactions share one flush of its log. A claim's life is a list of
// states (Etat below, the rows of doc/reprise.md, in the same order), each
// a line of which of its files exist; each move from one to the next is
// one system call, made by the function the row names. A restart reads
// each claim's state from en_cours/ and the journal (Lot::lire_l_etat),
// then applies that row's function. Nothing is read again from the
// partner's file after it is claimed, which a partner who kept it open
// could still change.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recevoir_interchanges/depot.hpp"
#include "recevoir_interchanges/en_cours.hpp"
#include "recevoir_interchanges/journal.hpp"
#include "signature/cle_de_signature.hpp"
#include "verification/verification.hpp"

// The receiving site's own key, when it sends acknowledgements of receipt
// back: the key, and its accreditation text.
struct Accusation {
    CleDeSignature cle;
    std::string cle_hexa;
};

// The size above which a file is not copied, unless --taille-max says
// otherwise: far above any interchange a partner sends, far below what
// fills a disk.
inline constexpr unsigned long long TAILLE_MAX_PAR_DEFAUT = 64ULL << 20;

struct ReglesDeReception {
    Confiance confiance; // the partners in force, or the key fixed at the build
    bool accepter_non_couvert = false;
    const Accusation* accusation = nullptr; // acknowledgements sent back, or none
    // A larger file is not read: it goes to erreurs/ as it is.
    unsigned long long taille_max = TAILLE_MAX_PAR_DEFAUT;
};

// What the free space of the deposit must keep beyond a file's copy for
// the file to be claimed: room for the journal's records, the index and
// the acknowledgements of many groups.
inline constexpr unsigned long long MARGE_D_ESPACE_LIBRE = 4ULL << 20;

// Whether a failure of the system is the file system out of space (or of
// the account's quota).
bool faute_de_place(int cause);

// The states of a claim, in the order of its life: which of its name kept
// beside it (<id>.nom), its claim (<id>_NOM), its copy (<id>.copie) and
// acknowledgement (<id>.accuse) in en_cours/, and its record in the
// journal, exist. After each, the call that leaves it, and its function.
enum class Etat {
    nomme,        // 1. <id>.nom alone: renameat2 of the claim (reclamer)
    pris,         // 2. the claim, no record: linkat of the copy (Lot::decider)
    copie,        // 3. the claim, its copy, its record in the group: the journal's
                  //    write and fdatasync, after a syncfs (Lot::enregistrer)
    enregistre,   // 4. the claim, its copy, its record: renameat2 of the copy
                  //    (Lot::remettre_la_copie; at a restart Lot::reprendre_enregistre)
    remis,        // 5. the claim, its acknowledgement, its record: renameat2 of the
                  //    acknowledgement (Lot::remettre_l_accuse; Lot::reprendre_remis)
    accuse_remis, // 6. the claim and its record: unlinkat of the claim, after a
                  //    syncfs (Lot::effacer_la_reclamation; Lot::reprendre_remis)
    fini,         // 7. the record alone (Lot::finir removes a name left beside it)
    orphelin,     // 8. a copy or acknowledgement and its record, no claim
                  //    (Lot::livrer_copie_orpheline)
    inconnu,      // 9. a copy that no record describes: left, and said
};

// What the disk and the journal say of one claim: its state, and the
// record's decision once there is one.
struct Constat {
    Etat etat;
    std::optional<Decision> decision;
    bool accuse = false;            // its acknowledgement waits in en_cours/, recorded
    bool accuse_non_decrit = false; // one waits that the record does not describe
};

// The claims being handled, up to their commit together.
class Lot {
public:
    // A group holds so many claims, decided within so long of the first:
    // a lone file is not held back, nor files decided before one that is
    // slow to verify.
    static constexpr std::size_t TAILLE_MAXIMALE = 128;
    static constexpr std::chrono::milliseconds DUREE_MAXIMALE{500};

    Lot(const Depot& depot, Journal& journal) : depot_(depot), journal_(journal) {}
    Lot(const Lot&) = delete;
    Lot& operator=(const Lot&) = delete;

    // Handles the file en_cours/nom_en_cours up to its decision, which then
    // waits for the commit, or finishes what a crash left of it. A failure
    // leaves the claim in en_cours/ for a later pass: a failure of this
    // machine (a disk full, an I/O error, a journal out of order), never a
    // verdict on the file, of the claim's own (Portee::entree: it cannot be
    // read now) or of the deposit (Portee::tout: nothing else can be handled
    // either). Any other outcome is given by the next valider().
    Resultat<> traiter(const ReglesDeReception& regles, const std::string& nom_en_cours);
    // A copy, or an acknowledgement, whose claim is gone: what a power
    // loss can leave when a restart removed a claim it found delivered
    // while the delivery's rename had not reached the disk. Delivered as
    // its record says when its bytes are the recorded ones; false, and
    // left as it is, when no record describes it.
    bool livrer_copie_orpheline(const std::string& identifiant);
    // When the claim, whose traiter() has just failed, was given back to
    // arrivee/ (its copy, or its acknowledgement, found no room, and
    // nothing of it was recorded), the name it is under there; claimed
    // anew later, it is decided anew.
    std::optional<std::string> rendue(const std::string& nom_en_cours) const
    {
        if (rendue_.first != nom_en_cours) return std::nullopt;
        return rendue_.second;
    }
    // Whether the group is to be committed now.
    bool plein() const;
    // Commits the group (steps 3 to 7): what came of each claim given to
    // traiter() since the last commit and not failed there, in order;
    // nothing when it is placed.
    std::vector<std::pair<std::string, Resultat<>>> valider();

private:
    struct EnAttente {
        std::string nom_en_cours;
        // Its record: its decision only when the journal holds it from
        // before a crash.
        Enregistrement enregistrement;
        // The record is new, in the journal's group.
        bool nouveau = false;
        // What is left to rename into place: after a crash, what a run
        // that stopped delivered already is not (when neither is left,
        // only the claim's removal is).
        bool livrer_fichier = true;
        bool livrer_accuse = false;
        // An acknowledgement waits in en_cours/ that its record does not
        // describe: the claim is kept for it, its cause said.
        bool accuse_non_decrit = false;
    };
    enum class Piece { fichier, accuse };

    // A claim whose record the journal holds: what of it is left to do.
    static EnAttente reprise(const std::string& nom_en_cours, const Decision& decision, bool livrer_fichier,
                             bool livrer_accuse = false, bool accuse_non_decrit = false);

    Resultat<> decider(const ReglesDeReception& regles, const std::string& nom_en_cours,
                       const std::vector<std::string>& excusees, bool refaite);
    // The claim's state, read from en_cours/ and the journal.
    Constat lire_l_etat(const std::string& nom_en_cours) const;
    // A restart's handling of each state with a record (4, then 5 and 6,
    // then 7): what is left of the commit, after its checks, or the
    // decision taken anew.
    Resultat<> reprendre_enregistre(const ReglesDeReception& regles, const std::string& nom_en_cours,
                                    const Constat& constat);
    Resultat<> reprendre_remis(const std::string& nom_en_cours, const Constat& constat);
    Resultat<> finir(const std::string& nom_en_cours);
    // Whether the acknowledgement of the claim waiting in en_cours/ is the
    // one recorded; fails when it cannot be read, or has no folder to go.
    Resultat<bool> accuse_verifie(const std::string& identifiant, const Decision& decision) const;
    // Why a claim is kept for its acknowledgement en_cours/<nom_accuse>.
    Echec accuse_non_decrit_par(const std::string& nom_accuse) const;
    // A failure to write the claim's copy or acknowledgement: when it is
    // for want of space, the file's own (the deposit goes on), and a claim
    // that no record names goes back to arrivee/.
    Echec faute_de_copie(const std::string& nom_en_cours, bool refaite, Echec echec);
    // The group's transitions, in the order of the states they leave
    // (3, 4, 5, 6).
    Resultat<> enregistrer();
    Resultat<> remettre_la_copie(EnAttente& e);
    Resultat<> remettre_l_accuse(EnAttente& e);
    Resultat<> effacer_la_reclamation(const EnAttente& e);
    // Puts the claim in the group; the name its decision gives its file is
    // then no other claim's of the group.
    void mettre_en_attente(EnAttente en_attente);
    // Step 5 for one claim: its file, or its acknowledgement, renamed into
    // its folder, under the name recorded or, when another file has it,
    // under a free one recorded first.
    Resultat<> ranger(EnAttente& e, Piece piece);
    // The acknowledgement the decision calls for, signed and written in
    // en_cours/, and named in the record; or, in the record, why none.
    Resultat<> accuser_reception(const ReglesDeReception& regles, const ElementsSignature& elements,
                                 Enregistrement& enregistrement);
    // Free names tried, each taken in between by someone else, before the
    // placing is left for a later pass.
    static constexpr int ESSAIS_DE_NOM = 8;
    // A name no file has in the folder, and no claim of the group is to
    // be given.
    std::string nom_libre(const Dossier& dossier, const std::string& nom);
    // Where the acknowledgements of the claim go: the deposit's accuses/,
    // or its lane's; none when that folder is not in service.
    const Dossier* accuses_de(const std::string& identifiant) const;

    const Depot& depot_;
    Journal& journal_;
    std::vector<EnAttente> en_attente_;
    std::chrono::steady_clock::time_point debut_;
    std::set<std::pair<int, std::string>> noms_promis_; // folder's descriptor, name
    std::pair<std::string, std::string> rendue_;        // the last claim given back, and its name in arrivee/
    std::vector<std::pair<std::string, Resultat<>>> finis_;
};
