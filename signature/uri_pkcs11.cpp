/*
 * Splits a pkcs11: URI into attributes, then either rebuilds it in a form fit for a message or
 * looks for the first reason it can match nothing. Both public functions take the same list from
 * attributs and tell path from query by comparing an index with dans_le_chemin. They look names up
 * in one table, where an attribute without '=' counts as unknown. The pieces are views into the
 * caller's text, which must outlive them; only the value check decodes %XX.
 */
#include "signature/uri_pkcs11.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <set>
#include <vector>

#include "commun/hexa.hpp"
#include "signature/messages_signature.hpp"

namespace {

constexpr std::string_view SCHEMA = "pkcs11:";
constexpr std::string_view CACHE = "...";
// The largest size_t, so the length test in choix_impossible can never be true for these
// attributes.
constexpr std::size_t SANS_LIMITE = std::numeric_limits<std::size_t>::max();

// An attribute p11-kit reads, with the size of the token's field its value
// is compared with (SANS_LIMITE: none), and whether it is text (a NUL in
// it is never part of a label) rather than bytes (id).
struct AttributConnu {
    std::string_view nom;
    // Counted in bytes once decoded: "%C3%A9" takes 2 of them, not 6.
    std::size_t taille;
    bool texte;
};

constexpr AttributConnu ATTRIBUTS[] = {
    {"token", 32, true},
    {"manufacturer", 32, true},
    {"serial", 16, true},
    {"model", 16, true},
    {"library-manufacturer", 32, true},
    {"library-description", 32, true},
    {"library-version", SANS_LIMITE, true},
    {"slot-description", 64, true},
    {"slot-manufacturer", 32, true},
    {"slot-id", SANS_LIMITE, true},
    {"object", SANS_LIMITE, true},
    {"type", SANS_LIMITE, true},
    {"object-type", SANS_LIMITE, true},
    {"objecttype", SANS_LIMITE, true},
    {"id", SANS_LIMITE, false},
    {"module-name", SANS_LIMITE, true},
    {"module-path", SANS_LIMITE, true},
    {"pin-value", SANS_LIMITE, true},
    {"pin-source", SANS_LIMITE, true},
};

const AttributConnu* attribut_connu(std::string_view nom)
{
    const auto trouve =
        std::find_if(std::begin(ATTRIBUTS), std::end(ATTRIBUTS), [&](const AttributConnu& a) { return a.nom == nom; });
    return trouve == std::end(ATTRIBUTS) ? nullptr : trouve;
}

// Both names must stay in ATTRIBUTS too: uri_montrable asks this only of attributes found there.
bool attribut_du_pin(std::string_view nom)
{
    return nom == "pin-value" || nom == "pin-source";
}

struct Attribut {
    std::string_view nom;
    std::optional<std::string_view> valeur; // none without '='
};

// The path's attributes, then the query's; empty ones left out.
std::vector<Attribut> attributs(std::string_view uri, std::size_t& dans_le_chemin)
{
    std::vector<Attribut> lus;
    const auto lire = [&](std::string_view partie, char separateur) {
        while (!partie.empty()) {
            // The last piece has no separator: npos is brought down to the size here, and the step
            // past the separator is bounded likewise below, since remove_prefix must not go beyond
            // the end.
            const std::size_t fin = std::min(partie.find(separateur), partie.size());
            const std::string_view morceau = partie.substr(0, fin);
            partie.remove_prefix(std::min(fin + 1, partie.size()));
            if (morceau.empty()) continue;
            const std::size_t egal = morceau.find('=');
            if (egal == std::string_view::npos) {
                lus.push_back({morceau, std::nullopt});
            } else {
                // Cut at the first '=' only, so a value may hold others: "id=a=b" gives "id" and
                // "a=b".
                lus.push_back({morceau.substr(0, egal), morceau.substr(egal + 1)});
            }
        }
    };
    if (uri.starts_with(SCHEMA)) uri.remove_prefix(SCHEMA.size());
    const std::size_t question = uri.find('?');
    lire(uri.substr(0, question), ';');
    // Entries below this index come from the path, the rest from the query.
    dans_le_chemin = lus.size();
    if (question != std::string_view::npos) lire(uri.substr(question + 1), '&');
    return lus;
}

// The value with its %XX decoded; nothing when one is not two hex digits.
std::optional<std::string> decoder(std::string_view valeur)
{
    std::string octets;
    for (std::size_t i = 0; i < valeur.size(); ++i) {
        if (valeur[i] != '%') {
            octets += valeur[i];
            continue;
        }
        // Both digits must lie within the value: "%4" at its end gives -1, and the second digit is
        // then not read at all. "%2D" gives 2 * 16 + 13 = 45, a '-'.
        const int fort = i + 2 < valeur.size() ? valeur_chiffre_hexa(valeur[i + 1]) : -1;
        const int faible = fort >= 0 ? valeur_chiffre_hexa(valeur[i + 2]) : -1;
        if (faible < 0) return std::nullopt;
        octets += static_cast<char>(fort * 16 + faible);
        i += 2;
    }
    return octets;
}

// A slot number, and never the one that means "none asked".
bool numero_de_fente(std::string_view chiffres)
{
    unsigned long fente = 0;
    const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), fente);
    // The whole text must be digits: "12a" stops the parse early, and "-1" fails because an
    // unsigned parse takes no sign.
    return !chiffres.empty() && erreur == std::errc() && fin == chiffres.data() + chiffres.size() &&
           fente != std::numeric_limits<unsigned long>::max();
}

} // namespace

