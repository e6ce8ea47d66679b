// The deposit's journal, journal.jsonl: one JSON object per line and per
// interchange handled, appended and synced before the file leaves en_cours/.
// It is also the deposit's memory: which references and signatures were
// accepted (for the duplicates), and what was decided for a file that a
// crash left in en_cours/ (to finish it, never to handle it twice).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fichier.hpp"

// What a record says of the file's fate, enough to finish it after a crash.
struct Decision {
    std::string issue;       // accepte, refuse, erreur, doublon
    std::string destination; // relative to the deposit: "acceptes/x.edi"
};

struct Enregistrement {
    std::string issue;
    std::array<std::string, 2> cles_doublon; // for accepte: the two keys, in hexadecimal
    std::string reprise;                     // the claim's identifier
    std::string destination;
    std::string nom; // the name it arrived under, any bytes
    unsigned long long taille = 0;
    std::string sha256;
    std::string verdict;        // Signature OK !, Signature KO !, or empty
    std::string message;        // the error, or what was refused, any bytes
    std::string date_signature; // AAAAMMJJhhmm, or empty
    std::string empreinte_cle;  // SHA-256 of the key's DER, or empty
    std::string emetteur, destinataire, reference;
    unsigned long groupes = 0, messages = 0, segments = 0; // not covered by the signature
};

class Journal {
public:
    // Opens (creates) the journal in the deposit and reads it once: a last
    // line cut short by a crash is dropped; the accepted keys are kept, and
    // the decisions for the claims still in en_cours/ (reprises). False,
    // with errno, when it cannot be read or opened for appending.
    bool ouvrir(int depot, const std::set<std::string>& reprises);

    bool deja_accepte(const std::string& cle) const { return acceptes_.contains(cle); }
    std::optional<Decision> decision(const std::string& reprise) const;

    // Appends the record and syncs it; false when it is not on the disk.
    bool ajouter(const Enregistrement& enregistrement);
    // A record whose file could not be placed: the next pass places it as
    // recorded, never records it again.
    void retenir(const std::string& reprise, Decision decision) { decisions_[reprise] = std::move(decision); }

private:
    Descripteur fichier_;
    std::set<std::string> acceptes_; // keys, in hexadecimal
    std::map<std::string, Decision> decisions_;
};

// A text as a JSON string, quotes included: control bytes, quotes and
// backslashes escaped; a text that is not valid UTF-8 is read as
// ISO-8859-1, each byte above 0x7F written \u00XX. No text can end the
// string or the line early.
std::string chaine_json(std::string_view texte);
