// The text of a pkcs11: URI (RFC 7512), as this program reads it beside
// p11-kit: what a message may show of it, and the choices no token can
// answer. The path's attributes are separated by ';', the query's
// (after the first '?') by '&', as p11-kit reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The URI as a message may show it, never a PIN: pin-value and
// pin-source are cut wherever they stand, in the path or the query; an
// attribute this program does not know is shown as "..." (a PIN typed
// there by mistake, or "pin%2Dvalue", which p11-kit takes for another
// name). A URI that p11-kit could not parse (analysee false) keeps only
// the names of its known attributes, each value shown as "...".
std::string uri_montrable(std::string_view uri, bool analysee);

// Why what the URI asks can match nothing: the attribute, by its name
// (known names only; empty for one this program does not know), and the
// end of the message that says why (ISO-8859-1, line feed included).
struct ChoixImpossible {
    std::string_view attribut;
    const char* raison;
};

// For a URI that p11-kit parsed: a text attribute holding a NUL (which
// p11-kit would cut there, or take for "none asked"), one longer than the
// token's field it is compared with, a slot-id that is not a slot number
// (empty, too large, or the value that means "none asked"), an attribute
// given twice, or one of the path this program does not know. Nothing when the URI
// asks what a token can be.
std::optional<ChoixImpossible> choix_impossible(std::string_view uri);
