#include "outils/assembleur.hpp"

#include "commun/hexa.hpp"

#include <stdexcept>

namespace {

// The reference of the interchange: fifth data element of UNB.
std::string reference_interchange(std::string_view unb)
{
    std::size_t debut = 0;
    for (int element = 0; element < 5; ++element) {
        debut = unb.find('+', debut);
        if (debut == std::string_view::npos) return "1";
        ++debut;
    }
    const std::size_t fin = unb.find_first_of("+'", debut);
    return std::string(unb.substr(debut, fin - debut));
}

} // namespace

std::string assembler_interchange(std::string_view entete_unb, std::string_view groupe, const ValeursAutack& valeurs)
{
    std::string interchange(entete_unb);
    interchange += groupe;
    interchange += construire_autack(valeurs);
    interchange += "UNZ+2+" + reference_interchange(entete_unb) + '\'';
    return interchange;
}

std::string cle_pem_vers_hexa(std::string_view pem)
{
    const std::size_t debut = pem.find('\n', pem.find("-----BEGIN "));
    const std::size_t fin = pem.find("-----END ");
    if (debut == std::string_view::npos || fin == std::string_view::npos || fin < debut)
        throw std::invalid_argument("bloc PEM attendu");
    std::string base64;
    for (const char c : pem.substr(debut, fin - debut)) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') base64 += c;
    }
    return texte_hexa({reinterpret_cast<const unsigned char*>(base64.data()), base64.size()});
}
