// Messages of the partner file and of the checks it decides, written in
// UTF-8 and compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// Reading the file: "Fichier des partenaires refusé en entier : <chemin>, ligne N : <ce qui ne va pas>".
inline constexpr auto MSG_PARTENAIRES_REFUSE = latin1("Fichier des partenaires refusé en entier : ");
// Joins a file's path to a line number, both in a refusal of the file and in the list of valid
// keys, where it follows the key file's name.
inline constexpr char MSG_PARTENAIRES_LIGNE[] = ", ligne ";
inline constexpr char MSG_PARTENAIRES_DEUX_POINTS[] = " : ";
// A text ending in " : " is completed by refus() with the faulty word and the end of the line; one
// with nothing to quote carries its own line end.
inline constexpr auto MSG_MOT_INCONNU = latin1("mot inconnu (« partenaire » ou « destinataire » attendu) : ");
inline constexpr auto MSG_PARTIE_ATTENDUE = latin1("identifiant attendu (IDENTIFIANT ou IDENTIFIANT:QUALIFIANT)\n");
// Said for "A:" and "A:B:C" as for ":B": a colon must have one non-empty part on each side.
inline constexpr auto MSG_PARTIE_INVALIDE = latin1("identifiant invalide (IDENTIFIANT ou IDENTIFIANT:QUALIFIANT, sans « : » de plus) : ");
inline constexpr auto MSG_CLE_ABSENTE = latin1("fichier de clé publique (PEM) attendu après l'identifiant\n");
// Also said when "du" or "au" is the last word, with no date behind it, and for a third word on a
// "destinataire" line.
inline constexpr auto MSG_MOT_EN_TROP = latin1("mot en trop (« du AAAA-MM-JJ », « au AAAA-MM-JJ » ou « compte COMPTE » attendu) : ");
inline constexpr auto MSG_COMPTE_ATTENDU = latin1("nom de compte attendu après « compte »\n");
// The limits are those nom_de_compte_valide() applies; a change there must be made here too.
inline constexpr auto MSG_COMPTE_INVALIDE = latin1("nom de compte invalide (1 à 32 caractères parmi A-Z a-z 0-9 . _ -, sans . ni - en tête) : ");
// Twice on one line only: other lines may name the same account, and retenue() merges them without
// duplicates.
inline constexpr auto MSG_COMPTE_REPETE = latin1("compte nommé deux fois : ");
inline constexpr auto MSG_DATE_INVALIDE = latin1("date invalide (AAAA-MM-JJ attendu) : ");
inline constexpr auto MSG_DATE_REPETEE = latin1("« du » ou « au » donné deux fois\n");
// Equal bounds are accepted: only an end strictly before the start is refused, once the whole line
// has been read, as the two may come in either order.
inline constexpr auto MSG_FENETRE_VIDE = latin1("fenêtre vide : « au » précède « du »\n");
// Follows the line number in a refusal, then comes the path tried and the cause, as in ", ligne 4
// : clé cles/a.pem : fichier trop grand".
inline constexpr auto MSG_FICHIER_CLE_DEBUT = latin1("clé ");
inline constexpr auto MSG_CLE_PEM_ILLISIBLE = latin1("aucune clé publique PEM (BEGIN PUBLIC KEY) lisible\n");
inline constexpr auto MSG_CLE_PAS_RSA_2048 = latin1("la clé n'est pas une clé publique RSA de 2048 bits\n");
inline constexpr auto MSG_CLE_DEMONSTRATION = latin1("clé de démonstration, dont la clé privée est publique : jamais acceptée par une construction réelle\n");
inline constexpr auto MSG_OUVERTURE_IMPOSSIBLE = latin1("ouverture impossible\n");
inline constexpr auto MSG_LECTURE_IMPOSSIBLE = latin1("lecture impossible\n");
inline constexpr auto MSG_PAS_ORDINAIRE = latin1("n'est pas un fichier ordinaire\n");
// Gives no size because two limits share it: 16 MiB for the partner file, 1 MiB for a key file. A
// file of exactly the limit passes.
inline constexpr auto MSG_TROP_GRAND = latin1("fichier trop grand\n");
// The folder named between these two pieces is the first one at fault going up to the root, so it
// may be far above the file's own.
inline constexpr auto MSG_DOSSIER_NON_SUR_DEBUT = latin1("dans le dossier ");
inline constexpr auto MSG_DOSSIER_NON_SUR_FIN = latin1(", qu'un autre utilisateur que root ou celui qui lance le programme peut modifier : refusé (chmod go-w, ou un dossier sûr)\n");
// Concerns the last part of the path alone: links among the folders are resolved before the file
// is opened.
inline constexpr auto MSG_LIEN_REFUSE = latin1("lien symbolique : refusé (nommez le fichier lui-même)\n");
inline constexpr auto MSG_DROITS_ECRITURE = latin1("modifiable par le groupe ou par les autres : refusé (chmod go-w)\n");
// Tested before the write permissions, so a file failing on both counts is refused with this text.
inline constexpr auto MSG_DROITS_PROPRIETAIRE = latin1("appartient à un autre utilisateur que root ou celui qui lance le programme : refusé\n");
// The checks a partner file decides.
inline constexpr auto MSG_UNG_ILLISIBLE = latin1("Refusé : émetteur et destinataire illisibles dans l'en-tête du groupe signé (UNG)\n");
inline constexpr auto MSG_UNB_ILLISIBLE = latin1("Refusé : émetteur et destinataire illisibles dans l'en-tête de l'interchange (UNB)\n");
inline constexpr auto MSG_PARTENAIRE_INCONNU_DEBUT = latin1("Refusé : partenaire inconnu : l'émetteur du groupe signé (UNG) « ");
inline constexpr auto MSG_PARTENAIRE_INCONNU_MILIEU = latin1(" » n'est pas dans le fichier des partenaires ");
// Takes the interchange's sender, then the group's. They can share an identification and still
// differ: with only a line for A:1, a group from A:1 inside an interchange from A:2 ends here.
inline constexpr auto MSG_UNB_AUTRE_DEBUT = latin1("Refusé : l'émetteur de l'interchange (UNB) « ");
inline constexpr auto MSG_UNB_AUTRE_MILIEU = latin1(" » ne désigne pas le partenaire émetteur du groupe signé (UNG) « ");
inline constexpr auto MSG_FIN_GUILLEMET = latin1(" »\n");
inline constexpr auto MSG_DESTINATAIRE_DEBUT = latin1("Refusé : le destinataire du groupe signé (UNG) « ");
inline constexpr auto MSG_DESTINATAIRE_UNB_DEBUT = latin1("Refusé : le destinataire de l'interchange (UNB) « ");
// Shared by the group's and the interchange's recipient. Said only if the file has a
// "destinataire" line; without one, no recipient is refused.
inline constexpr auto MSG_DESTINATAIRE_MILIEU = latin1(" » n'est aucun des destinataires du fichier des partenaires ");
inline constexpr auto MSG_CLE_NON_VALIDE_DEBUT = latin1("Refusé : la clé publique lue dans l'accréditation n'est pas une clé du partenaire « ");
inline constexpr auto MSG_CLE_NON_VALIDE_MILIEU = latin1(" » valide aujourd'hui (");
inline constexpr auto MSG_CLE_NON_VALIDE_FIN = latin1(", UTC)\n");
inline constexpr auto MSG_EMPREINTE_LUE = latin1("Empreinte SHA-256 de la clé lue : ");
// The date that follows is the last valid day: a key ending on day 100 is called expired from day
// 101.
inline constexpr auto MSG_CLE_EXPIREE = latin1("Cette clé du partenaire : clé expirée le ");
inline constexpr auto MSG_CLE_PAS_ENCORE = latin1("Cette clé du partenaire : clé pas encore valide, à partir du ");
// No space at the end: either a line end and the list of keys follow, or MSG_AUCUNE, which brings
// its own space.
inline constexpr auto MSG_CLES_VALIDES = latin1("Clés du partenaire valides aujourd'hui :");
inline constexpr char MSG_AUCUNE[] = " aucune\n";
inline constexpr char MSG_DEBUT_CLE[] = "  ";
inline constexpr auto MSG_COMPTE_REFUSE_DEBUT = latin1("Refusé : arrivé par la voie du compte « ");
inline constexpr auto MSG_COMPTE_REFUSE_MILIEU = latin1(" », que ne nomme pas la ligne de la clé de l'émetteur « ");
// The line is that of the key retained, but the accounts listed after it come from every line of
// the sender giving the same key and valid that day.
inline constexpr auto MSG_COMPTE_REFUSE_LIGNE = latin1(" » (ligne ");
inline constexpr auto MSG_COMPTE_REFUSE_AUCUN = latin1(" du fichier des partenaires, qui ne nomme aucun compte)\n");
inline constexpr auto MSG_COMPTE_REFUSE_AUTRES = latin1(" du fichier des partenaires, qui nomme « ");
inline constexpr auto MSG_FIN_GUILLEMET_PARENTHESE = latin1(" »)\n");
inline constexpr auto MSG_PARTENAIRES_VIDE_DEBUT = latin1("Refusé : aucun partenaire dans le fichier des partenaires ");
inline constexpr auto MSG_PARTENAIRES_VIDE_FIN = latin1(" : rien n'est accepté tant qu'un partenaire n'y est pas ajouté\n");
// A key's window, as the check and the reports write it.
inline constexpr char MSG_FENETRE_DU[] = "du ";
inline constexpr char MSG_FENETRE_AU[] = "au ";
// Written when neither bound is given; with one bound, texte_fenetre() writes that one alone.
inline constexpr char MSG_FENETRE_TOUJOURS[] = "sans limite";
// clang-format on
// clang-format off
inline constexpr auto MSG_INSTALLE_ILLISIBLE = latin1("Erreur : fichier des partenaires installé inaccessible : ");
// clang-format on
// A partner file held by a long run: read again, refused, a key ending.
// clang-format off
inline constexpr auto MSG_PARTENAIRES_RELU_DEBUT = latin1("Fichier des partenaires relu : ");
inline constexpr auto MSG_PARTENAIRES_RELU_FIN = latin1(" clé(s)\n");
// Said after the refusal within the same call, so it is part of the text kept and comes back with
// each reminder.
inline constexpr auto MSG_PARTENAIRES_EN_ATTENTE = latin1("Aucun fichier n'est décidé tant que le fichier des partenaires est refusé : les fichiers attendent dans arrivee/ et en_cours/\n");
inline constexpr auto MSG_EXPIRATION_DEBUT = latin1("Attention : partenaire ");
inline constexpr auto MSG_EXPIRATION_AUCUNE = latin1(" : plus aucune clé valide, tout interchange sera refusé\n");
inline constexpr auto MSG_EXPIRATION_LE = latin1(" : sa dernière clé valide expire le ");
// Closes the parenthesis opened in the code before the number of days, which is 0 on the key's
// last day.
inline constexpr auto MSG_EXPIRATION_FIN = latin1(" jour(s)) ; installez sa clé suivante\n");
// clang-format on
