// Builds an interchange that carries a signed group and its AUTACK, with
// every signature element where the verifier reads it.
#pragma once

#include <string>
#include <string_view>

#include "edifact/autack.hpp"

// UNB used when the caller gives none.
inline constexpr std::string_view UNB_PAR_DEFAUT = "UNB+UNOA:1+EMETTEUR:ZZ+DESTINATAIRE:ZZ+260101:1200+00000000000001'";

// Hexadecimal text (upper case) of the Base64 body of a PEM block: the form
// in which the accreditation carries the public key.
std::string cle_pem_vers_hexa(std::string_view pem);
