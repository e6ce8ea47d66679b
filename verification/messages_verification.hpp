// Messages of the verification, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp). Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// latin1() is used where the text has accents: é takes two bytes in this UTF-8 source and one in
// ISO-8859-1. Pure ASCII texts stay plain char arrays, which fputs() takes directly, while the
// others go through c_str() or ecrire_texte().
inline constexpr auto MSG_POSITION_DATE = latin1("Erreur de positionnement sur le début de la date de signature (dans l'AUTACK)\n");
inline constexpr char MSG_LECTURE_DATE[] = "Erreur de lecture de la date de signature (dans l'AUTACK)\n";
inline constexpr char MSG_POSITION_HEURE[] = "Erreur de positionnement sur l'heure de signature (dans l'AUTACK)\n";
inline constexpr char MSG_LECTURE_HEURE[] = "Erreur de lecture de l'heure de signature (dans l'AUTACK)\n";
inline constexpr auto MSG_USR_ABSENT = latin1("Erreur : segment USR (contenant l'accréditation) introuvable\n");
inline constexpr auto MSG_POSITION_CLE = latin1("Erreur de positionnement sur la clé publique contenue dans l'accréditation (segment USR)\n");
// The count in the text is that of 2 * TAILLE_CLE_BASE64, two hexadecimal digits per character of
// the key, so it must follow that constant.
inline constexpr auto MSG_LECTURE_CLE = latin1("Erreur de lecture des 784 caractères de la clé publique contenue dans l'accréditation (segment USR)\n");
inline constexpr auto MSG_USY_ABSENT = latin1("Erreur : segment USY (contenant la signature) introuvable après lecture des 784 caractères de la clé publique contenue dans l'accréditation (segment USR)\n");
inline constexpr char MSG_POSITION_SIGNATURE[] = "Erreur de positionnement sur la signature (segment USY)\n";
// Likewise 2 * TAILLE_SIGNATURE: 512 digits for 256 bytes.
inline constexpr auto MSG_LECTURE_SIGNATURE = latin1("Erreur de lecture des 512 caractères de la signature (segment USY)\n");
// Returned by decoder_cle() as well as decoder_signature(), so it can also concern the key's text.
inline constexpr auto MSG_CONVERSION_HEXA = latin1("Erreur de conversion de la signature d'hexadécimal en binaire\n");
inline constexpr auto MSG_CLE_DIFFERENTE = latin1("La clé publique lue dans l'accréditation ne correspond pas à la clé publique KESTA \"partenaire EDI\".\n");
inline constexpr auto MSG_CLE_LUE = latin1("Clé publique lue      => ");
inline constexpr auto MSG_CLE_ATTENDUE = latin1("Clé publique attendue => ");
inline constexpr auto MSG_EMPREINTE_CLE_LUE = latin1("Empreinte SHA-256 de la clé lue      : ");
inline constexpr auto MSG_EMPREINTE_CLE_ATTENDUE = latin1("Empreinte SHA-256 de la clé attendue : ");
// Takes the fingerprint's place when empreinte_cle() gives an empty string; the caller adds the
// line end.
inline constexpr char MSG_EMPREINTE_ILLISIBLE[] = "(texte Base64 illisible)";
// "cle" without its accent: the established text, which callers match; kept as it is.
inline constexpr char MSG_LECTURE_CLE_PUBLIQUE[] = "Erreur de lecture de la cle publique\n";
// The date, then the partner's name, go between the three pieces; refus_signee_avant_sa_cle() adds
// the key's first day and the closing parenthesis. The 24 h states the margin
// ECART_DE_FUSEAU_MAXIMAL: for a key starting on the 10th, a signature dated the 9th at 00:00
// passes, and one from the 8th at 23:59 is refused.
inline constexpr auto MSG_SIGNEE_AVANT_LA_CLE_DEBUT = latin1("Refusé : date de signature hors du temps de sa clé : la signature, datée ");
inline constexpr auto MSG_SIGNEE_AVANT_LA_CLE_MILIEU = latin1(" (AAAAMMJJhhmm), précède de plus de 24 h le premier jour de la clé du partenaire « ");
inline constexpr auto MSG_SIGNEE_AVANT_LA_CLE_FIN = latin1(" » (du ");
inline constexpr char MSG_DATE_FORMAT[] = "La date et l'heure lues ne sont pas au format AAAAMMJJhhmm\n";
// Wrong padding ends here, as an error; KO is kept for a block that was recovered but does not
// match.
inline constexpr auto MSG_DECHIFFREMENT = latin1("Erreur de déchiffrement de la signature\n");
// texte_du_verdict() cuts the last character of this text and of the KO one, so each must end with
// exactly one line feed.
inline constexpr char MSG_SIGNATURE_OK[] = "Signature OK !\n";
inline constexpr char MSG_SIGNATURE_KO[] = "Signature KO !\n";
inline constexpr auto MSG_HASH_CALCULE = latin1("Hash calculé        => ");
// The leading line feed ends the line of the computed hash, and the padding there aligns both
// arrows.
inline constexpr auto MSG_SIGNATURE_DECRYPTEE = latin1("\nSignature décryptée => ");
inline constexpr auto MSG_VERDICT_NON_ECRIT_DEBUT = latin1("Signature OK, mais le verdict n'a pas pu être écrit ; la copie vérifiée reste en place : ");
inline constexpr auto MSG_VERSION_CLE = latin1("Clé attendue, empreinte SHA-256 de sa forme DER (SubjectPublicKeyInfo) :\n");
inline constexpr auto MSG_VERSION_COMMANDE = latin1("(la même que : openssl pkey -pubin -in cle_publique.pem -outform DER | openssl dgst -sha256)\n");
inline constexpr auto MSG_VERSION_DEMO = latin1("ATTENTION : c'est la clé de DÉMONSTRATION, dont la clé privée est publique :\nce vérificateur ne doit servir à aucun échange réel.\n");
// Replaces the fingerprint lines when no key was built in; the installed file's path follows.
inline constexpr auto MSG_VERSION_SANS_CLE = latin1("Aucune clé attendue fixée à la construction : le fichier des partenaires décide\n(--partenaires FICHIER, ou celui installé) : ");
inline constexpr auto MSG_SANS_CONFIANCE_DEBUT = latin1("Erreur : aucune clé de confiance : ni fichier des partenaires (");
inline constexpr auto MSG_SANS_CONFIANCE_FIN = latin1(" absent, et aucun donné par --partenaires), ni clé fixée à la construction ; ajoutez-y un partenaire (voir « man controler_signature »)\n");
// clang-format on
