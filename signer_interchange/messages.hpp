// Messages of signer_interchange, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp). Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// Holds the usage, help and error texts of signer_interchange, with the reports of its batch mode.
// In a batch, each refusal is written as it comes and the run goes on, the totals closing it.
// DEBUT and FIN fragments are joined around a path by the caller.
inline constexpr char MSG_USAGE_FIN[] = " <interchange_a_signer> <interchange_signe> [<fichier_cle_privee_au_format_PEM>]\n";
// Raised once the group is digested but before anything is signed; line breaks between the group
// and the AUTACK do not hide it.
inline constexpr auto MSG_AUTACK_PRESENT = latin1("Erreur : un AUTACK suit déjà le premier groupe fonctionnel\n");
// Covers an empty count, a non-digit, more than six digits, and 999999, which raised by one would
// need a seventh digit.
inline constexpr char MSG_UNZ_ILLISIBLE[] = "Erreur : compteur du segment UNZ (fin de l'interchange) illisible\n";
// --help's text (the usage line comes before it).
inline constexpr auto MSG_AIDE = latin1("   ou : signer_interchange --repertoire DOSSIER [--cle CLE] INTERCHANGE...\n\nSigne un interchange EDIFACT entier : trouve son premier groupe fonctionnel,\nle signe comme calculer_signature, et écrit l'interchange avec l'AUTACK placé\naprès le groupe et le compteur du UNZ augmenté de un. La sortie « - » est la\nsortie standard ; la clé se choisit comme pour calculer_signature. Avec\n--repertoire, chaque interchange est signé dans DOSSIER sous son propre nom,\nla clé n'étant lue et déverrouillée qu'une fois ; un refus n'arrête pas les\nautres, et une dernière ligne compte les signés et les refusés.\n\n  --repertoire DOSSIER     signe plusieurs interchanges dans DOSSIER\n  --cle CLE                avec --repertoire, le fichier de clé privée\n  --phrase-secrete SOURCE  phrase secrète de la clé chiffrée, lue depuis\n                           file:CHEMIN, fd:N ou env:VARIABLE\n  --help                   affiche cette aide\n  --version                affiche la version\n  --                       termine les options\n\nCode de sortie : 0 quand tout est signé et écrit en entier, 1 sur toute\nerreur ou tout refus (rien n'est alors écrit pour l'interchange refusé).\nVoir : man signer_interchange\n");
// Written after the refusal's own message, to tie it to its input.
inline constexpr auto MSG_LOT_REFUS_DEBUT = latin1("Non signé : ");
// Only names already signed count: after a/x.edi is signed, b/x.edi is refused, but if the first
// was refused the second is still tried.
inline constexpr auto MSG_LOT_MEME_NOM_DEBUT = latin1("Erreur : un interchange du même nom est déjà signé dans ce lot : ");
inline constexpr char MSG_LOT_ENTREE_SPECIALE_DEBUT[] = "Erreur : ";
// Also given when fstat fails on the opened input.
inline constexpr auto MSG_LOT_ENTREE_SPECIALE_FIN = latin1(" n'est pas un fichier ordinaire (tube nommé, périphérique, répertoire) : il n'est pas lu\n");
inline constexpr auto MSG_LOT_REPERTOIRE_DEBUT = latin1("Erreur d'ouverture du répertoire de sortie ");
inline constexpr auto MSG_LOT_SYNCHRO_DEBUT = latin1("Erreur de synchronisation du répertoire ");
// The exit status is then 1 even when no interchange was refused.
inline constexpr auto MSG_LOT_SYNCHRO_FIN = latin1(" : les interchanges signés y sont en place, mais leurs noms pourraient ne pas survivre à une coupure de courant\n");
// Used as a printf format: the two %lu must stay in this order and match the unsigned long
// counters signes and refuses.
inline constexpr auto MSG_LOT_BILAN = latin1("Interchanges signés : %lu ; refusés : %lu\n");
// clang-format on
