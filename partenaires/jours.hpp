// UTC days, as the partner file writes them (AAAA-MM-JJ) and as the
// machine's clock counts them: the number of days since 1970-01-01.
#pragma once

#include <optional>
#include <string>
#include <string_view>

using Jour = long;

// The day a text names; nothing for anything but a real date AAAA-MM-JJ.
std::optional<Jour> lire_jour(std::string_view texte);
std::string texte_jour(Jour jour);
// Today, by this machine's clock (time(2)), in UTC.
Jour aujourd_hui();
