// Messages of calculer_signature, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp). Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"
#include "signature/messages_signature.hpp"

inline constexpr char MSG_USAGE_FIN[] = " <fichier_des_donnees_UNG_a_signer> [<fichier_cle_privee_au_format_PEM>]\n";
// "ouvertue", missing its r: the established text, which callers match; kept as it is.
inline constexpr char MSG_OUVERTURE_DONNEES_DEBUT[] = "Erreur d'ouvertue du fichier ";
inline constexpr char MSG_LECTURE_DONNEES_DEBUT[] = "Erreur de lecture du fichier ";
inline constexpr auto MSG_DONNEES_FIN = latin1(" contenant les données à signer\n");
inline constexpr char MSG_DATE_HEURE_DEBUT[] = "Date et heure de signature (AAAAMMJJhhmm) : ";
inline constexpr auto MSG_SIGNATURE_DEBUT = latin1("Signature calculée : ");
// --help's text (the usage line comes before it).
inline constexpr auto MSG_AIDE = latin1("Signe un groupe fonctionnel EDIFACT (les octets de UNG à la fin de UNE) avec\nune clé privée RSA au format PEM et écrit la date et l'heure de signature\n(AAAAMMJJhhmm) et la signature en hexadécimal, à placer dans l'AUTACK.\nSans fichier de clé : la clé que nomme CALCULER_SIGNATURE_CLE_PRIVEE, sinon\nla clé installée. Une clé chiffrée demande sa phrase secrète.\n\n  --phrase-secrete SOURCE  phrase secrète de la clé chiffrée, lue depuis\n                           file:CHEMIN, fd:N ou env:VARIABLE\n  --help                   affiche cette aide\n  --version                affiche la version\n  --                       termine les options\n\nCode de sortie : 0 quand les deux lignes sont écrites, 1 sur toute erreur.\nVoir : man calculer_signature\n");
// clang-format on
