// Messages of the signing pieces, as ISO-8859-1 bytes. Each is preceded by
// its text in UTF-8.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

// Erreur de lecture de la clé privée
inline constexpr char MSG_LECTURE_CLE_PRIVEE[] = "Erreur de lecture de la cl\xE9" " priv\xE9" "e\n";
inline constexpr char MSG_HORLOGE[] = "Erreur de lecture de la date et de l'heure courantes\n";
// Erreur d'allocation mémoire pour la signature à calculer
inline constexpr char MSG_ALLOCATION[] = "Erreur d'allocation m\xE9" "moire pour la signature \xE0" " calculer\n";
inline constexpr char MSG_CALCUL_SIGNATURE[] = "Erreur de calcul de signature\n";
// Erreur : la phrase secrète ne se donne pas sur la ligne de commande (pass:), où tout utilisateur de la machine la verrait (ps) ; utilisez file:CHEMIN, fd:N ou env:VARIABLE
inline constexpr char MSG_PHRASE_EN_CLAIR[] = "Erreur : la phrase secr\xE8" "te ne se donne pas sur la ligne de commande (pass:), o\xF9" " tout utilisateur de la machine la verrait (ps) ; utilisez file:CHEMIN, fd:N ou env:VARIABLE\n";
// Erreur : source de phrase secrète inconnue (file:CHEMIN, fd:N ou env:VARIABLE)
inline constexpr char MSG_PHRASE_SOURCE_INCONNUE[] = "Erreur : source de phrase secr\xE8" "te inconnue (file:CHEMIN, fd:N ou env:VARIABLE)\n";
// Erreur : source de phrase secrète de forme inconnue : 
inline constexpr char MSG_PHRASE_FORME_INCONNUE_DEBUT[] = "Erreur : source de phrase secr\xE8" "te de forme inconnue : ";
//  (file:CHEMIN, fd:N ou env:VARIABLE)
inline constexpr char MSG_PHRASE_FORME_INCONNUE_FIN[] = " (file:CHEMIN, fd:N ou env:VARIABLE)\n";
// Erreur : la phrase secrète ne se lit pas depuis un terminal (
inline constexpr char MSG_PHRASE_TERMINAL_DEBUT[] = "Erreur : la phrase secr\xE8" "te ne se lit pas depuis un terminal (";
// ), où elle s'afficherait ; sans --phrase-secrete, la clé chiffrée la demande sans l'afficher
inline constexpr char MSG_PHRASE_TERMINAL_FIN[] = "), o\xF9" " elle s'afficherait ; sans --phrase-secrete, la cl\xE9" " chiffr\xE9" "e la demande sans l'afficher\n";
// Erreur de lecture de la phrase secrète depuis 
inline constexpr char MSG_PHRASE_ILLISIBLE_DEBUT[] = "Erreur de lecture de la phrase secr\xE8" "te depuis ";
// clang-format on
