// Messages both programs write, in ISO-8859-1: "\xE0" is a-grave.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

inline constexpr char MSG_INIT_EMPREINTE[] =
    "Erreur d'initialisation du contexte pour le calcul de l'empreinte SHA256\n";
// "Erreur de mise à jour du contexte pour le calcul de l'empreinte SHA256"
inline constexpr char MSG_MAJ_EMPREINTE[] =
    "Erreur de mise \xE0 jour du contexte pour le calcul de l'empreinte SHA256\n";
inline constexpr char MSG_FIN_LIGNE[] = "\n";
inline constexpr char MSG_USAGE_DEBUT[] = "Usage : ";
// Erreur d'écriture sur la sortie standard
inline constexpr char MSG_ECRITURE_SORTIE[] = "Erreur d'\xE9" "criture sur la sortie standard\n";
inline constexpr char MSG_FIN_EMPREINTE[] = "Erreur de calcul de l'empreinte SHA256\n";
// clang-format on