std::string uri_montrable(std::string_view uri, bool analysee)
{
    std::size_t dans_le_chemin = 0;
    const std::vector<Attribut> lus = attributs(uri, dans_le_chemin);
    std::string montre(SCHEMA);
    bool requete = false;
    bool premier = true;
    for (std::size_t i = 0; i < lus.size(); ++i) {
        const Attribut& a = lus[i];
        const AttributConnu* connu = a.valeur ? attribut_connu(a.nom) : nullptr;
        // Passed over before the '?' is written, so a query holding just a PIN leaves no trace:
        // "pkcs11:token=A?pin-value=1" is shown as "pkcs11:token=A".
        if (connu != nullptr && attribut_du_pin(a.nom)) continue;
        if (i >= dans_le_chemin && !requete) {
            montre += '?';
            requete = true;
            premier = true;
        }
        if (!premier) montre += requete ? '&' : ';';
        premier = false;
        if (connu == nullptr) {
            montre += CACHE;
        } else {
            montre += a.nom;
            montre += '=';
            if (analysee) {
                // Shown as written, still percent-encoded, so an encoded line feed or control byte
                // stays "%0A" in the message.
                montre += *a.valeur;
            } else {
                montre += CACHE;
            }
        }
    }
    return montre;
}

std::optional<ChoixImpossible> choix_impossible(std::string_view uri)
{
    std::size_t dans_le_chemin = 0;
    std::set<std::string_view> vus;
    const std::vector<Attribut> lus = attributs(uri, dans_le_chemin);
    for (std::size_t i = 0; i < lus.size(); ++i) {
        const Attribut& a = lus[i];
        const AttributConnu* connu = a.valeur ? attribut_connu(a.nom) : nullptr;
        // The query's own unknown attributes choose nothing: p11-kit passes
        // over them, as the URI's rules say.
        if (connu == nullptr && i >= dans_le_chemin) continue;
        if (connu == nullptr) return ChoixImpossible{{}, MSG_PKCS11_ATTRIBUT_INCONNU};
        // One set serves path and query, so a name given once in each is a duplicate too.
        if (!vus.insert(a.nom).second) return ChoixImpossible{connu->nom, MSG_PKCS11_ATTRIBUT_DOUBLE};
        const auto valeur = decoder(*a.valeur);
        if (!valeur) return ChoixImpossible{connu->nom, MSG_PKCS11_ATTRIBUT_MAL_CODE};
        // Looked for after decoding, as "%00" becomes a NUL only then.
        if (connu->texte && valeur->find('\0') != std::string::npos)
            return ChoixImpossible{connu->nom, MSG_PKCS11_ATTRIBUT_NUL};
        if (valeur->size() > connu->taille) return ChoixImpossible{connu->nom, MSG_PKCS11_ATTRIBUT_LONG};
        // Judged on the text as written, not the decoded value: "%31" is refused although it
        // decodes to "1".
        if (connu->nom == "slot-id" && !numero_de_fente(*a.valeur))
            return ChoixImpossible{connu->nom, MSG_PKCS11_ATTRIBUT_FENTE};
    }
    return std::nullopt;
}
