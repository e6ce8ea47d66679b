// The four outcomes of an interchange received, and what each is called in
// the journal, where its file goes, how it is announced and counted in a
// pass's summary: one table, in the order of the summary.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "recevoir_interchanges/messages.hpp"

enum class Issue { accepte, refuse, erreur, doublon };

struct DescriptionIssue {
    Issue issue;
    std::string_view json;    // in the journal's "issue" field
    std::string_view dossier; // the folder of the deposit it goes to
    const char* annonce;      // after the name on standard error, ISO-8859-1
    const char* bilan;        // after its number in a pass's summary, ISO-8859-1
};

inline constexpr DescriptionIssue ISSUES[] = {
    {Issue::accepte, "accepte", "acceptes", MSG_ANNONCE_ACCEPTE, MSG_BILAN_ACCEPTES},
    {Issue::refuse, "refuse", "refuses", MSG_ANNONCE_REFUSE, MSG_BILAN_REFUSES},
    {Issue::erreur, "erreur", "erreurs", MSG_ANNONCE_ERREUR, MSG_BILAN_ERREURS},
    {Issue::doublon, "doublon", "doublons", MSG_ANNONCE_DOUBLON, MSG_BILAN_DOUBLONS},
};

constexpr const DescriptionIssue& decrire(Issue issue)
{
    return ISSUES[static_cast<int>(issue)];
}

// The outcome a journal's record names; nothing for a word it never writes.
constexpr std::optional<Issue> issue_du_journal(std::string_view json)
{
    for (const DescriptionIssue& d : ISSUES) {
        if (d.json == json) return d.issue;
    }
    return std::nullopt;
}

static_assert(decrire(Issue::accepte).issue == Issue::accepte && decrire(Issue::refuse).issue == Issue::refuse &&
              decrire(Issue::erreur).issue == Issue::erreur && decrire(Issue::doublon).issue == Issue::doublon);

// The deposit's folders: the two files come through, then one for each
// outcome, in the table's order; after them, when they are in use, the
// acknowledgements' folder.
inline constexpr std::string_view DOSSIER_ARRIVEE = "arrivee";
inline constexpr std::string_view DOSSIER_EN_COURS = "en_cours";
inline constexpr std::string_view DOSSIER_ACCUSES = "accuses";
inline constexpr std::size_t NOMBRE_DE_DOSSIERS = 2 + std::size(ISSUES);
constexpr std::string_view nom_de_dossier(std::size_t i)
{
    return i == 0                   ? DOSSIER_ARRIVEE
           : i == 1                 ? DOSSIER_EN_COURS
           : i < NOMBRE_DE_DOSSIERS ? ISSUES[i - 2].dossier
                                    : DOSSIER_ACCUSES;
}
