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
// clang-format on
