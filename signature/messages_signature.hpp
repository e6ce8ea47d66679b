// Messages of the signing pieces, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// These constants hold the French text for failures and notices about private keys, pass phrases
// and PKCS#11 tokens. Some are whole lines ending in a line feed; others are fragments that the
// caller joins around a value known only at run time, such as a source, a URI or an attribute
// name. A fragment therefore carries its own spaces, guillemets and colon, and only the last piece
// of a sentence ends the line. Changing one piece means reading the joined sentence again.
inline constexpr auto MSG_LECTURE_CLE_PRIVEE = latin1("Erreur de lecture de la clé privée\n");
inline constexpr auto MSG_PHRASE_PROBABLEMENT_FAUSSE = latin1("La clé est chiffrée et n'a pas pu être déchiffrée : la phrase secrète est probablement fausse.\n");
// A plain char array is enough where the text is pure ASCII, whose bytes are the same in UTF-8 and
// ISO-8859-1. An accented letter needs latin1: é is C3 A9 in the first and E9 in the second.
inline constexpr char MSG_HORLOGE[] = "Erreur de lecture de la date et de l'heure courantes\n";
inline constexpr auto MSG_ALLOCATION = latin1("Erreur d'allocation mémoire pour la signature à calculer\n");
inline constexpr char MSG_CALCUL_SIGNATURE[] = "Erreur de calcul de signature\n";
// PhraseSecrete::lire returns this before it opens anything, and leaves the source out so that the
// pass phrase is not printed again.
inline constexpr auto MSG_PHRASE_EN_CLAIR = latin1("Erreur : la phrase secrète ne se donne pas sur la ligne de commande (pass:), où tout utilisateur de la machine la verrait (ps) ; utilisez file:CHEMIN, fd:N ou env:VARIABLE\n");
inline constexpr auto MSG_VALEUR_PHRASE = latin1("file:CHEMIN, fd:N (un descripteur, 0 ou plus) ou env:VARIABLE");
// Chosen when the source has no colon: the whole text could be a pass phrase, so none of it is
// shown.
inline constexpr auto MSG_PHRASE_SOURCE_INCONNUE = latin1("Erreur : source de phrase secrète inconnue (file:CHEMIN, fd:N ou env:VARIABLE)\n");
// Followed by the source up to and including its first colon: for abc:def the message shows abc:
// and drops def.
inline constexpr auto MSG_PHRASE_FORME_INCONNUE_DEBUT = latin1("Erreur : source de phrase secrète de forme inconnue : ");
//  (file:CHEMIN, fd:N ou env:VARIABLE)
inline constexpr char MSG_PHRASE_FORME_INCONNUE_FIN[] = " (file:CHEMIN, fd:N ou env:VARIABLE)\n";
// Used for fd:N when isatty says the descriptor is a terminal; the source goes between the
// parentheses.
inline constexpr auto MSG_PHRASE_TERMINAL_DEBUT = latin1("Erreur : la phrase secrète ne se lit pas depuis un terminal (");
inline constexpr auto MSG_PHRASE_TERMINAL_FIN = latin1("), où elle s'afficherait ; sans --phrase-secrete, la clé chiffrée la demande sans l'afficher\n");
// The source comes next, then one of three endings: the missing variable, the expired delay, or a
// plain line end with the errno cause attached.
inline constexpr auto MSG_PHRASE_ILLISIBLE_DEBUT = latin1("Erreur de lecture de la phrase secrète depuis ");
inline constexpr auto MSG_PHRASE_VARIABLE_ABSENTE = latin1(" : variable d'environnement absente\n");
// The 5 is written by hand and must follow ATTENTE_SOURCE in phrase_secrete.cpp.
inline constexpr auto MSG_PHRASE_DELAI = latin1(" : aucune ligne entière en 5 secondes (un saut de ligne, ou la fin de l'écriture, la termine) : abandon\n");
// Returned by lire_texte; a line too long from file:, fd: or env: gets the unreadable-source
// message instead, with no cause.
inline constexpr auto MSG_PHRASE_TROP_LONGUE = latin1("Erreur : phrase secrète ou code PIN trop long\n");
// Keys in a PKCS#11 token.
inline constexpr auto MSG_VERSION_PKCS11 = latin1("Clés dans un jeton PKCS#11 : ");
inline constexpr auto MSG_PKCS11_OUI = latin1("prises en charge (p11-kit)");
inline constexpr auto MSG_PKCS11_NON = latin1("non prises en charge dans cette construction");
inline constexpr auto MSG_PKCS11_NON_PRIS_EN_CHARGE = latin1("Erreur : cette construction ne prend pas en charge les clés dans un jeton PKCS#11 (p11-kit était absent à la construction)\n");
inline constexpr auto MSG_PKCS11_URI_DEBUT = latin1("Erreur : URI PKCS#11 invalide : « ");
// Closes the guillemet left open by the beginnings that quote a URI and add nothing after it.
inline constexpr auto MSG_PKCS11_FIN_GUILLEMET = latin1(" »\n");
inline constexpr auto MSG_PKCS11_IMPOSSIBLE_DEBUT = latin1("Erreur : l'URI PKCS#11 « ");
inline constexpr auto MSG_PKCS11_IMPOSSIBLE_MILIEU = latin1(" » ne peut désigner aucune clé : ");
inline constexpr auto MSG_PKCS11_L_ATTRIBUT = latin1("l'attribut ");
// Like the next four endings, it starts with a space because the attribute's name stands just
// before it.
inline constexpr auto MSG_PKCS11_ATTRIBUT_NUL = latin1(" porte un octet nul\n");
inline constexpr auto MSG_PKCS11_ATTRIBUT_LONG = latin1(" est plus long que le champ du jeton auquel il se compare\n");
inline constexpr auto MSG_PKCS11_ATTRIBUT_FENTE = latin1(" n'est pas un numéro de fente\n");
inline constexpr auto MSG_PKCS11_ATTRIBUT_DOUBLE = latin1(" est donné deux fois\n");
inline constexpr auto MSG_PKCS11_ATTRIBUT_MAL_CODE = latin1(" est mal codé (%XX)\n");
// A full clause with no leading space: it follows the colon directly, without an attribute name.
inline constexpr auto MSG_PKCS11_ATTRIBUT_INCONNU = latin1("un attribut du chemin est inconnu, ou sa valeur n'a pas la forme attendue\n");
inline constexpr auto MSG_PKCS11_MODULE_DEBUT = latin1("Erreur : module PKCS#11 absent ou impossible à charger : ");
inline constexpr auto MSG_PKCS11_MODULE_PAS_FICHIER_DEBUT = latin1("Erreur : module PKCS#11 refusé sans être chargé : ");
inline constexpr auto MSG_PKCS11_MODULE_PAS_FICHIER_FIN = latin1(" n'est pas un fichier ordinaire\n");
inline constexpr auto MSG_PKCS11_AUCUN_MODULE = latin1("Erreur : aucun module PKCS#11 n'est enregistré auprès de p11-kit (ni module-path dans l'URI)\n");
inline constexpr auto MSG_PKCS11_JETON_DEBUT = latin1("Erreur : aucun jeton PKCS#11 présent ne correspond à « ");
inline constexpr auto MSG_PKCS11_OBJET_DEBUT = latin1("Erreur : aucune clé privée du jeton ne correspond à « ");
inline constexpr auto MSG_PKCS11_PLUSIEURS_DEBUT = latin1("Erreur : plusieurs clés privées du jeton correspondent à « ");
inline constexpr auto MSG_PKCS11_PLUSIEURS_FIN = latin1(" » : précisez object= ou id=\n");
inline constexpr auto MSG_PKCS11_PIN_ABSENT = latin1("Erreur : le jeton demande un code PIN : donnez-le par --phrase-secrete (file:CHEMIN, fd:N ou env:VARIABLE) ou par pin-source dans l'URI\n");
inline constexpr auto MSG_PKCS11_PIN_EN_CLAIR = latin1("Attention : le code PIN est écrit dans l'URI (pin-value), où tout utilisateur de la machine le voit (ps)\n");
// Has no line end, so the form in parentheses and a cause can still be added.
inline constexpr auto MSG_PKCS11_PIN_SOURCE_ILLISIBLE = latin1("Erreur de lecture du code PIN que nomme pin-source dans l'URI");
inline constexpr char MSG_PKCS11_FORME_DEBUT[] = " (forme ";
inline constexpr char MSG_PKCS11_FORME_FIN[] = ")";
inline constexpr auto MSG_PKCS11_PIN_FAUX = latin1("Erreur : code PIN refusé par le jeton (un seul essai par exécution)\n");
// A notice rather than an error, as is the next one, hence no "Erreur" at its head.
inline constexpr auto MSG_PKCS11_PIN_PEU = latin1("Le jeton signale qu'il reste peu d'essais avant le blocage du code PIN\n");
inline constexpr auto MSG_PKCS11_PIN_DERNIER = latin1("Le jeton signale qu'il ne reste qu'un essai avant le blocage du code PIN\n");
inline constexpr auto MSG_PKCS11_PIN_BLOQUE = latin1("Erreur : le code PIN du jeton est bloqué\n");
inline constexpr auto MSG_PKCS11_PAS_2048 = latin1("Erreur : la clé du jeton n'est pas une clé RSA de 2048 bits\n");
inline constexpr auto MSG_PKCS11_PAS_SIGNER = latin1("Erreur : la clé du jeton n'est pas autorisée à signer (CKA_SIGN)\n");
inline constexpr auto MSG_PKCS11_RETIRE = latin1("Erreur : le jeton PKCS#11 a été retiré, ou n'est plus joignable\n");
inline constexpr auto MSG_PKCS11_APPEL_DEBUT = latin1("Erreur PKCS#11 : ");
// Sits between the name of the call and what it returned; the line end has to come after that.
inline constexpr auto MSG_PKCS11_APPEL_MILIEU = latin1(" a répondu ");
inline constexpr auto MSG_CLE_PAS_2048 = latin1("Erreur : la clé privée n'est pas une clé RSA de 2048 bits\n");
// clang-format on
