// Messages of the signing pieces, as ISO-8859-1 bytes. Each is preceded by
// its text in UTF-8.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

// Erreur de lecture de la clé privée
inline constexpr char MSG_LECTURE_CLE_PRIVEE[] = "Erreur de lecture de la cl\xE9" " priv\xE9" "e\n";
inline constexpr char MSG_HORLOGE[] = "Erreur de lecture de la date et de l'heure courantes\n";
// Erreur d'allocation mémoire pour la signature à calculer
inline constexpr char MSG_ALLOCATION[] = "Erreur d'allocation m\xE9" "moire pour la signature \xE0" " calculer\n";
inline constexpr char MSG_CALCUL_SIGNATURE[] = "Erreur de calcul de signature\n";
// clang-format on
