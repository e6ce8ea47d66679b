// The command line of recevoir_interchanges: its options read and
// checked, the partner file, the deposit, the site's key and the journal
// opened in that order, then one pass or watching (passage.hpp), and the
// exit status.
#include "recevoir_interchanges/reception.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commun/fichier.hpp"
#include "commun/ligne_de_commande.hpp"
#include "recevoir_interchanges/messages.hpp"
#include "recevoir_interchanges/passage.hpp"
#include "recevoir_interchanges/pin_refuse.hpp"
#include "commun/sortie_atomique.hpp"
#include "commun/sortie_erreur.hpp"
#include "partenaires/en_vigueur.hpp"
#include "signature/messages_signature.hpp"
#include "signature/phrase_secrete.hpp"
#include "signature/signature_bloc.hpp"
#include "recevoir_interchanges/traitement.hpp"
#include "verification/verification.hpp"

namespace {

constexpr std::string_view OPTION_UNE_FOIS = "--une-fois";
constexpr std::string_view OPTION_STABILITE = "--stabilite";
constexpr std::string_view OPTION_NON_COUVERT = "--accepter-non-couvert";
constexpr std::string_view OPTION_PARTENAIRES = "--partenaires";
constexpr std::string_view OPTION_ALERTE = "--alerte-expiration";
constexpr std::string_view OPTION_ACCUSER = "--accuser-reception";
constexpr std::string_view OPTION_ENTREES = "--entrees";
constexpr std::string_view OPTION_TAILLE_MAX = "--taille-max";
// Each folder of the deposit can be placed elsewhere (on the same file
// system: files move between them by renaming), by the option of its name.
constexpr OptionConnue OPTIONS[] = {
    {OPTION_UNE_FOIS, false}, {OPTION_STABILITE, true}, {OPTION_NON_COUVERT, false},   {OPTION_PARTENAIRES, true},
    {OPTION_ALERTE, true},    {OPTION_ACCUSER, true},   {OPTION_PHRASE_SECRETE, true}, {"--arrivee", true},
    {"--en-cours", true},     {"--acceptes", true},     {"--refuses", true},           {"--erreurs", true},
    {"--doublons", true},     {"--accuses", true},      {OPTION_ENTREES, true},        {OPTION_TAILLE_MAX, true}};

// The folders the command line places elsewhere, by their name.
std::map<std::string, std::string> dossiers_ailleurs(const LigneDeCommande& ligne)
{
    std::map<std::string, std::string> ailleurs;
    // The acknowledgements' folder, last, included.
    for (std::size_t i = 0; i <= NOMBRE_DE_DOSSIERS; ++i) {
        const std::string dossier(nom_de_dossier(i));
        std::string option = "--" + dossier;
        std::replace(option.begin(), option.end(), '_', '-');
        if (const char* chemin = ligne.valeur(option); chemin != nullptr && *chemin != '\0') ailleurs[dossier] = chemin;
    }
    return ailleurs;
}

bool lire_jours(const char* texte, unsigned long& jours)
{
    const std::string_view valeur = texte;
    const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), jours);
    return erreur == std::errc() && fin == valeur.data() + valeur.size() && jours <= 3650;
}

// A size in bytes, at least 1, or in KiB, MiB or GiB with k, M or G.
bool lire_taille(const char* texte, unsigned long long& octets)
{
    const std::string_view valeur = texte;
    const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), octets);
    if (erreur != std::errc() || octets == 0) return false;
    const std::string_view unite(fin, static_cast<std::size_t>(valeur.data() + valeur.size() - fin));
    int decalage = 0;
    if (unite == "k") {
        decalage = 10;
    } else if (unite == "M") {
        decalage = 20;
    } else if (unite == "G") {
        decalage = 30;
    } else if (!unite.empty()) {
        return false;
    }
    if (octets > (~0ULL >> decalage)) return false;
    octets <<= decalage;
    return true;
}

bool lire_stabilite(const char* texte, double& secondes)
{
    const std::string_view valeur = texte;
    const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), secondes);
    return erreur == std::errc() && fin == valeur.data() + valeur.size() && secondes >= 0 && secondes < 86400;
}

