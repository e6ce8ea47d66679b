// Messages of the EDIFACT reading that every program shares: finding the
// first group and what may stand before it. Written in UTF-8, they are
// ISO-8859-1 bytes once compiled (latin1.hpp).
#pragma once

#include "commun/latin1.hpp"

// Each message stays on one line, whatever its length.
// clang-format off

inline constexpr auto MSG_UNG_ABSENT = latin1("Erreur : premier segment UNG (début des données signées) non trouvé\n");
inline constexpr auto MSG_UNE_ABSENT = latin1("Erreur : premier segment UNE (fin des données signées) non trouvé\n");
inline constexpr auto MSG_FIN_UNE_ABSENTE = latin1("Erreur : fin du premier segment UNE (données signées) non trouvée\n");
inline constexpr auto MSG_UNA_DEBUT = latin1("Erreur : le segment UNA déclare les séparateurs « ");
inline constexpr auto MSG_UNA_RESERVE_DEBUT = latin1("Erreur : le segment UNA déclare le caractère réservé « ");
inline constexpr auto MSG_UNA_RESERVE_FIN = latin1(" », qui est aussi un séparateur ou la marque décimale\n");
inline constexpr auto MSG_UNA_FIN = latin1(" » (composants, éléments, libération, fin de segment) ; seuls « :+?' » sont pris en charge\n");
inline constexpr auto MSG_AVANT_UNG_DEBUT = latin1("Erreur : octets inattendus avant le premier groupe (UNG), à la position ");
inline constexpr auto MSG_AVANT_UNG_OCTETS = latin1(" : « ");
inline constexpr auto MSG_AVANT_UNG_FIN = latin1(" »\n");
inline constexpr auto MSG_AVANT_UNG_BOM = latin1(" » (une marque d'ordre des octets UTF-8, BOM : l'interchange doit commencer par UNA, UNB ou UNG)\n");
// clang-format on
