// Messages of recevoir_interchanges, written in UTF-8 and
// compiled into ISO-8859-1 bytes (latin1.hpp).
#pragma once

// Each message stays on one line, whatever its length.
// clang-format off

#include "commun/messages_communs.hpp"

// Wording for the receiving program's option errors, usage, warnings, journal reasons and help,
// kept as constants so that the code using them only puts values between them. Many sentences are
// cut into pieces named DEBUT, MILIEU and FIN: the path, count or name goes in the gaps, and the
// spaces and punctuation at the cut ends belong to the text. A piece ending in a newline closes
// its line; one without expects something after it or is a phrase to set elsewhere. Plain char
// arrays hold ASCII only, whose bytes are the same in both encodings, so adding an accent to one
// means wrapping it in latin1().
inline constexpr auto MSG_VALEUR_STABILITE = latin1("un nombre de secondes, de 0 à moins de 86400");
// Here the upper bound is included, while the stability text excludes its own: 3650 fits this
// wording, 86400 does not fit the other.
inline constexpr auto MSG_VALEUR_ALERTE = latin1("un nombre de jours, de 0 à 3650");
// Begins with a space because the program's name comes before it. The option list is repeated in
// MSG_AIDE, so an option added or renamed changes both; --help, --version and -- appear only
// there. The nested brackets say that --phrase-secrete makes sense only with --accuser-reception.
inline constexpr char MSG_USAGE_FIN[] = " [--une-fois] [--stabilite SECONDES] [--accepter-non-couvert] [--partenaires FICHIER] [--alerte-expiration JOURS] [--taille-max TAILLE] [--accuser-reception CLE [--phrase-secrete SOURCE]] [--arrivee|--en-cours|--acceptes|--refuses|--erreurs|--doublons|--accuses DOSSIER] <depot>\n";
inline constexpr auto MSG_DEPOT_INUTILISABLE_DEBUT = latin1("Erreur : dépôt inutilisable : ");
// Four pieces around three values, the account being given twice: depot, MILIEU, account, LANCER,
// account, FIN. For an account edi the end reads "runuser -u edi -- recevoir_interchanges ...", a
// command to copy.
inline constexpr auto MSG_ROOT_DEBUT = latin1("Erreur : lancé par root sur le dépôt ");
inline constexpr auto MSG_ROOT_MILIEU = latin1(", qui appartient au compte ");
inline constexpr auto MSG_ROOT_LANCER = latin1(" : ce qui y serait créé (dossiers, journal) appartiendrait à root et ce compte ne pourrait plus s'en servir ; lancez-le sous ce compte : runuser -u ");
inline constexpr char MSG_ROOT_FIN[] = " -- recevoir_interchanges ...\n";
inline constexpr auto MSG_DEPOT_VERROUILLE_DEBUT = latin1("Erreur : le dépôt ");
inline constexpr auto MSG_DEPOT_VERROUILLE_FIN = latin1(" est déjà traité par un autre recevoir_interchanges\n");
// Follows the folder's path. The folders must share a file system because files are put in place
// by renaming, and a rename cannot cross from one file system to another.
inline constexpr auto MSG_AUTRE_SYSTEME_DE_FICHIERS = latin1(" : pas sur le même système de fichiers que les autres dossiers du dépôt\n");
inline constexpr char MSG_DOSSIER_LIEN[] = " : lien symbolique (donner la destination avec l'option du dossier)\n";
inline constexpr auto MSG_DOSSIER_EN_DOUBLE = latin1(" : déjà un autre dossier du dépôt\n");
inline constexpr auto MSG_DOSSIER_DEPLACE_DEBUT = latin1("Erreur : le dossier ");
inline constexpr auto MSG_DOSSIER_DEPLACE_FIN = latin1(" a été déplacé, supprimé ou remplacé\n");
inline constexpr auto MSG_JOURNAL_ILLISIBLE_DEBUT = latin1("Erreur de lecture du journal du dépôt ");
// This reason and the next have neither an "Erreur" prefix nor a newline: they explain an absent
// acknowledgement, as the sans_accuse field of a record does. Here no partner can be named at all;
// in the next, a sender is named but is not known.
inline constexpr auto MSG_SANS_ACCUSE_ERREUR = latin1("aucun accusé de réception : le fichier ne nomme aucun partenaire dont la signature puisse être jugée");
inline constexpr auto MSG_SANS_ACCUSE_INCONNU = latin1("aucun accusé de réception : l'émetteur n'est pas un partenaire connu");
inline constexpr auto MSG_ACCUSE_ECRITURE_DEBUT = latin1("Erreur d'écriture de l'accusé de réception ");
inline constexpr auto MSG_ACCUSES_HORS_SERVICE_DEBUT = latin1("Erreur : l'accusé de réception ");
inline constexpr auto MSG_ACCUSES_HORS_SERVICE_FIN = latin1(" attend d'être remis, mais aucun dossier des accusés n'est en service (--accuser-reception ou --accuses)\n");
// The acknowledgement's bytes no longer match the digest recorded with the decision; it stays
// where it is instead of being delivered in a state the journal does not describe.
inline constexpr auto MSG_ACCUSE_NON_CONFORME_DEBUT = latin1("Erreur : l'accusé de réception ");
inline constexpr auto MSG_ACCUSE_NON_CONFORME_FIN = latin1(" n'est plus celui que le journal décrit (SHA-256) ; laissé où il est\n");
inline constexpr char MSG_NON_COUVERT[] = "contenu non couvert par la signature";
// Covers content already accepted. The same UNB reference over different signed content is another
// case, with its own text, MSG_REFERENCE_DEJA_VUE.
inline constexpr auto MSG_DOUBLON = latin1("déjà accepté : même groupe signé, ou même signature");
inline constexpr char MSG_NATURE_LIEN[] = "n'est pas un fichier ordinaire : lien symbolique";
inline constexpr auto MSG_NATURE_TUBE = latin1("n'est pas un fichier ordinaire : tube nommé");
inline constexpr auto MSG_NATURE_REPERTOIRE = latin1("n'est pas un fichier ordinaire : répertoire");
inline constexpr char MSG_NATURE_SOCKET[] = "n'est pas un fichier ordinaire : socket";
inline constexpr auto MSG_NATURE_PERIPHERIQUE = latin1("n'est pas un fichier ordinaire : périphérique");
inline constexpr auto MSG_ANNONCE_ACCEPTE = latin1(" : accepté");
inline constexpr auto MSG_ANNONCE_REFUSE = latin1(" : refusé");
inline constexpr char MSG_ANNONCE_DOUBLON[] = " : doublon";
inline constexpr char MSG_ANNONCE_ERREUR[] = " : erreur";
// The file has not been claimed and is still in arrivee/, unlike the one of MSG_NON_TRAITE, which
// is already in en_cours/.
inline constexpr auto MSG_PAS_STABLE = latin1(" : pas encore stable, laissé pour un prochain passage\n");
inline constexpr auto MSG_ARRIVEE_ILLISIBLE_DEBUT = latin1("Erreur : impossible de regarder le fichier arrivé, laissé pour un prochain passage : ");
inline constexpr auto MSG_ORPHELINE_DEBUT = latin1("Attention : ");
inline constexpr auto MSG_ORPHELINE_FIN = latin1(" : copie sans fichier pris ni enregistrement qui la décrive, laissée là ; à examiner\n");
inline constexpr auto MSG_NON_TRAITE = latin1(" : non traité, laissé dans en_cours/ pour un prochain passage\n");
inline constexpr auto MSG_ECRITURE_JOURNAL_DEBUT = latin1("Erreur d'écriture dans le journal du dépôt : ");
// Rotation does not make the deposit forget its duplicates: the accepted keys are in the index,
// which is not rotated with the journal.
inline constexpr auto MSG_JOURNAL_TOURNE = latin1("Journal du dépôt déplacé ou coupé (rotation) : les enregistrements continuent dans journal.jsonl ; la mémoire des doublons reste dans journal.index\n");
inline constexpr auto MSG_JOURNAL_HORS_SERVICE = latin1("Erreur : le journal du dépôt est hors service depuis un échec d'écriture\n");
// The count comes straight after, with no closing piece. Lines over LONGUEUR_MAXIMALE_DE_LIGNE
// (1048576 bytes) are counted as damaged too.
inline constexpr auto MSG_LIGNES_ABIMEES_DEBUT = latin1("Attention : lignes du journal illisibles, ignorées : ");
inline constexpr auto MSG_COPIE_DEBUT = latin1("Erreur : impossible de copier le fichier reçu dans ");
inline constexpr auto MSG_LECTURE_RECU_DEBUT = latin1("Erreur : impossible de lire le fichier reçu ");
inline constexpr auto MSG_RANGEMENT_DEBUT = latin1("Erreur : impossible de ranger le fichier dans ");
// Both numbers are in bytes, whatever suffix the option was given with: a limit of 64M shows as
// 67108864. The last piece closes the parenthesis opened by the middle one.
inline constexpr auto MSG_TROP_GRAND_DEBUT = latin1("fichier trop grand, laissé tel quel sans être lu : ");
inline constexpr auto MSG_TROP_GRAND_MILIEU = latin1(" octets, au-delà de --taille-max (");
inline constexpr char MSG_TROP_GRAND_FIN[] = " octets)";
// File name, DEBUT, its size, MILIEU, the free space, FIN. The 4 Mio reserve is written into the
// last piece, so it has to change with the reserve itself.
inline constexpr auto MSG_SANS_PLACE_DEBUT = latin1(" : attend dans arrivee/ : ");
inline constexpr auto MSG_SANS_PLACE_MILIEU = latin1(" octets, quand le dépôt n'en a que ");
inline constexpr auto MSG_SANS_PLACE_FIN = latin1(" de libres et en garde 4 Mio pour son journal ; pris dès que la place le permet\n");
// Unlike the file of MSG_SANS_PLACE, this one had been taken before space ran out, and goes back
// to arrivee/.
inline constexpr auto MSG_RENDU = latin1(" : rendu à arrivee/, sa copie n'a pas trouvé de place dans le dépôt ; repris plus tard\n");
inline constexpr auto MSG_VALEUR_TAILLE = latin1("un nombre d'octets d'au moins 1, suivi ou non de k, M ou G (1024, 1024², 1024³ octets)");
inline constexpr auto MSG_ARRET_PANNE = latin1("Arrêt : panne du dépôt, pas du fichier ; à relancer une fois la cause levée\n");
inline constexpr auto MSG_DECISION_REFAITE = latin1("décision refaite : la copie en attente n'avait plus les octets enregistrés");
// The offending date follows. Only the future is bounded: with the clock at 10:00, a signature
// dated 10:30 the next day is 24 h 30 ahead and falls under this text, while an old date does not.
inline constexpr auto MSG_DATE_HORS_DU_TEMPS = latin1("date de signature hors du temps (plus de 24 h en avance sur l'horloge de ce serveur, ou pas une date) : ");
inline constexpr auto MSG_REFERENCE_DEJA_VUE = latin1("référence (UNB) déjà acceptée pour un autre contenu signé");
inline constexpr char MSG_RECLAMATION_DEBUT[] = "Erreur : impossible de prendre le fichier ";
inline constexpr auto MSG_INDEX_LECTURE_DEBUT = latin1("Erreur de lecture de l'index du journal du dépôt : ");
inline constexpr auto MSG_INDEX_ECRITURE_DEBUT = latin1("Erreur d'écriture de l'index du journal du dépôt : ");
inline constexpr auto MSG_SYNCHRO_LOT_DEBUT = latin1("Erreur : impossible de mettre sur le disque les fichiers et les noms du dépôt, dans ");
inline constexpr auto MSG_PARTENAIRES_RELU_DEBUT = latin1("Fichier des partenaires relu : ");
inline constexpr auto MSG_PARTENAIRES_RELU_FIN = latin1(" clé(s)\n");
inline constexpr auto MSG_PARTENAIRES_EN_ATTENTE = latin1("Aucun fichier n'est décidé tant que le fichier des partenaires est refusé : les fichiers attendent dans arrivee/ et en_cours/\n");
// After the partner's name comes one of two endings: AUCUNE, complete in itself, or LE, the expiry
// date, the days left and FIN.
inline constexpr auto MSG_EXPIRATION_DEBUT = latin1("Attention : partenaire ");
inline constexpr auto MSG_EXPIRATION_AUCUNE = latin1(" : plus aucune clé valide, tout interchange sera refusé\n");
inline constexpr auto MSG_EXPIRATION_LE = latin1(" : sa dernière clé valide expire le ");
// Holds one more closing parenthesis than it opens: the opening one has to be written between the
// date and the number of days.
inline constexpr auto MSG_EXPIRATION_FIN = latin1(" jour(s)) ; installez sa clé suivante\n");
inline constexpr auto MSG_SURVEILLANCE_DEBUT = latin1("Surveillance du dépôt ");
// Either this or MSG_SURVEILLANCE_PARTENAIRES follows the depot's path, according to what
// signatures are checked against; the stability and its unit then end the line.
inline constexpr auto MSG_SURVEILLANCE_CLE = latin1(" : clé attendue ");
inline constexpr char MSG_SURVEILLANCE_PARTENAIRES[] = " : fichier des partenaires ";
inline constexpr auto MSG_SURVEILLANCE_STABILITE = latin1(", stabilité ");
inline constexpr char MSG_SURVEILLANCE_FIN[] = " s\n";
inline constexpr auto MSG_ARRET_DEBUT = latin1("Arrêt : ");
inline constexpr auto MSG_ARRET_FIN = latin1(" fichier(s) rangé(s) depuis le démarrage\n");
// Starts a summary such as "Passage : 3 accepté(s), 1 refusé(s)", each count before its label.
// MSG_PASSAGE_RIEN replaces the whole line when there is nothing to count.
inline constexpr char MSG_PASSAGE[] = "Passage : ";
inline constexpr auto MSG_PASSAGE_RIEN = latin1("Passage : rien à traiter\n");
inline constexpr auto MSG_BILAN_ACCEPTES = latin1(" accepté(s)");
inline constexpr auto MSG_BILAN_REFUSES = latin1(" refusé(s)");
inline constexpr char MSG_BILAN_ERREURS[] = " erreur(s)";
inline constexpr char MSG_BILAN_DOUBLONS[] = " doublon(s)";
inline constexpr char MSG_BILAN_SEPARATEUR[] = ", ";
// Brings its own comma, so no MSG_BILAN_SEPARATEUR goes before it, and its count comes after it,
// unlike the outcomes above.
inline constexpr auto MSG_BILAN_LAISSES = latin1(", laissé(s) pour un prochain passage : ");
inline constexpr auto MSG_IGNORE_LONGTEMPS = latin1(" : attend dans arrivee/ depuis plus d'une heure sous un nom de transfert en cours (caché, .tmp, .part, .filepart), jamais pris ; renommez-le une fois le transfert fini\n");
// Descriptions start 27 characters in; "--alerte-expiration JOURS" fills that width with its
// indent, hence its description on the next line. The defaults quoted (2 seconds, 30 days, 64M)
// are plain text and must be changed along with the real ones.
inline constexpr auto MSG_AIDE = latin1("Reçoit les interchanges EDIFACT que les partenaires déposent dans DEPOT/arrivee/ :\nchacun, une fois stable, est vérifié comme par controler_signature --sortie,\npuis rangé une seule fois dans acceptes/ (la copie vérifiée), refuses/,\nerreurs/ ou doublons/ (tel que reçu), jamais par-dessus un autre fichier,\net décrit par une ligne de DEPOT/journal.jsonl.\n\n  --une-fois               traite ce qui est là, puis termine\n  --stabilite SECONDES     un fichier n'est pris qu'inchangé depuis ce temps\n                           (2 par défaut)\n  --accepter-non-couvert   accepte un interchange qui porte, après son\n                           AUTACK, du contenu que la signature ne couvre pas\n  --partenaires FICHIER    le fichier des partenaires (par défaut, celui\n                           installé, s'il existe), relu quand il change\n                           et sur SIGHUP\n  --alerte-expiration JOURS\n                           dit chaque jour les partenaires dont la dernière\n                           clé valide finit dans moins de JOURS (30)\n  --taille-max TAILLE      un fichier plus grand (en octets, ou suivi de\n                           k, M ou G) va dans erreurs/ sans être lu (64M)\n  --accuser-reception CLE  répond à chaque interchange d'un partenaire connu\n                           par un accusé de réception signé de CLE (fichier\n                           PEM ou URI pkcs11:), rangé dans accuses/\n  --phrase-secrete SOURCE  la phrase secrète ou le PIN de CLE : file:CHEMIN,\n                           fd:N ou env:VARIABLE\n  --arrivee, --en-cours, --acceptes, --refuses, --erreurs, --doublons,\n  --accuses DOSSIER\n                           place ce dossier ailleurs que dans DEPOT (sur le\n                           même système de fichiers)\n  --help                   affiche cette aide\n  --version                affiche la version et l'empreinte de la clé attendue\n  --                       termine les options\n\nSans --une-fois, surveille arrivee/ jusqu'à SIGTERM ou SIGINT.\nCode de sortie : 0 quand chaque fichier pris a été rangé, 1 sinon.\nVoir : man recevoir_interchanges\n");
// clang-format on
