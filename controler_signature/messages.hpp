// Messages of controler_signature's command line, written in UTF-8
// and compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

inline constexpr char MSG_USAGE_FIN[] = " <fichier_a_controler>\n";
//  [--sortie <fichier_verifie>] <fichier_a_controler>
inline constexpr char MSG_AIDE_USAGE[] = " [--sortie <fichier_verifie>] <fichier_a_controler>\n";
// Vérifie la signature du premier groupe fonctionnel (de UNG à la fin de UNE)
// d'un interchange EDIFACT, portée par l'AUTACK qui le suit, contre la clé
// publique du partenaire fixée à la construction. Écrit sur la sortie standard
// « Signature OK ! » ou « Signature KO ! ».
//
//   --sortie FICHIER  avec « Signature OK ! » seulement, écrit dans FICHIER
//                     l'interchange entier tel qu'il a été vérifié
//   --help            affiche cette aide
//   --version         affiche la version et l'empreinte de la clé attendue
//   --                termine les options
//
inline constexpr auto MSG_AIDE = latin1("Vérifie la signature du premier groupe fonctionnel (de UNG à la fin de UNE)\nd'un interchange EDIFACT, portée par l'AUTACK qui le suit, contre la clé\npublique du partenaire fixée à la construction. Écrit sur la sortie standard\n« Signature OK ! » ou « Signature KO ! ».\n\n  --sortie FICHIER  avec « Signature OK ! » seulement, écrit dans FICHIER\n                    l'interchange entier tel qu'il a été vérifié\n  --help            affiche cette aide\n  --version         affiche la version et l'empreinte de la clé attendue\n  --                termine les options\n\nCode de sortie : 0 quand un verdict est donné (OK ou KO), 1 sur toute erreur.\nVoir : man controler_signature\n");
// clang-format on
