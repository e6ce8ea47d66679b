// Messages several programs write, in ISO-8859-1: "\xE0" is a-grave.
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

inline constexpr char MSG_INIT_EMPREINTE[] =
    "Erreur d'initialisation du contexte pour le calcul de l'empreinte SHA256\n";
// "Erreur de mise à jour du contexte pour le calcul de l'empreinte SHA256"
inline constexpr char MSG_MAJ_EMPREINTE[] =
    "Erreur de mise \xE0 jour du contexte pour le calcul de l'empreinte SHA256\n";
inline constexpr char MSG_FIN_LIGNE[] = "\n";
inline constexpr char MSG_USAGE_DEBUT[] = "Usage : ";
// Bibliothèque cryptographique : 
// Clé privée par défaut : 
inline constexpr char MSG_VERSION_CLE_PRIVEE[] = "Cl\xE9" " priv\xE9" "e par d\xE9" "faut : ";
inline constexpr char MSG_VERSION_BIBLIOTHEQUE[] = "Biblioth\xE8" "que cryptographique : ";
// Reading the command line.
// Essayez « --help ».
inline constexpr char MSG_ESSAYEZ_AIDE[] = "Essayez \xAB --help \xBB.\n";
// Option inconnue : « 
inline constexpr char MSG_OPTION_INCONNUE[] = "Option inconnue : \xAB ";
// Option répétée : « 
inline constexpr char MSG_OPTION_REPETEE[] = "Option r\xE9p\xE9t\xE9" "e : \xAB ";
// Option sans sa valeur : « 
inline constexpr char MSG_OPTION_SANS_VALEUR[] = "Option sans sa valeur : \xAB ";
//  » ; essayez « --help ».
inline constexpr char MSG_OPTION_FIN[] = " \xBB ; essayez \xAB --help \xBB.\n";
// Erreur d'écriture sur la sortie standard
inline constexpr char MSG_ECRITURE_SORTIE[] = "Erreur d'\xE9" "criture sur la sortie standard\n";
inline constexpr char MSG_FIN_EMPREINTE[] = "Erreur de calcul de l'empreinte SHA256\n";
// Reading an interchange and finding its first group.
inline constexpr char MSG_OUVERTURE_DEBUT[] = "Erreur d'ouverture du fichier ";
// Erreur : premier segment UNG (début des données signées) non trouvé
inline constexpr char MSG_UNG_ABSENT[] = "Erreur : premier segment UNG (d\xE9" "but des donn\xE9" "es sign\xE9" "es) non trouv\xE9" "\n";
// Erreur : premier segment UNE (fin des données signées) non trouvé
inline constexpr char MSG_UNE_ABSENT[] = "Erreur : premier segment UNE (fin des donn\xE9" "es sign\xE9" "es) non trouv\xE9" "\n";
// Erreur : fin du premier segment UNE (données signées) non trouvée
inline constexpr char MSG_FIN_UNE_ABSENTE[] = "Erreur : fin du premier segment UNE (donn\xE9" "es sign\xE9" "es) non trouv\xE9" "e\n";
inline constexpr char MSG_LECTURE_FICHIER_DEBUT[] = "Erreur de lecture du fichier ";
// Erreur : le segment UNA déclare les séparateurs « 
inline constexpr char MSG_UNA_DEBUT[] = "Erreur : le segment UNA d\xE9" "clare les s\xE9" "parateurs \xAB ";
//  » (composants, éléments, libération, fin de segment) ; seuls « :+?' » sont pris en charge
inline constexpr char MSG_UNA_FIN[] = " \xBB (composants, \xE9" "l\xE9" "ments, lib\xE9" "ration, fin de segment) ; seuls \xAB :+?' \xBB sont pris en charge\n";
// Erreur : octets inattendus avant le premier groupe (UNG), à la position 
inline constexpr char MSG_AVANT_UNG_DEBUT[] = "Erreur : octets inattendus avant le premier groupe (UNG), \xE0" " la position ";
inline constexpr char MSG_AVANT_UNG_OCTETS[] = " : \xAB ";
inline constexpr char MSG_AVANT_UNG_FIN[] = " \xBB\n";
//  » (une marque d'ordre des octets UTF-8, BOM : l'interchange doit commencer par UNA, UNB ou UNG)
inline constexpr char MSG_AVANT_UNG_BOM[] = " \xBB (une marque d'ordre des octets UTF-8, BOM : l'interchange doit commencer par UNA, UNB ou UNG)\n";
// Writing a copy of what was read.
// Erreur de création du fichier 
inline constexpr char MSG_CREATION_SORTIE_DEBUT[] = "Erreur de cr\xE9" "ation du fichier ";
// Erreur : le système ne donne aucun octet aléatoire pour nommer le fichier temporaire
inline constexpr char MSG_ALEA_INDISPONIBLE[] = "Erreur : le syst\xE8" "me ne donne aucun octet al\xE9" "atoire pour nommer le fichier temporaire\n";
// Erreur d'écriture dans le fichier 
inline constexpr char MSG_ECRITURE_SORTIE_DEBUT[] = "Erreur d'\xE9" "criture dans le fichier ";
// Erreur de synchronisation du répertoire de 
inline constexpr char MSG_SYNCHRO_REPERTOIRE_DEBUT[] = "Erreur de synchronisation du r\xE9" "pertoire de ";
//  : le fichier est en place, mais son nom pourrait ne pas survivre à une coupure de courant
inline constexpr char MSG_SYNCHRO_REPERTOIRE_FIN[] = " : le fichier est en place, mais son nom pourrait ne pas survivre \xE0" " une coupure de courant\n";
// clang-format on
