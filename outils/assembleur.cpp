#include "assembleur.hpp"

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

// USR up to the key text: "'USR+" and 74 bytes, so that the key text
// starts 79 bytes after the apostrophe.
std::string debut_usr()
{
    std::string usr = "USR+3:KESTA:PARTENAIRE EDI+1:RSA:2048:65537+1:20260101:20301231+";
    usr.append(78 - usr.size() - 1, '0');
    usr += '+';
    return usr;
}

} // namespace

std::string assembler_interchange(std::string_view entete_unb, std::string_view groupe, const ValeursAutack& valeurs)
{
    if (valeurs.date_heure.size() != 12) throw std::invalid_argument("date_heure : AAAAMMJJhhmm attendu");
    const std::string date = valeurs.date_heure.substr(2, 6);
    const std::string heure = valeurs.date_heure.substr(8, 4);

    std::string interchange(entete_unb);
    interchange += groupe;
    // The date starts 28 bytes after the apostrophe that ends UNE: the 21
    // bytes of UNH, then "USB+1+".
    interchange += "UNH+01+AUTACK:4:1:UN'";
    interchange += "USB+1+" + date + ':' + heure + "+1:EMETTEUR+2:DESTINATAIRE'";
    interchange += "USH+7+1+3+1+2+1++++1:" + valeurs.date_heure + "00'";
    interchange += debut_usr() + valeurs.cle_hexa + '\'';
    // The signature starts 9 bytes after the apostrophe before USY.
    interchange += "USY+1+1:" + valeurs.signature_hexa + '\'';
    interchange += "UNT+6+01'";
    interchange += "UNZ+2+" + reference_interchange(entete_unb) + '\'';
    return interchange;
}

std::string cle_pem_vers_hexa(std::string_view pem)
{
    static constexpr char chiffres[] = "0123456789ABCDEF";
    const std::size_t debut = pem.find('\n', pem.find("-----BEGIN "));
    const std::size_t fin = pem.find("-----END ");
    if (debut == std::string_view::npos || fin == std::string_view::npos || fin < debut)
        throw std::invalid_argument("bloc PEM attendu");
    std::string hexa;
    for (const char c : pem.substr(debut, fin - debut)) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        const auto octet = static_cast<unsigned char>(c);
        hexa += chiffres[octet >> 4];
        hexa += chiffres[octet & 0x0F];
    }
    return hexa;
}
