// Messages of signer_interchange, as ISO-8859-1 bytes. Each is preceded by
// its text in UTF-8. Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

inline constexpr char MSG_USAGE_FIN[] = " <interchange_a_signer> <interchange_signe> [<fichier_cle_privee_au_format_PEM>]\n";
// Erreur : la clé privée n'est pas une clé RSA de 2048 bits
inline constexpr char MSG_CLE_PAS_2048[] = "Erreur : la cl\xE9" " priv\xE9" "e n'est pas une cl\xE9" " RSA de 2048 bits\n";
// Erreur : un AUTACK suit déjà le premier groupe fonctionnel
inline constexpr char MSG_AUTACK_PRESENT[] = "Erreur : un AUTACK suit d\xE9" "j\xE0" " le premier groupe fonctionnel\n";
// Erreur : nombre du segment UNZ illisible
inline constexpr char MSG_UNZ_ILLISIBLE[] = "Erreur : compteur du segment UNZ (fin de l'interchange) illisible\n";
// Signe un interchange EDIFACT entier : trouve son premier groupe fonctionnel,
// le signe comme calculer_signature, et écrit l'interchange avec l'AUTACK placé
// après le groupe et le compteur du UNZ augmenté de un. La sortie « - » est la
// sortie standard ; la clé se choisit comme pour calculer_signature.
//
//   --phrase-secrete SOURCE  phrase secrète de la clé chiffrée, lue depuis
//                            file:CHEMIN, fd:N ou env:VARIABLE
//   --help                   affiche cette aide
//   --version                affiche la version
//   --                       termine les options
//
// Code de sortie : 0 quand l'interchange signé est écrit en entier, 1 sur toute
// erreur (rien n'est alors écrit).
// Voir : man signer_interchange
inline constexpr char MSG_AIDE[] = "Signe un interchange EDIFACT entier : trouve son premier groupe fonctionnel,\nle signe comme calculer_signature, et \xE9" "crit l'interchange avec l'AUTACK plac\xE9" "\napr\xE8" "s le groupe et le compteur du UNZ augment\xE9" " de un. La sortie \xAB" " - \xBB" " est la\nsortie standard ; la cl\xE9" " se choisit comme pour calculer_signature.\n\n  --phrase-secrete SOURCE  phrase secr\xE8" "te de la cl\xE9" " chiffr\xE9" "e, lue depuis\n                           file:CHEMIN, fd:N ou env:VARIABLE\n  --help                   affiche cette aide\n  --version                affiche la version\n  --                       termine les options\n\nCode de sortie : 0 quand l'interchange sign\xE9" " est \xE9" "crit en entier, 1 sur toute\nerreur (rien n'est alors \xE9" "crit).\nVoir : man signer_interchange\n";
// clang-format on
