// Messages of calculer_signature, as ISO-8859-1 bytes. Each is preceded by
// its text in UTF-8. Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

inline constexpr char MSG_USAGE_FIN[] = " <fichier_des_donnees_UNG_a_signer> [<fichier_cle_privee_au_format_PEM>]\n";
// Erreur de lecture de la clé privée
inline constexpr char MSG_LECTURE_CLE_PRIVEE[] = "Erreur de lecture de la cl\xE9" " priv\xE9" "e\n";
inline constexpr char MSG_OUVERTURE_DONNEES_DEBUT[] = "Erreur d'ouvertue du fichier ";
inline constexpr char MSG_LECTURE_DONNEES_DEBUT[] = "Erreur de lecture du fichier ";
//  contenant les données à signer
inline constexpr char MSG_DONNEES_FIN[] = " contenant les donn\xE9" "es \xE0" " signer\n";
inline constexpr char MSG_DATE_HEURE_DEBUT[] = "Date et heure de signature (AAAAMMJJhhmm) : ";
inline constexpr char MSG_HORLOGE[] = "Erreur de lecture de la date et de l'heure courantes\n";
// Erreur d'allocation mémoire pour la signature à calculer
inline constexpr char MSG_ALLOCATION[] = "Erreur d'allocation m\xE9" "moire pour la signature \xE0" " calculer\n";
inline constexpr char MSG_CALCUL_SIGNATURE[] = "Erreur de calcul de signature\n";
// Signature calculée : 
inline constexpr char MSG_SIGNATURE_DEBUT[] = "Signature calcul\xE9" "e : ";
// clang-format on
