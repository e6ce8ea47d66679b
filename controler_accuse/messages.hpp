// Messages of controler_accuse, written in UTF-8 and compiled into
// ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// Supplies the wording of the verdict lines, the pending report, the help and the errors, largely
// as fragments that the callers join around escaped paths, party names and numbers. The spaces at
// a fragment's ends, and whether it ends in a line feed, are therefore part of how a line is
// built. Verdict lines go to standard output for scripts to read, so rewording one changes what
// they parse. The plain char arrays hold only ASCII; accented text has to go through latin1().
inline constexpr char MSG_USAGE_FIN[] = " [--partenaires FICHIER] ENVOYE ACCUSE\n";
inline constexpr auto MSG_AIDE_USAGE = latin1(" [--partenaires FICHIER] ENVOYE ACCUSE\n       controler_accuse [--partenaires FICHIER] [--delai DUREE] --en-attente ENVOYES ACCUSES\n");
// The exit codes repeat statut_de() and STATUT_A_SIGNALER, and 24h repeats the initial delai of
// controler_accuse(): change them together.
inline constexpr auto MSG_AIDE = latin1("Dit ce que prouve un accusé de réception (AUTACK SECACK) reçu d'un partenaire\npour un interchange signé qu'on lui a envoyé : sa signature, sous le fichier\ndes partenaires, son émetteur, l'interchange qu'il désigne et les empreintes\nde ce qui a été reçu.\n\n  --partenaires FICHIER    le fichier des partenaires (par défaut, celui\n                           installé, s'il existe)\n  --en-attente             pour chaque interchange signé du dossier ENVOYES,\n                           cherche son accusé dans le dossier ACCUSES et dit\n                           ceux qui sont refusés, sans preuve, illisibles,\n                           ou en attente depuis plus de DUREE\n  --delai DUREE            24h par défaut ; aussi 90m, 3600s, 2j ou 0\n  --help                   affiche cette aide\n  --version                affiche la version\n  --                       termine les options\n\nCode de sortie : 0 reçu et accepté ; 2 reçu et refusé ; 3 l'accusé ne prouve\nrien ; 1 le contrôle n'a pu se faire. Avec --en-attente : 0 rien à signaler,\n2 au moins un envoi refusé, sans preuve, en retard ou illisible, 1 le contrôle\nn'a pu se faire.\nVoir : man controler_accuse\n");
// lire_duree() takes whole numbers up to 100000000 and wants a unit except for 0: 90m gives 5400
// s, while 90 alone is refused.
inline constexpr auto MSG_VALEUR_DELAI = latin1("une durée : un nombre suivi de s, m, h ou j, ou 0");
inline constexpr auto MSG_ACCEPTE = latin1("Réception prouvée : ");
inline constexpr auto MSG_ACCEPTE_PAR = latin1(" reçu et accepté par ");
inline constexpr auto MSG_REFUSE = latin1("Refus prouvé : ");
inline constexpr auto MSG_REFUSE_PAR = latin1(" reçu et refusé par ");
inline constexpr char MSG_LE[] = " le ";
// Goes between day and time in texte_date(): 202401051430 reads 2024-01-05 à 14:30.
inline constexpr auto MSG_A = latin1(" à ");
inline constexpr char MSG_CODE[] = " (code ";
inline constexpr char MSG_CODE_FIN[] = ")";
inline constexpr auto MSG_RAISON_INCONNUE = latin1("raison inconnue de ce système");
inline constexpr auto MSG_SANS_PREUVE = latin1("Aucune preuve : ");
inline constexpr char MSG_SEPARATEUR[] = " : ";
inline constexpr auto MSG_ACCUSE_ILLISIBLE = latin1("l'accusé n'est pas un interchange signé lisible");
inline constexpr auto MSG_ACCUSE_KO = latin1("la signature de l'accusé n'est pas valable (Signature KO)");
inline constexpr auto MSG_ACCUSE_REFUSE = latin1("la clé de l'accusé n'est pas une clé de confiance de son émetteur");
// Given only when the signature raised no objection; otherwise that earlier reason is kept.
inline constexpr auto MSG_ACCUSE_PAS_SECACK = latin1("le groupe signé de l'accusé n'est pas un accusé de réception");
inline constexpr auto MSG_FICHIER_EN_MEMOIRE = latin1("Erreur : le système ne donne pas de fichier en mémoire où lire l'accusé\n");
inline constexpr auto MSG_ACCUSE_CHANGE = latin1("l'accusé a changé pendant sa lecture");
inline constexpr auto MSG_ACCUSE_PAS_ORDINAIRE = latin1("l'accusé n'est pas un fichier ordinaire (tube nommé, périphérique, répertoire) : il n'est pas lu");
// 1 Mio is TAILLE_MAXIMALE_ACCUSE, 1 << 20 = 1048576 bytes; a file of exactly that size is still
// read.
inline constexpr auto MSG_ACCUSE_TROP_GRAND = latin1("l'accusé fait plus de 1 Mio, plus que tout accusé : il n'est pas lu");
inline constexpr auto MSG_ACCUSE_AVANT_SA_CLE = latin1("l'accusé est signé d'une date qui précède de plus de 24 h le premier jour de sa clé");
inline constexpr auto MSG_AUTRE_EMETTEUR_DEBUT = latin1("l'accusé vient de ");
inline constexpr auto MSG_AUTRE_EMETTEUR_FIN = latin1(", pas du destinataire de l'envoi, ");
inline constexpr auto MSG_AUTRES_REFERENCES_DEBUT = latin1("l'accusé porte sur l'interchange ");
inline constexpr auto MSG_AUTRES_REFERENCES_FIN = latin1(", pas sur celui envoyé, ");
// evaluer() can give this when checking a single acknowledgement; the pending report pairs files
// by both digests, so they already agree there.
inline constexpr auto MSG_AUTRE_GROUPE = latin1("l'empreinte du groupe signé reçu n'est pas celle de l'envoi : ce ne sont pas les mêmes octets");
inline constexpr auto MSG_AUTRE_SIGNATURE = latin1("l'empreinte de la signature reçue n'est pas celle de l'envoi");
// For a failure without a system cause: the file is skipped with a note on standard error and
// changes neither the totals nor the exit status.
inline constexpr auto MSG_ENVOI_ILLISIBLE = latin1(" : pas un interchange signé, passé\n");
inline constexpr auto MSG_EN_ATTENTE = latin1("En attente : ");
inline constexpr auto MSG_DEPUIS = latin1(" sans accusé depuis ");
// Follows whole hours, rounded down: an age of 9000 s shows 2 h.
inline constexpr char MSG_HEURES[] = " h";
// Said when no SECACK was obtained; one that was read but whose signature is not vouched for is
// kept, and can then only answer as without proof.
inline constexpr auto MSG_ACCUSE_INUTILISABLE = latin1(" : accusé inutilisable, passé (");
inline constexpr char MSG_ACCUSE_INUTILISABLE_FIN[] = ")\n";
// Unlike MSG_ENVOI_ILLISIBLE, this marks a system failure: the line goes to standard output, is
// counted, and makes the report end with status 2.
inline constexpr auto MSG_ILLISIBLE = latin1("Illisible : ");
inline constexpr auto MSG_ILLISIBLE_FIN = latin1(" : l'envoi n'a pas pu être lu, son accusé n'est pas cherché\n");
inline constexpr auto MSG_BILAN = latin1("Envois : ");
inline constexpr auto MSG_BILAN_ACCEPTES = latin1(" accepté(s), ");
inline constexpr auto MSG_BILAN_REFUSES = latin1(" refusé(s), ");
inline constexpr auto MSG_BILAN_SANS_PREUVE = latin1(" sans preuve, ");
// The late ones are a part of those waiting: 5 waiting of which 2 late makes 5 files, not 7.
inline constexpr auto MSG_BILAN_EN_ATTENTE = latin1(" en attente dont ");
inline constexpr auto MSG_BILAN_EN_RETARD = latin1(" en retard, ");
inline constexpr auto MSG_BILAN_ILLISIBLES = latin1(" illisible(s)\n");
inline constexpr auto MSG_DOSSIER_ILLISIBLE = latin1("Erreur : dossier illisible : ");
// clang-format on
