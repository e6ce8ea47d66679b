// Messages of controler_signature's command line, written in UTF-8
// and compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// Start of a sentence that one of the next three texts ends, with the output's name between them.
inline constexpr auto MSG_SORTIE_ENTREE_DEBUT = latin1("Erreur : la sortie ");
// The wording promises that nothing is written, so it holds only if the check comes before the
// output is touched.
inline constexpr auto MSG_SORTIE_INTERCHANGE = latin1(" est l'interchange vérifié lui-même : rien n'est écrit\n");
inline constexpr auto MSG_SORTIE_PARTENAIRES = latin1(" est le fichier des partenaires : rien n'est écrit\n");
inline constexpr auto MSG_SORTIE_CLE = latin1(" est une clé du fichier des partenaires : rien n'est écrit\n");
// Has no line feed: the text around it must end the line.
inline constexpr auto MSG_VALEUR_SORTIE = latin1("un fichier, ni « - » : la sortie standard porte le verdict seul");
// Plain arrays suffice for pure ASCII, whose bytes are the same in both encodings; a text that
// gains an accent needs latin1().
inline constexpr char MSG_USAGE_FIN[] = " <fichier_a_controler>\n";
inline constexpr char MSG_AIDE_USAGE[] = " [--partenaires FICHIER] [--sortie <fichier_verifie>] <fichier_a_controler>\n       controler_signature [--partenaires FICHIER] --examiner-partenaires\n";
// FICHIER_PARTENAIRES_AIDE is joined to its neighbours by the compiler, so it must be a string
// literal. The exit status given here is 0 for KO as well as OK: a caller has to read the verdict
// on standard output.
inline constexpr auto MSG_AIDE = latin1("Vérifie la signature du premier groupe fonctionnel (de UNG à la fin de UNE)\nd'un interchange EDIFACT, portée par l'AUTACK qui le suit. La clé doit être\nune clé, valide aujourd'hui, du partenaire que nomme l'émetteur du groupe\n(UNG), selon le fichier des partenaires ; sans fichier des partenaires, la\nclé fixée à la construction. Écrit sur la sortie standard « Signature OK ! »\nou « Signature KO ! ».\n\n  --partenaires FICHIER    le fichier des partenaires (par défaut, celui\n                           installé, s'il existe : " FICHIER_PARTENAIRES_AIDE ")\n  --examiner-partenaires   lit le fichier des partenaires et toutes ses clés,\n                           et montre chaque partenaire, l'empreinte et la\n                           fenêtre de chaque clé, les jours restants\n  --sortie FICHIER         avec « Signature OK ! » seulement, écrit dans\n                           FICHIER l'interchange entier tel qu'il a été vérifié\n  --help                   affiche cette aide\n  --version                affiche la version et l'empreinte de la clé attendue\n  --                       termine les options\n\nCode de sortie : 0 quand un verdict est donné (OK ou KO), 1 sur toute erreur\nou tout refus (clé, partenaire, destinataire).\nVoir : man controler_signature\n");
inline constexpr auto MSG_EXAMEN_FICHIER = latin1("Fichier des partenaires : ");
// Opens the parenthesis that MSG_EXAMEN_UTC closes after the day.
inline constexpr auto MSG_EXAMEN_AUJOURD_HUI = latin1(" (aujourd'hui : ");
inline constexpr char MSG_EXAMEN_UTC[] = ", UTC)\n";
inline constexpr char MSG_EXAMEN_PARTENAIRE[] = "Partenaire ";
// An empty partners file accepts nothing, unlike an absent one, for which the help text announces
// the key fixed at build time.
inline constexpr auto MSG_EXAMEN_AUCUN = latin1("Aucun partenaire : rien ne sera accepté.\n");
inline constexpr char MSG_EXAMEN_VALIDE[] = "valide";
inline constexpr auto MSG_EXAMEN_EXPIREE = latin1("expirée");
inline constexpr char MSG_EXAMEN_PAS_ENCORE[] = "pas encore valide";
// This text and the next two are alternatives: a last key without end, no key usable now or later,
// or a last key with an end date.
inline constexpr auto MSG_EXAMEN_SANS_FIN = latin1("  Dernière clé valide : sans date de fin\n");
// A partner whose only key starts in the future is not in this case, as "ni plus tard" says.
inline constexpr auto MSG_EXAMEN_AUCUNE_VALIDE = latin1("  Aucune clé valide aujourd'hui ni plus tard : ce partenaire est refusé\n");
inline constexpr auto MSG_EXAMEN_JUSQU_AU = latin1("  Dernière clé valide jusqu'au ");
// Follows the end date and precedes the count of days; "inclus" means that the key is still valid
// on that date.
inline constexpr char MSG_EXAMEN_INCLUS[] = " inclus : encore ";
inline constexpr char MSG_EXAMEN_JOURS[] = " jour(s)\n";
inline constexpr char MSG_EXAMEN_DESTINATAIRES[] = "Destinataires : ";
// Without a "destinataire" line the recipient is left unchecked, not refused.
inline constexpr auto MSG_EXAMEN_SANS_DESTINATAIRE = latin1("Destinataires : non vérifiés (aucune ligne « destinataire »)\n");
inline constexpr char MSG_EXAMEN_SHA256[] = "sha256 ";
// clang-format on
