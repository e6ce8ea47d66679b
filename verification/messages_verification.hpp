// Messages of the verification, as ISO-8859-1 bytes. Each is preceded by
// its text in UTF-8. Messages that name a file are split around the name.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "messages_communs.hpp"

// Erreur de positionnement sur le début de la date de signature (dans l'AUTACK)
inline constexpr char MSG_POSITION_DATE[] = "Erreur de positionnement sur le d\xE9" "but de la date de signature (dans l'AUTACK)\n";
inline constexpr char MSG_LECTURE_DATE[] = "Erreur de lecture de la date de signature (dans l'AUTACK)\n";
inline constexpr char MSG_POSITION_HEURE[] = "Erreur de positionnement sur l'heure de signature (dans l'AUTACK)\n";
inline constexpr char MSG_LECTURE_HEURE[] = "Erreur de lecture de l'heure de signature (dans l'AUTACK)\n";
// Erreur : segment USR (contenant l'accréditation) introuvable
inline constexpr char MSG_USR_ABSENT[] = "Erreur : segment USR (contenant l'accr\xE9" "ditation) introuvable\n";
// Erreur de positionnement sur la clé publique contenue dans l'accréditation (segment USR)
inline constexpr char MSG_POSITION_CLE[] = "Erreur de positionnement sur la cl\xE9" " publique contenue dans l'accr\xE9" "ditation (segment USR)\n";
// Erreur de lecture des 784 caractères de la clé publique contenue dans l'accréditation (segment USR)
inline constexpr char MSG_LECTURE_CLE[] = "Erreur de lecture des 784 caract\xE8" "res de la cl\xE9" " publique contenue dans l'accr\xE9" "ditation (segment USR)\n";
// Erreur : segment USY (contenant la signature) introuvable après lecture des 784 caractères de la clé publique contenue dans l'accréditation (segment USR)
inline constexpr char MSG_USY_ABSENT[] = "Erreur : segment USY (contenant la signature) introuvable apr\xE8" "s lecture des 784 caract\xE8" "res de la cl\xE9" " publique contenue dans l'accr\xE9" "ditation (segment USR)\n";
inline constexpr char MSG_POSITION_SIGNATURE[] = "Erreur de positionnement sur la signature (segment USY)\n";
// Erreur de lecture des 512 caractères de la signature (segment USY)
inline constexpr char MSG_LECTURE_SIGNATURE[] = "Erreur de lecture des 512 caract\xE8" "res de la signature (segment USY)\n";
// Erreur de conversion de la signature d'hexadécimal en binaire
inline constexpr char MSG_CONVERSION_HEXA[] = "Erreur de conversion de la signature d'hexad\xE9" "cimal en binaire\n";
// La clé publique lue dans l'accréditation ne correspond pas à la clé publique KESTA "partenaire EDI".
inline constexpr char MSG_CLE_DIFFERENTE[] = "La cl\xE9" " publique lue dans l'accr\xE9" "ditation ne correspond pas \xE0" " la cl\xE9" " publique KESTA \"partenaire EDI\".\n";
// Clé publique lue      => 
inline constexpr char MSG_CLE_LUE[] = "Cl\xE9" " publique lue      => ";
// Clé publique attendue => 
inline constexpr char MSG_CLE_ATTENDUE[] = "Cl\xE9" " publique attendue => ";
// Empreinte SHA-256 de la clé lue      : 
inline constexpr char MSG_EMPREINTE_CLE_LUE[] = "Empreinte SHA-256 de la cl\xE9" " lue      : ";
// Empreinte SHA-256 de la clé attendue : 
inline constexpr char MSG_EMPREINTE_CLE_ATTENDUE[] = "Empreinte SHA-256 de la cl\xE9" " attendue : ";
// (texte Base64 illisible)
inline constexpr char MSG_EMPREINTE_ILLISIBLE[] = "(texte Base64 illisible)";
// "cle" without its accent: the established text, which callers match; kept as it is.
inline constexpr char MSG_LECTURE_CLE_PUBLIQUE[] = "Erreur de lecture de la cle publique\n";
inline constexpr char MSG_DATE_FORMAT[] = "La date et l'heure lues ne sont pas au format AAAAMMJJhhmm\n";
// Erreur de déchiffrement de la signature
inline constexpr char MSG_DECHIFFREMENT[] = "Erreur de d\xE9" "chiffrement de la signature\n";
inline constexpr char MSG_SIGNATURE_OK[] = "Signature OK !\n";
inline constexpr char MSG_SIGNATURE_KO[] = "Signature KO !\n";
// Hash calculé        => 
inline constexpr char MSG_HASH_CALCULE[] = "Hash calcul\xE9" "        => ";
// \nSignature décryptée => 
inline constexpr char MSG_SIGNATURE_DECRYPTEE[] = "\nSignature d\xE9" "crypt\xE9" "e => ";
// Signature OK, mais le verdict n'a pas pu être écrit ; la copie vérifiée reste en place : 
inline constexpr char MSG_VERDICT_NON_ECRIT_DEBUT[] = "Signature OK, mais le verdict n'a pas pu \xEA" "tre \xE9" "crit ; la copie v\xE9" "rifi\xE9" "e reste en place : ";
// Clé attendue, empreinte SHA-256 de sa forme DER (SubjectPublicKeyInfo) :
inline constexpr char MSG_VERSION_CLE[] = "Cl\xE9" " attendue, empreinte SHA-256 de sa forme DER (SubjectPublicKeyInfo) :\n";
// (la même que : openssl pkey -pubin -in cle_publique.pem -outform DER | openssl dgst -sha256)
inline constexpr char MSG_VERSION_COMMANDE[] = "(la m\xEA" "me que : openssl pkey -pubin -in cle_publique.pem -outform DER | openssl dgst -sha256)\n";
// ATTENTION : c'est la clé de DÉMONSTRATION, dont la clé privée est publique :
// ce vérificateur ne doit servir à aucun échange réel.
inline constexpr char MSG_VERSION_DEMO[] = "ATTENTION : c'est la cl\xE9" " de D\xC9" "MONSTRATION, dont la cl\xE9" " priv\xE9" "e est publique :\nce v\xE9" "rificateur ne doit servir \xE0" " aucun \xE9" "change r\xE9" "el.\n";
// clang-format on
