// Messages of the acknowledgements of receipt, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/latin1.hpp"

inline constexpr auto MSG_ERREUR_SIGNATURE_KO = latin1("la signature n'est pas celle du groupe signé");
inline constexpr auto MSG_ERREUR_CLE_REFUSEE = latin1("la clé n'est pas une clé de confiance de l'émetteur à cette date");
inline constexpr auto MSG_ERREUR_DATE = latin1("la date signée n'est pas une date, est en avance, ou précède sa clé");
inline constexpr auto MSG_ERREUR_NON_COUVERT = latin1("contenu non couvert par la signature");
inline constexpr auto MSG_PAS_UN_ACCUSE = latin1("le groupe signé n'est pas un accusé de réception (AUTACK SECACK) : ");
inline constexpr auto MSG_SEGMENT_ABSENT = latin1("segment absent ou mal formé : ");
inline constexpr auto MSG_EMPREINTE_ABSENTE = latin1("empreinte absente ou mal formée : ");
inline constexpr auto MSG_EMPREINTE_IMPOSSIBLE = latin1("Erreur de calcul d'une empreinte de l'accusé de réception\n");
inline constexpr char MSG_FIN_LIGNE_ACCUSE[] = "\n";
// clang-format on
