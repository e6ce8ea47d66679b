// Messages of recevoir_interchanges, as ISO-8859-1 bytes. Each is preceded
// by its text in UTF-8.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

inline constexpr char MSG_USAGE_FIN[] = " [--une-fois] [--stabilite SECONDES] [--accepter-non-couvert] [--arrivee|--en-cours|--acceptes|--refuses|--erreurs|--doublons DOSSIER] <depot>\n";
// Erreur : dépôt inutilisable : 
inline constexpr char MSG_DEPOT_INUTILISABLE_DEBUT[] = "Erreur : d\xE9" "p\xF4" "t inutilisable : ";
// Erreur : le dépôt 
inline constexpr char MSG_DEPOT_VERROUILLE_DEBUT[] = "Erreur : le d\xE9" "p\xF4" "t ";
//  est déjà traité par un autre recevoir_interchanges
inline constexpr char MSG_DEPOT_VERROUILLE_FIN[] = " est d\xE9" "j\xE0" " trait\xE9" " par un autre recevoir_interchanges\n";
// Erreur de lecture du journal du dépôt 
inline constexpr char MSG_JOURNAL_ILLISIBLE_DEBUT[] = "Erreur de lecture du journal du d\xE9" "p\xF4" "t ";
// contenu non couvert par la signature
inline constexpr char MSG_NON_COUVERT[] = "contenu non couvert par la signature";
// déjà accepté : même émetteur et même référence (UNB), ou même signature
inline constexpr char MSG_DOUBLON[] = "d\xE9" "j\xE0" " accept\xE9" " : m\xEA" "me \xE9" "metteur et m\xEA" "me r\xE9" "f\xE9" "rence (UNB), ou m\xEA" "me signature";
// n'est pas un fichier ordinaire : lien symbolique
inline constexpr char MSG_NATURE_LIEN[] = "n'est pas un fichier ordinaire : lien symbolique";
// n'est pas un fichier ordinaire : tube nommé
inline constexpr char MSG_NATURE_TUBE[] = "n'est pas un fichier ordinaire : tube nomm\xE9";
inline constexpr char MSG_NATURE_REPERTOIRE[] = "n'est pas un fichier ordinaire : r\xE9" "pertoire";
inline constexpr char MSG_NATURE_SOCKET[] = "n'est pas un fichier ordinaire : socket";
// n'est pas un fichier ordinaire : périphérique
inline constexpr char MSG_NATURE_PERIPHERIQUE[] = "n'est pas un fichier ordinaire : p\xE9" "riph\xE9" "rique";
//  : accepté
inline constexpr char MSG_ANNONCE_ACCEPTE[] = " : accept\xE9";
//  : refusé
inline constexpr char MSG_ANNONCE_REFUSE[] = " : refus\xE9";
inline constexpr char MSG_ANNONCE_DOUBLON[] = " : doublon";
inline constexpr char MSG_ANNONCE_ERREUR[] = " : erreur";
//  : pas encore stable, laissé pour un prochain passage
inline constexpr char MSG_PAS_STABLE[] = " : pas encore stable, laiss\xE9" " pour un prochain passage\n";
//  : non traité, laissé dans en_cours/ pour un prochain passage
inline constexpr char MSG_NON_TRAITE[] = " : non trait\xE9" ", laiss\xE9" " dans en_cours/ pour un prochain passage\n";
// Erreur : impossible de prendre le fichier 
inline constexpr char MSG_RECLAMATION_DEBUT[] = "Erreur : impossible de prendre le fichier ";
// Erreur de synchronisation des répertoires du dépôt
// Erreur d'écriture de l'index du journal (journal.index) du dépôt 
inline constexpr char MSG_INDEX_DEBUT[] = "Erreur d'\xE9" "criture de l'index du journal (journal.index) du d\xE9" "p\xF4" "t ";
inline constexpr char MSG_SYNCHRO_DEPOT[] = "Erreur de synchronisation des r\xE9" "pertoires du d\xE9" "p\xF4" "t\n";
// Reçoit les interchanges EDIFACT qu'un partenaire dépose dans DEPOT/arrivee/ :
// chacun, une fois stable, est vérifié comme par controler_signature --sortie,
// puis rangé une seule fois dans acceptes/ (la copie vérifiée), refuses/,
// erreurs/ ou doublons/ (tel que reçu), jamais par-dessus un autre fichier,
// et décrit par une ligne de DEPOT/journal.jsonl.
//
//   --une-fois               traite ce qui est là, puis termine
//   --stabilite SECONDES     un fichier n'est pris qu'inchangé depuis ce temps
//                            (2 par défaut)
//   --accepter-non-couvert   accepte un interchange qui porte, après son
//                            AUTACK, du contenu que la signature ne couvre pas
//   --arrivee, --en-cours, --acceptes, --refuses, --erreurs, --doublons DOSSIER
//                            place ce dossier ailleurs que dans DEPOT (sur le
//                            même système de fichiers)
//   --help                   affiche cette aide
//   --version                affiche la version et l'empreinte de la clé attendue
//   --                       termine les options
//
// Sans --une-fois, surveille arrivee/ jusqu'à SIGTERM ou SIGINT.
// Code de sortie : 0 quand chaque fichier pris a été rangé, 1 sinon.
// Voir : man recevoir_interchanges
inline constexpr char MSG_AIDE[] = "Re\xE7" "oit les interchanges EDIFACT qu'un partenaire d\xE9" "pose dans DEPOT/arrivee/ :\nchacun, une fois stable, est v\xE9" "rifi\xE9" " comme par controler_signature --sortie,\npuis rang\xE9" " une seule fois dans acceptes/ (la copie v\xE9" "rifi\xE9" "e), refuses/,\nerreurs/ ou doublons/ (tel que re\xE7" "u), jamais par-dessus un autre fichier,\net d\xE9" "crit par une ligne de DEPOT/journal.jsonl.\n\n  --une-fois               traite ce qui est l\xE0" ", puis termine\n  --stabilite SECONDES     un fichier n'est pris qu'inchang\xE9" " depuis ce temps\n                           (2 par d\xE9" "faut)\n  --accepter-non-couvert   accepte un interchange qui porte, apr\xE8" "s son\n                           AUTACK, du contenu que la signature ne couvre pas\n  --arrivee, --en-cours, --acceptes, --refuses, --erreurs, --doublons DOSSIER\n                           place ce dossier ailleurs que dans DEPOT (sur le\n                           m\xEA" "me syst\xE8" "me de fichiers)\n  --help                   affiche cette aide\n  --version                affiche la version et l'empreinte de la cl\xE9" " attendue\n  --                       termine les options\n\nSans --une-fois, surveille arrivee/ jusqu'\xE0" " SIGTERM ou SIGINT.\nCode de sortie : 0 quand chaque fichier pris a \xE9" "t\xE9" " rang\xE9" ", 1 sinon.\nVoir : man recevoir_interchanges\n";
// clang-format on
