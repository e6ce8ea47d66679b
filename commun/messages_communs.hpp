// Messages of the file digest, in ISO-8859-1: "\xE0" is a-grave.
#pragma once

inline constexpr char MSG_INIT_EMPREINTE[] =
    "Erreur d'initialisation du contexte pour le calcul de l'empreinte SHA256\n";
// "Erreur de mise à jour du contexte pour le calcul de l'empreinte SHA256"
inline constexpr char MSG_MAJ_EMPREINTE[] =
    "Erreur de mise \xE0 jour du contexte pour le calcul de l'empreinte SHA256\n";
inline constexpr char MSG_FIN_EMPREINTE[] = "Erreur de calcul de l'empreinte SHA256\n";
