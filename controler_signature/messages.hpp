// Messages of controler_signature's command line, as ISO-8859-1 bytes. Each
// is preceded by its text in UTF-8.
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
// Code de sortie : 0 quand un verdict est donné (OK ou KO), 1 sur toute erreur.
// Voir : man controler_signature
inline constexpr char MSG_AIDE[] = "V\xE9" "rifie la signature du premier groupe fonctionnel (de UNG \xE0" " la fin de UNE)\nd'un interchange EDIFACT, port\xE9" "e par l'AUTACK qui le suit, contre la cl\xE9" "\npublique du partenaire fix\xE9" "e \xE0" " la construction. \xC9" "crit sur la sortie standard\n\xAB" " Signature OK ! \xBB" " ou \xAB" " Signature KO ! \xBB" ".\n\n  --sortie FICHIER  avec \xAB" " Signature OK ! \xBB" " seulement, \xE9" "crit dans FICHIER\n                    l'interchange entier tel qu'il a \xE9" "t\xE9" " v\xE9" "rifi\xE9" "\n  --help            affiche cette aide\n  --version         affiche la version et l'empreinte de la cl\xE9" " attendue\n  --                termine les options\n\nCode de sortie : 0 quand un verdict est donn\xE9" " (OK ou KO), 1 sur toute erreur.\nVoir : man controler_signature\n";
// clang-format on
