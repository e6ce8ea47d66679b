#include "edifact/autack.hpp"

#include <cassert>

#include "edifact/tailles.hpp"

namespace {

// UNH: 21 bytes, so that with "USB+1+" the date starts 28 bytes after the
// apostrophe that ends UNE.
constexpr std::string_view UNH = "UNH+01+AUTACK:4:1:UN'";
constexpr std::string_view DEBUT_USB = "USB+1+";
static_assert(UNH.size() + DEBUT_USB.size() + 1 == DECALAGE_DATE);

// USR up to the key text: "USR+" and 74 bytes, so that the key text starts
// 78 bytes after the U of USR.
std::string debut_usr()
{
    std::string usr = "USR+3:KESTA:PARTENAIRE EDI+1:RSA:2048:65537+1:20260101:20301231+";
    usr.append(DECALAGE_CLE - usr.size() - 1, '0');
    usr += '+';
    return usr;
}

constexpr std::string_view DEBUT_USY = "USY+1+1:";
static_assert(DEBUT_USY.size() == DECALAGE_SIGNATURE);

} // namespace

std::string construire_autack(const ValeursAutack& valeurs, std::string_view emetteur, std::string_view destinataire)
{
    assert(valeurs.date_heure.size() == TAILLE_DATE_HEURE);
    std::string autack(UNH);
    autack += DEBUT_USB;
    autack += valeurs.date_heure.substr(2, TAILLE_DATE_AUTACK) + ':' +
              valeurs.date_heure.substr(2 + TAILLE_DATE_AUTACK, TAILLE_HEURE_AUTACK);
    autack += "+1:";
    autack += emetteur;
    autack += "+2:";
    autack += destinataire;
    autack += '\'';
    autack += "USH+7+1+3+1+2+1++++1:" + valeurs.date_heure + "00'";
    autack += debut_usr() + valeurs.cle_hexa + '\'';
    autack += std::string(DEBUT_USY) + valeurs.signature_hexa + '\'';
    autack += "UNT+6+01'";
    return autack;
}
