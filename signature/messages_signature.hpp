// Messages of the signing pieces, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

inline constexpr auto MSG_LECTURE_CLE_PRIVEE = latin1("Erreur de lecture de la clé privée\n");
inline constexpr auto MSG_PHRASE_PROBABLEMENT_FAUSSE = latin1("La clé est chiffrée et n'a pas pu être déchiffrée : la phrase secrète est probablement fausse.\n");
inline constexpr char MSG_HORLOGE[] = "Erreur de lecture de la date et de l'heure courantes\n";
inline constexpr auto MSG_ALLOCATION = latin1("Erreur d'allocation mémoire pour la signature à calculer\n");
inline constexpr char MSG_CALCUL_SIGNATURE[] = "Erreur de calcul de signature\n";
inline constexpr auto MSG_PHRASE_EN_CLAIR = latin1("Erreur : la phrase secrète ne se donne pas sur la ligne de commande (pass:), où tout utilisateur de la machine la verrait (ps) ; utilisez file:CHEMIN, fd:N ou env:VARIABLE\n");
inline constexpr auto MSG_VALEUR_PHRASE = latin1("file:CHEMIN, fd:N (un descripteur, 0 ou plus) ou env:VARIABLE");
inline constexpr auto MSG_PHRASE_SOURCE_INCONNUE = latin1("Erreur : source de phrase secrète inconnue (file:CHEMIN, fd:N ou env:VARIABLE)\n");
inline constexpr auto MSG_PHRASE_FORME_INCONNUE_DEBUT = latin1("Erreur : source de phrase secrète de forme inconnue : ");
//  (file:CHEMIN, fd:N ou env:VARIABLE)
inline constexpr char MSG_PHRASE_FORME_INCONNUE_FIN[] = " (file:CHEMIN, fd:N ou env:VARIABLE)\n";
inline constexpr auto MSG_PHRASE_TERMINAL_DEBUT = latin1("Erreur : la phrase secrète ne se lit pas depuis un terminal (");
inline constexpr auto MSG_PHRASE_TERMINAL_FIN = latin1("), où elle s'afficherait ; sans --phrase-secrete, la clé chiffrée la demande sans l'afficher\n");
inline constexpr auto MSG_PHRASE_ILLISIBLE_DEBUT = latin1("Erreur de lecture de la phrase secrète depuis ");
inline constexpr auto MSG_PHRASE_VARIABLE_ABSENTE = latin1(" : variable d'environnement absente\n");
// clang-format on
