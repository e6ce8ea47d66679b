/*
 * Takes the Base64 characters out of a PEM block and writes each one in hexadecimal.
 */
#include "outils/assembleur.hpp"

#include "commun/hexa.hpp"

#include <stdexcept>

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
    // The Base64 characters themselves are encoded, without being decoded first: 'M' (0x4D) gives
    // 4D, so 392 characters give 784 digits.
    return texte_hexa({reinterpret_cast<const unsigned char*>(base64.data()), base64.size()});
}
