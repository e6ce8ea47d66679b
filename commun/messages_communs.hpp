// Messages several programs write; written in UTF-8, they are ISO-8859-1
// bytes once compiled (latin1.hpp).
#pragma once

#include "commun/latin1.hpp"

// Each message stays on one line, whatever its length.
// clang-format off

inline constexpr char MSG_INIT_EMPREINTE[] =
    "Erreur d'initialisation du contexte pour le calcul de l'empreinte SHA256\n";
inline constexpr auto MSG_MAJ_EMPREINTE = latin1("Erreur de mise à jour du contexte pour le calcul de l'empreinte SHA256\n");
inline constexpr char MSG_FIN_LIGNE[] = "\n";
// What an option that names a file takes, for the message of a value
// refused.
inline constexpr char MSG_VALEUR_FICHIER[] = "un fichier";
inline constexpr char MSG_USAGE_DEBUT[] = "Usage : ";
inline constexpr auto MSG_VERSION_CLE_PRIVEE = latin1("Clé privée par défaut : ");
inline constexpr auto MSG_VERSION_BIBLIOTHEQUE = latin1("Bibliothèque cryptographique : ");
// Reading the command line.
inline constexpr auto MSG_ESSAYEZ_AIDE = latin1("Essayez « --help ».\n");
inline constexpr auto MSG_OPTION_INCONNUE = latin1("Option inconnue : « ");
inline constexpr auto MSG_OPTION_REPETEE = latin1("Option répétée : « ");
inline constexpr auto MSG_OPTION_SANS_VALEUR = latin1("Option sans sa valeur : « ");
inline constexpr auto MSG_OPTION_FIN = latin1(" » ; essayez « --help ».\n");
inline constexpr auto MSG_OPTION_APRES_FICHIERS = latin1("Option après les fichiers (les options viennent avant eux ; « -- » devant un fichier nommé ainsi) : « ");
inline constexpr auto MSG_VALEUR_INVALIDE = latin1("Valeur invalide pour « ");
inline constexpr auto MSG_VALEUR_ATTENDUE = latin1(" » : ");
inline constexpr auto MSG_VALEUR_FIN = latin1(" ; essayez « --help ».\n");
inline constexpr auto MSG_ECRITURE_SORTIE = latin1("Erreur d'écriture sur la sortie standard\n");
inline constexpr char MSG_FIN_EMPREINTE[] = "Erreur de calcul de l'empreinte SHA256\n";
// Reading an interchange.
inline constexpr char MSG_OUVERTURE_DEBUT[] = "Erreur d'ouverture du fichier ";
inline constexpr char MSG_LECTURE_FICHIER_DEBUT[] = "Erreur de lecture du fichier ";
// Writing a copy of what was read.
inline constexpr auto MSG_CREATION_SORTIE_DEBUT = latin1("Erreur de création du fichier ");
inline constexpr auto MSG_ALEA_INDISPONIBLE = latin1("Erreur : le système ne donne aucun octet aléatoire pour nommer le fichier temporaire\n");
inline constexpr char MSG_SORTIE_SPECIALE_DEBUT[] = "Erreur : ";
inline constexpr auto MSG_SORTIE_SPECIALE_FIN = latin1(" existe et n'est pas un fichier ordinaire (lien symbolique, tube nommé, périphérique, répertoire) : rien n'y est écrit\n");
inline constexpr auto MSG_ECRITURE_SORTIE_DEBUT = latin1("Erreur d'écriture dans le fichier ");
inline constexpr auto MSG_SYNCHRO_REPERTOIRE_DEBUT = latin1("Erreur de synchronisation du répertoire de ");
inline constexpr auto MSG_SYNCHRO_REPERTOIRE_FIN = latin1(" : le fichier est en place, mais son nom pourrait ne pas survivre à une coupure de courant\n");
// clang-format on
