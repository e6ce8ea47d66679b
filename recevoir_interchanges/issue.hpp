// The four outcomes of an interchange received, and what each is called in
// the journal, where its file goes and how it is announced: one table.
#pragma once

#include <optional>
#include <string_view>

#include "recevoir_interchanges/messages.hpp"

enum class Issue { accepte, refuse, erreur, doublon };

struct DescriptionIssue {
    Issue issue;
    std::string_view json;    // in the journal's "issue" field
    std::string_view dossier; // the folder of the deposit it goes to
    const char* annonce;      // after the name on standard error, ISO-8859-1
};

inline constexpr DescriptionIssue ISSUES[] = {
    {Issue::accepte, "accepte", "acceptes", MSG_ANNONCE_ACCEPTE},
    {Issue::refuse, "refuse", "refuses", MSG_ANNONCE_REFUSE},
    {Issue::erreur, "erreur", "erreurs", MSG_ANNONCE_ERREUR},
    {Issue::doublon, "doublon", "doublons", MSG_ANNONCE_DOUBLON},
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
