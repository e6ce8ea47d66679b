#include "edifact/autack.hpp"

#include <cassert>

#include "edifact/segments.hpp"
#include "edifact/tailles.hpp"

namespace {

// Every literal below is the layout the verifier reads and its partners
// write: a field moved is a signature that no longer verifies.
//
// UNH: message reference 01 (repeated by UNT); message identifier S009:
// type AUTACK, version 4, release 1, agency UN. 21 bytes, so that with
// "USB+1+" the date starts 28 bytes after the apostrophe that ends UNE.
constexpr std::string_view UNH = "UNH+01+AUTACK:4:1:UN'";
// USB: response type (0503) 1, no acknowledgement expected; the security
// date and time follow (AAMMJJ:hhmm), then the interchange's sender and
// recipient, each after its component 1 and 2.
constexpr std::string_view DEBUT_USB = "USB+1+";
static_assert(UNH.size() + DEBUT_USB.size() + 1 == DECALAGE_DATE);

// USR up to the key text, the accreditation: its owner, the KESTA
// "partenaire EDI" key; its algorithm, RSA of 2048 bits with public
// exponent 65537; a validity, written and never read; then zeros, so that
// the key text starts 78 bytes after the U of USR.
std::string debut_usr()
{
    std::string usr = "USR+3:KESTA:PARTENAIRE EDI+1:RSA:2048:65537+1:20260101:20301231+";
    usr.append(DECALAGE_CLE - usr.size() - 1, '0');
    usr += '+';
    return usr;
}

// USY: security reference 1 (the header's), then the validation result,
// qualifier 1, whose value is the signature's hexadecimal text.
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
    autack += texte_libere(emetteur);
    autack += "+2:";
    autack += texte_libere(destinataire);
    autack += '\'';
    // USH: the security header's fixed codes, then its security date and
    // time, qualifier 1, in full (AAAAMMJJhhmm, seconds 00).
    autack += "USH+7+1+3+1+2+1++++1:" + valeurs.date_heure + "00'";
    autack += debut_usr() + valeurs.cle_hexa + '\'';
    autack += std::string(DEBUT_USY) + valeurs.signature_hexa + '\'';
    // UNT: six segments, UNH and UNT included; the UNH's reference.
    autack += "UNT+6+01'";
    return autack;
}

bool est_unh_d_autack(const SegmentDecoupe& segment)
{
    return segment.composant(0, 0) == "UNH" && segment.composant(2, 0) == "AUTACK";
}

bool commence_par_un_autack(std::string_view octets)
{
    const std::string_view segment = segment_en_tete(sans_sauts_de_ligne(octets));
    return etiquette_de(segment) == "UNH" && est_unh_d_autack(decouper_segment(segment));
}

std::string assembler_interchange(std::string_view entete_unb, std::string_view groupe, const ValeursAutack& valeurs)
{
    std::string interchange(entete_unb);
    interchange += groupe;
    const EnTetes en_tetes = lire_en_tetes(entete_unb, groupe);
    const Parties& parties = parties_de_l_echange(en_tetes);
    interchange += construire_autack(valeurs, parties.emetteur.identification, parties.destinataire.identification);
    const std::string& reference = en_tetes.reference;
    interchange += "UNZ+2+" + (reference.empty() ? std::string("1") : texte_libere(reference)) + '\'';
    return interchange;
}
