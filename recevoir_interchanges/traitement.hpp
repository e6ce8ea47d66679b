// One interchange claimed into en_cours/: verified once, its outcome
// decided and journalled, then placed in exactly one of acceptes/,
// refuses/, erreurs/ or doublons/, under a name nothing had.
#pragma once

#include <string>
#include <string_view>

#include "depot.hpp"
#include "journal.hpp"

struct ReglesDeReception {
    std::string_view cle_attendue; // Base64 text of the partner's key
    std::string empreinte_cle;     // its SHA-256, for the journal
    bool accepter_non_couvert = false;
};

// The name a file is claimed under in en_cours/: a unique identifier, "_",
// then the name it arrived under.
std::string nom_de_reclamation(const std::string& nom_arrive);

// Handles the file en_cours/nom_en_cours. A file the journal already
// decided (a crash came between the record and the placing) is only
// placed as decided. Gives false when it could not be handled: it then
// stays in en_cours/ for the next run.
bool traiter(const Depot& depot, Journal& journal, const ReglesDeReception& regles, const std::string& nom_en_cours);