// A claim left in en_cours/ by a run with lanes (or without) is finished
// only by a run of the same kind: its account, and where its
// acknowledgement goes, mean nothing to the other.
Resultat<> reprise_du_meme_mode(const Depot& depot, const std::set<std::string>& identifiants)
{
    for (const std::string& identifiant : identifiants) {
        if (compte_de_l_identifiant(identifiant).empty() == depot.avec_voies())
            return Echec(MSG_REPRISE_AUTRE_MODE_DEBUT, identifiant,
                         depot.avec_voies() ? MSG_REPRISE_SANS_VOIE : MSG_REPRISE_D_UNE_VOIE);
    }
    return {};
}

} // namespace

Resultat<int> recevoir_interchanges(int argc, char** argv, const CleDeConstruction& construction)
{
    adopter_codage_des_messages();
    const Presentation presentation{"recevoir_interchanges", MSG_USAGE_FIN, MSG_AIDE,
                                    [&] { ecrire_version_cle_attendue(construction); }};
    auto lue = lire_ligne_de_commande(argc, argv, OPTIONS, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    Options options;
    options.une_fois = ligne.presente(OPTION_UNE_FOIS);
    const char* const stabilite = ligne.valeur(OPTION_STABILITE);
    const char* const alerte = ligne.valeur(OPTION_ALERTE);
    const char* const fichier_partenaires = ligne.valeur(OPTION_PARTENAIRES);
    if (stabilite != nullptr && !lire_stabilite(stabilite, options.stabilite))
        return valeur_invalide(argc, argv, presentation, OPTION_STABILITE, MSG_VALEUR_STABILITE);
    if (alerte != nullptr && !lire_jours(alerte, options.alerte))
        return valeur_invalide(argc, argv, presentation, OPTION_ALERTE, MSG_VALEUR_ALERTE);
    const char* const taille_max = ligne.valeur(OPTION_TAILLE_MAX);
    unsigned long long taille_maximale = TAILLE_MAX_PAR_DEFAUT;
    if (taille_max != nullptr && !lire_taille(taille_max, taille_maximale))
        return valeur_invalide(argc, argv, presentation, OPTION_TAILLE_MAX, MSG_VALEUR_TAILLE);
    if (fichier_partenaires != nullptr && *fichier_partenaires == '\0')
        return valeur_invalide(argc, argv, presentation, OPTION_PARTENAIRES, MSG_VALEUR_FICHIER);
    const char* const cle_accuse = ligne.valeur(OPTION_ACCUSER);
    const char* const source_phrase = ligne.valeur(OPTION_PHRASE_SECRETE);
    if (cle_accuse != nullptr && *cle_accuse == '\0')
        return valeur_invalide(argc, argv, presentation, OPTION_ACCUSER, MSG_VALEUR_FICHIER);
    if (source_phrase != nullptr && (cle_accuse == nullptr || source_mal_formee(source_phrase)))
        return valeur_invalide(argc, argv, presentation, OPTION_PHRASE_SECRETE, MSG_VALEUR_PHRASE);
    const char* const entrees = ligne.valeur(OPTION_ENTREES);
    // Each lane has its own arrival and acknowledgements' folders.
    if (entrees != nullptr && (*entrees == '\0' || ligne.presente("--arrivee") || ligne.presente("--accuses")))
        return valeur_invalide(argc, argv, presentation, OPTION_ENTREES, MSG_VALEUR_ENTREES);
    if (ligne.operandes().size() != 1) return erreur_d_usage(argc, argv, presentation);
    // Every key read now: a fault in any of them stops the start.
    auto partenaires = lire_les_partenaires(fichier_partenaires, construction);
    if (!partenaires) return std::move(partenaires.echec());
    // Lanes are bound to partners by the partner file's lines alone.
    if (entrees != nullptr && !*partenaires) return Echec(MSG_ENTREES_SANS_PARTENAIRES);
    // The journal first: the partner file's events are noted in it, once
    // it is open.
    Journal journal;
    std::optional<PartenairesEnVigueur> en_vigueur;
    if (*partenaires) {
        std::string chemin = (*partenaires)->chemin();
        en_vigueur.emplace(
            std::move(chemin), std::string(cle_refusee(construction)), std::move(**partenaires),
            [&journal](std::string_view evenement, const std::string& texte) { noter(journal, evenement, texte); });
    }
    // The deposit is held first: a second run on it (the timer beside the
    // unit) stops there, before it could try the token's PIN too.
    Depot depot;
    if (auto ouvert = depot.ouvrir(ligne.operandes().front(), dossiers_ailleurs(ligne), cle_accuse != nullptr, entrees);
        !ouvert)
        return std::move(ouvert.echec());
    // The site's key, unlocked once, before anything is taken: the pass
    // phrase or the PIN is read now and never again, and a PIN the token
    // refused is not given to it again (the deposit's mark).
    std::optional<Accusation> accusation;
    if (cle_accuse != nullptr) {
        interdire_les_vidages_memoire();
        MarqueDuPinRefuse marque(depot.dossier.get(), depot.chemin);
        auto cle = CleDeSignature::ouvrir(cle_accuse, source_phrase, &marque);
        if (!cle && marque.refus()) {
            cle.echec().ecrire();
            marque.dire();
            return STATUT_PIN_REFUSE;
        }
        if (!cle) return std::move(cle.echec());
        auto cle_hexa = texte_cle_publique(cle->cle_openssl());
        if (!cle_hexa) return std::move(cle_hexa.echec());
        accusation.emplace(Accusation{std::move(*cle), std::move(*cle_hexa)});
    }
    ReglesDeReception regles{{construction.attendue, en_vigueur ? en_vigueur->partenaires() : nullptr},
                             ligne.presente(OPTION_NON_COUVERT),
                             accusation ? &*accusation : nullptr,
                             taille_maximale};
    auto en_cours = lister(depot.en_cours);
    if (!en_cours) return std::move(en_cours.echec());
    RepriseEnCours reprise = preparer_la_reprise(depot, *en_cours);
    if (auto meme_mode = reprise_du_meme_mode(depot, reprise.identifiants); !meme_mode)
        return std::move(meme_mode.echec());
    if (auto ouvert = journal.ouvrir(depot.dossier.get(), depot.chemin, reprise.identifiants); !ouvert)
        return std::move(ouvert.echec());
    if (journal.lignes_abimees() > 0) {
        ecrire_message(MSG_LIGNES_ABIMEES_DEBUT);
        std::fputs((std::to_string(journal.lignes_abimees()) + "\n").c_str(), flux_des_messages());
    }
    attendre_les_signaux();
    Reception reception(depot, journal, regles, options, en_vigueur ? &*en_vigueur : nullptr);
    reception.partir_de(std::move(reprise.inventaire));
    if (depot.avec_voies()) reception.regarder_les_voies(false);
    if (options.une_fois) {
        reception.passer();
    } else {
        dire_d_un_seul_appel([&] {
            ecrire_message(MSG_SURVEILLANCE_DEBUT);
            ecrire_texte_echappe(depot.chemin);
            if (en_vigueur) {
                ecrire_message(MSG_SURVEILLANCE_PARTENAIRES);
                ecrire_texte_echappe(en_vigueur->partenaires()->chemin());
                std::fputs(
                    (" (" + std::to_string(en_vigueur->partenaires()->noms().size()) + " partenaire(s))").c_str(),
                    flux_des_messages());
            } else {
                ecrire_message(MSG_SURVEILLANCE_CLE);
                std::fputs(empreinte_cle(construction.attendue).c_str(), flux_des_messages());
            }
            if (depot.avec_voies()) {
                ecrire_message(MSG_SURVEILLANCE_VOIES);
                ecrire_texte_echappe(depot.chemin_entrees);
                std::fputs((" (" + std::to_string(depot.voies.size())).c_str(), flux_des_messages());
                ecrire_message(MSG_SURVEILLANCE_VOIES_FIN);
            }
            ecrire_message(MSG_SURVEILLANCE_STABILITE);
            std::fputs(stabilite != nullptr ? stabilite : "2", flux_des_messages());
            ecrire_message(MSG_SURVEILLANCE_FIN);
        });
        surveiller(depot, reception);
        dire_d_un_seul_appel([&] {
            ecrire_message(MSG_ARRET_DEBUT);
            std::fputs(std::to_string(reception.enregistres()).c_str(), flux_des_messages());
            ecrire_message(MSG_ARRET_FIN);
        });
    }
    if (reception.panne_du_depot()) ecrire_message(MSG_ARRET_PANNE);
    return reception.tout_traite() ? 0 : 1;
}
