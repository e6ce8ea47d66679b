#include "outils/assembleur.hpp"

#include "commun/hexa.hpp"
#include "edifact/en_tete.hpp"
#include "edifact/segments.hpp"

#include <stdexcept>

std::string assembler_interchange(std::string_view entete_unb, std::string_view groupe, const ValeursAutack& valeurs)
{
    std::string interchange(entete_unb);
    interchange += groupe;
    const Parties parties = parties_de_l_autack(entete_unb, groupe);
    interchange += construire_autack(valeurs, parties.emetteur.identification, parties.destinataire.identification);
    const std::string reference = lire_en_tetes(entete_unb, groupe).reference;
    interchange += "UNZ+2+" + (reference.empty() ? std::string("1") : texte_libere(reference)) + '\'';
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
