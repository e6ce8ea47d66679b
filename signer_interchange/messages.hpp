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
//    ou : signer_interchange --repertoire DOSSIER [--cle CLE] INTERCHANGE...
//
// Signe un interchange EDIFACT entier : trouve son premier groupe fonctionnel,
// le signe comme calculer_signature, et écrit l'interchange avec l'AUTACK placé
// après le groupe et le compteur du UNZ augmenté de un. La sortie « - » est la
// sortie standard ; la clé se choisit comme pour calculer_signature. Avec
// --repertoire, chaque interchange est signé dans DOSSIER sous son propre nom,
// la clé n'étant lue et déverrouillée qu'une fois ; un refus n'arrête pas les
// autres, et une dernière ligne compte les signés et les refusés.
//
//   --repertoire DOSSIER     signe plusieurs interchanges dans DOSSIER
//   --cle CLE                avec --repertoire, le fichier de clé privée
//   --phrase-secrete SOURCE  phrase secrète de la clé chiffrée, lue depuis
//                            file:CHEMIN, fd:N ou env:VARIABLE
//   --help                   affiche cette aide
//   --version                affiche la version
//   --                       termine les options
//
// Code de sortie : 0 quand tout est signé et écrit en entier, 1 sur toute
// erreur ou tout refus (rien n'est alors écrit pour l'interchange refusé).
// Voir : man signer_interchange
inline constexpr char MSG_AIDE[] = "   ou : signer_interchange --repertoire DOSSIER [--cle CLE] INTERCHANGE...\n\nSigne un interchange EDIFACT entier : trouve son premier groupe fonctionnel,\nle signe comme calculer_signature, et \xE9" "crit l'interchange avec l'AUTACK plac\xE9" "\napr\xE8" "s le groupe et le compteur du UNZ augment\xE9" " de un. La sortie \xAB" " - \xBB" " est la\nsortie standard ; la cl\xE9" " se choisit comme pour calculer_signature. Avec\n--repertoire, chaque interchange est sign\xE9" " dans DOSSIER sous son propre nom,\nla cl\xE9" " n'\xE9" "tant lue et d\xE9" "verrouill\xE9" "e qu'une fois ; un refus n'arr\xEA" "te pas les\nautres, et une derni\xE8" "re ligne compte les sign\xE9" "s et les refus\xE9" "s.\n\n  --repertoire DOSSIER     signe plusieurs interchanges dans DOSSIER\n  --cle CLE                avec --repertoire, le fichier de cl\xE9" " priv\xE9" "e\n  --phrase-secrete SOURCE  phrase secr\xE8" "te de la cl\xE9" " chiffr\xE9" "e, lue depuis\n                           file:CHEMIN, fd:N ou env:VARIABLE\n  --help                   affiche cette aide\n  --version                affiche la version\n  --                       termine les options\n\nCode de sortie : 0 quand tout est sign\xE9" " et \xE9" "crit en entier, 1 sur toute\nerreur ou tout refus (rien n'est alors \xE9" "crit pour l'interchange refus\xE9" ").\nVoir : man signer_interchange\n";
// Non signé : 
inline constexpr char MSG_LOT_REFUS_DEBUT[] = "Non sign\xE9" " : ";
// Erreur : un interchange du même nom est déjà signé dans ce lot : 
inline constexpr char MSG_LOT_MEME_NOM_DEBUT[] = "Erreur : un interchange du m\xEA" "me nom est d\xE9" "j\xE0" " sign\xE9" " dans ce lot : ";
// Erreur : 
inline constexpr char MSG_LOT_ENTREE_SPECIALE_DEBUT[] = "Erreur : ";
//  n'est pas un fichier ordinaire (tube nommé, périphérique, répertoire) : il n'est pas lu
inline constexpr char MSG_LOT_ENTREE_SPECIALE_FIN[] = " n'est pas un fichier ordinaire (tube nomm\xE9" ", p\xE9" "riph\xE9" "rique, r\xE9" "pertoire) : il n'est pas lu\n";
// Erreur : 
inline constexpr char MSG_LOT_SORTIE_SPECIALE_DEBUT[] = "Erreur : ";
//  existe et n'est pas un fichier ordinaire (lien symbolique, tube nommé, périphérique, répertoire) : rien n'y est écrit
inline constexpr char MSG_LOT_SORTIE_SPECIALE_FIN[] = " existe et n'est pas un fichier ordinaire (lien symbolique, tube nomm\xE9" ", p\xE9" "riph\xE9" "rique, r\xE9" "pertoire) : rien n'y est \xE9" "crit\n";
// Erreur d'ouverture du répertoire de sortie 
inline constexpr char MSG_LOT_REPERTOIRE_DEBUT[] = "Erreur d'ouverture du r\xE9" "pertoire de sortie ";
// Erreur de synchronisation du répertoire 
inline constexpr char MSG_LOT_SYNCHRO_DEBUT[] = "Erreur de synchronisation du r\xE9" "pertoire ";
//  : les interchanges signés y sont en place, mais leurs noms pourraient ne pas survivre à une coupure de courant
inline constexpr char MSG_LOT_SYNCHRO_FIN[] = " : les interchanges sign\xE9" "s y sont en place, mais leurs noms pourraient ne pas survivre \xE0" " une coupure de courant\n";
// Interchanges signés : %lu ; refusés : %lu
inline constexpr char MSG_LOT_BILAN[] = "Interchanges sign\xE9" "s : %lu ; refus\xE9" "s : %lu\n";
// clang-format on
