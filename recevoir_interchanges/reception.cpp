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
    {"--doublons", true},     {"--accuses", true},      {OPTION_ENTREES, true},
    {OPTION_TAILLE_MAX, true}};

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

struct Options {
    bool une_fois = false;
    double stabilite = 2.0;    // seconds
    unsigned long alerte = 30; // days before a partner's last valid key ends
};

// SIGTERM or SIGINT: the file in hand is finished, then the program stops.
volatile std::sig_atomic_t arret_demande = 0;
// SIGHUP: the partner file is read again before the next file.
volatile std::sig_atomic_t relecture_demandee = 0;

void demander_arret(int)
{
    arret_demande = 1;
}

void demander_relecture(int)
{
    relecture_demandee = 1;
}

void attendre_les_signaux()
{
    struct sigaction action {};
    action.sa_handler = demander_arret;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns at once.
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
    action.sa_handler = demander_relecture;
    ::sigaction(SIGHUP, &action, nullptr);
}

bool lire_jours(const char* texte, unsigned long& jours)
{
    const std::string_view valeur = texte;
    const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), jours);
    return erreur == std::errc() && fin == valeur.data() + valeur.size() && jours <= 3650;
}

// What was said on standard error, in the journal too.
void noter(Journal& journal, std::string_view evenement, const std::string& texte)
{
    std::string message = texte;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (auto note = journal.noter(evenement, message); !note) note.echec().ecrire();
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

// The names in a folder, sorted, without . and ..; fails, with the cause
// of the call that failed, when it cannot be listed: never an empty folder
// for one that could not be read.
Resultat<std::vector<std::string>> lister(const Dossier& dossier)
{
    const auto illisible = [&] { return echec_fichier(MSG_DOSSIER_ILLISIBLE_DEBUT, dossier.chemin(), MSG_FIN_LIGNE); };
    const int lecture = ::dup(dossier.descripteur());
    if (lecture < 0) return illisible();
    DIR* flux = ::fdopendir(lecture);
    if (flux == nullptr) {
        Echec echec = illisible();
        ::close(lecture);
        return echec;
    }
    ::rewinddir(flux);
    std::vector<std::string> noms;
    errno = 0;
    while (const dirent* entree = ::readdir(flux)) {
        const std::string_view nom = entree->d_name;
        if (nom != "." && nom != "..") noms.emplace_back(nom);
    }
    if (errno != 0) {
        Echec echec = illisible();
        ::closedir(flux);
        return echec;
    }
    ::closedir(flux);
    std::sort(noms.begin(), noms.end());
    return noms;
}

// Files a transfer is still writing under a name of its own.
bool en_cours_de_transfert(std::string_view nom)
{
    return nom.starts_with('.') || nom.ends_with(".tmp") || nom.ends_with(".part") || nom.ends_with(".filepart");
}

// Neither its content nor its name has changed for the settle time.
bool stable(const struct stat& etat, double stabilite)
{
    return maintenant_en_secondes() - std::max(secondes(etat.st_mtim), secondes(etat.st_ctim)) >= stabilite;
}

// Whether some process holds the file open for writing, whatever its
// times say: a read lease cannot be taken on it then. Where the lease
// cannot be asked for (a file of another owner, without CAP_LEASE; a file
// system without leases), only the settle time can tell.
bool ouvert_en_ecriture(int dossier, const std::string& nom)
{
    const Descripteur fichier(
        ::openat(dossier, nom.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fichier.valide()) return false;
    if (::fcntl(fichier.get(), F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN || errno == EBUSY;
    ::fcntl(fichier.get(), F_SETLEASE, F_UNLCK);
    return false;
}

class Reception {
public:
    Reception(Depot& depot, Journal& journal, ReglesDeReception& regles, const Options& options,
              PartenairesEnVigueur* partenaires)
        : depot_(depot), journal_(journal), regles_(regles), options_(options), partenaires_(partenaires),
          lot_(depot, journal)
    {
    }

    // One pass: what a previous run left in en_cours/, then arrivee/; its
    // summary when it did something, or, run once, in any case.
    void passer()
    {
        const auto avant = journal_.enregistres();
        laisses_ = 0;
        passer_sans_bilan();
        const auto apres = journal_.enregistres();
        unsigned long enregistres_du_passage = 0;
        for (std::size_t i = 0; i < apres.size(); ++i) enregistres_du_passage += apres[i] - avant[i];
        enregistres_ += enregistres_du_passage;
        // A watcher says a pass that placed something, or after which
        // what waits is not what waited: never the same line every second
        // while a file settles.
        const bool nouveau = enregistres_du_passage > 0 || laisses_ != laisses_au_passage_precedent_;
        laisses_au_passage_precedent_ = laisses_;
        if (!options_.une_fois && (!nouveau || (enregistres_du_passage == 0 && laisses_ == 0))) return;
        dire_d_un_seul_appel([&] {
            if (enregistres_du_passage == 0 && laisses_ == 0) {
                ecrire_message(MSG_PASSAGE_RIEN);
                return;
            }
            ecrire_message(MSG_PASSAGE);
            for (const DescriptionIssue& d : ISSUES) {
                const auto i = static_cast<std::size_t>(d.issue);
                if (i > 0) ecrire_message(MSG_BILAN_SEPARATEUR);
                std::fputs(std::to_string(apres[i] - avant[i]).c_str(), flux_des_messages());
                ecrire_message(d.bilan);
            }
            if (laisses_ > 0) {
                ecrire_message(MSG_BILAN_LAISSES);
                std::fputs(std::to_string(laisses_).c_str(), flux_des_messages());
            }
            ecrire_message(MSG_FIN_LIGNE);
        });
    }

    // Records written since the start.
    unsigned long enregistres() const { return enregistres_; }
    bool tout_traite() const { return tout_traite_; }
    // A failure that no file of its own caused (a disk full, an I/O error,
    // the journal out of order): nothing more can be handled until it is
    // mended, so the program stops, non-zero, for its supervisor.
    bool panne_du_depot() const { return panne_du_depot_; }

private:
    void passer_sans_bilan()
    {
        if (partenaires_ != nullptr && en_vigueur())
            partenaires_->alerter_des_expirations(options_.alerte, depot_.dossier.get());
        if (const auto deplace = depot_.dossier_deplace()) {
            ecrire_message_fichier(MSG_DOSSIER_DEPLACE_DEBUT, deplace->c_str(), MSG_DOSSIER_DEPLACE_FIN);
            tout_traite_ = false;
            panne_du_depot_ = true;
            return;
        }
        if (depot_.avec_voies()) regarder_les_voies(!options_.une_fois);
        auto noms_en_cours = lister(depot_.en_cours);
        if (!noms_en_cours) {
            arreter_le_passage(noms_en_cours.echec());
            return;
        }
        const InventaireEnCours en_cours = inventorier_en_cours(*noms_en_cours);
        for (const std::string& nom : en_cours.reclamations) {
            if (arret_demande || panne_du_depot_) break;
            if (decision_permise()) traiter_reclame(nom);
        }
        for (const auto& [nom, identifiant] : en_cours.copies_orphelines) {
            if (arret_demande || panne_du_depot_) break;
            traiter_copie_orpheline(nom, identifiant);
        }
        std::set<std::string> ignores;
        for (const auto& [arrivee, compte] : arrivees()) {
            if (arret_demande || panne_du_depot_) break;
            auto noms = lister(*arrivee);
            if (!noms) {
                arreter_le_passage(noms.echec());
                break;
            }
            for (const std::string& nom : *noms) {
                if (arret_demande || panne_du_depot_) break;
                if (!en_cours_de_transfert(nom)) {
                    prendre(*arrivee, compte, nom);
                } else if (ignore_longtemps(*arrivee, nom)) {
                    const std::string chemin = arrivee->chemin() + "/" + nom;
                    if (!ignores_dits_.contains(chemin)) {
                        dire_d_un_seul_appel([&] {
                            ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
                            ecrire_message(MSG_IGNORE_LONGTEMPS);
                        });
                    }
                    ignores.insert(chemin);
                }
            }
        }
        // Said once while it stays; again if it comes back.
        ignores_dits_ = std::move(ignores);
        sans_place_dits_ = std::move(sans_place_);
        sans_place_.clear();
        // The files in hand are committed, whatever stopped the pass.
        valider_le_lot();
        if (auto consolide = deplaces_ ? journal_.consolider() : Resultat<>(); !consolide) {
            consolide.echec().ecrire();
            tout_traite_ = false;
        }
        deplaces_ = false;
    }

    // A failure of the deposit, whatever met it: said, and nothing more is
    // handled until it is mended.
    void arreter_le_passage(const Echec& panne)
    {
        panne.ecrire();
        tout_traite_ = false;
        panne_du_depot_ = true;
    }

    // The arrival folders, with the account of each: the deposit's own
    // arrivee/, or each lane's, in the order of their accounts.
    std::vector<std::pair<const Dossier*, std::string>> arrivees() const
    {
        if (!depot_.avec_voies()) return {{&depot_.arrivee, std::string()}};
        std::vector<std::pair<const Dossier*, std::string>> dossiers;
        for (const auto& [compte, voie] : depot_.voies) dossiers.emplace_back(&voie.arrivee, compte);
        return dossiers;
    }

public:
    // The lanes' folder looked at again: each folder that is no lane in
    // service said once for its cause; with dire, each lane put in or out
    // of service said too.
    void regarder_les_voies(bool dire)
    {
        const ChangementDesVoies changement = depot_.actualiser_les_voies();
        for (const Echec& refus : changement.refus) refus.ecrire();
        if (!dire) return;
        const auto annoncer = [](const std::vector<std::string>& comptes, const char* message) {
            for (const std::string& compte : comptes) {
                dire_d_un_seul_appel([&] {
                    ecrire_message(MSG_VOIE_DU_COMPTE);
                    ecrire_texte_echappe(compte);
                    ecrire_message(message);
                });
            }
        };
        annoncer(changement.ouvertes, MSG_VOIE_OUVERTE);
        annoncer(changement.fermees, MSG_VOIE_FERMEE);
    }

private:
    // Whether the partner file in force allows a decision now: looked at
    // before each file. When it does not, the file waits where it is.
    bool decision_permise()
    {
        if (partenaires_ == nullptr || en_vigueur()) return true;
        // A watcher decides it later; a single run leaves it, and says so.
        if (options_.une_fois) {
            ++laisses_;
            tout_traite_ = false;
        }
        return false;
    }

    // The partner file in force, read again first when SIGHUP asked.
    bool en_vigueur()
    {
        const bool demandee = relecture_demandee != 0;
        relecture_demandee = 0;
        return partenaires_->en_vigueur(demandee);
    }

    using Horloge = std::chrono::steady_clock;
    // A claim that failed for a cause of its own is tried again after a
    // delay that doubles, up to a ceiling; the cause is said once.
    struct Attente {
        Horloge::time_point prochain;
        Horloge::duration delai;
    };
    static constexpr auto DELAI_INITIAL = std::chrono::seconds(1);
    static constexpr auto DELAI_MAXIMAL = std::chrono::minutes(5);

    void traiter_reclame(const std::string& nom_en_cours)
    {
        deplaces_ = true;
        annoncer_accuses_non_demandes();
        const auto attente = en_attente_.find(nom_en_cours);
        if (attente != en_attente_.end() && Horloge::now() < attente->second.prochain) {
            tout_traite_ = false;
            return;
        }
        if (auto traite = lot_.traiter(regles_, nom_en_cours); !traite) {
            constater(nom_en_cours, std::move(traite));
        } else if (lot_.plein()) {
            valider_le_lot();
        }
    }

    // A deposit that has answered with acknowledgements, run without them
    // (a cron line or a unit given other options): said once, before the
    // first file this run decides, on standard error and in the journal.
    void annoncer_accuses_non_demandes()
    {
        if (accuses_non_demandes_dits_ || regles_.accusation != nullptr || !depot_.avec_accuses) return;
        accuses_non_demandes_dits_ = true;
        const std::string texte = dire_d_un_seul_appel([] { ecrire_message(MSG_ACCUSES_NON_DEMANDES.c_str()); });
        noter(journal_, "accuses_non_demandes", texte);
    }

    // A copy with no claim: delivered when its record describes it, else
    // left where it is, said once, and counted as left.
    void traiter_copie_orpheline(const std::string& nom, const std::string& identifiant)
    {
        deplaces_ = true;
        if (lot_.livrer_copie_orpheline(identifiant)) {
            if (lot_.plein()) valider_le_lot();
            return;
        }
        const std::string chemin = depot_.en_cours.chemin() + "/" + nom;
        laisser_en_le_disant(chemin,
                             [&] { ecrire_message_fichier(MSG_ORPHELINE_DEBUT, chemin.c_str(), MSG_ORPHELINE_FIN); });
    }

    // A file left where it is, never in silence: counted as left, and said
    // once while it stays.
    template <class Dire> void laisser_en_le_disant(const std::string& chemin, Dire dire)
    {
        ++laisses_;
        tout_traite_ = false;
        if (laisses_dits_.insert(chemin).second) dire();
    }

    void valider_le_lot()
    {
        for (auto& [nom_en_cours, issue] : lot_.valider()) constater(nom_en_cours, std::move(issue));
    }

    // What came of a claim: placed, or left, its cause said once and the
    // next try delayed.
    void constater(const std::string& nom_en_cours, Resultat<> issue)
    {
        const auto attente = en_attente_.find(nom_en_cours);
        if (issue) {
            if (attente != en_attente_.end()) en_attente_.erase(attente);
            rendus_.erase(chemin_d_arrivee(depot_, nom_en_cours) + "/" + nom_arrive_de_reclamation(nom_en_cours));
            return;
        }
        tout_traite_ = false;
        ++laisses_;
        if (issue.echec().portee() == Portee::tout) panne_du_depot_ = true;
        if (const auto rendue = lot_.rendue(nom_en_cours)) {
            if (attente != en_attente_.end()) en_attente_.erase(attente);
            rendre(chemin_d_arrivee(depot_, nom_en_cours) + "/" + *rendue, *rendue, issue.echec());
            return;
        }
        if (attente == en_attente_.end()) {
            ecrire_texte_echappe(nom_arrive_de_reclamation(nom_en_cours));
            ecrire_message(MSG_NON_TRAITE);
            issue.echec().ecrire();
            en_attente_[nom_en_cours] = {Horloge::now() + DELAI_INITIAL, DELAI_INITIAL};
        } else {
            attente->second.delai = std::min<Horloge::duration>(attente->second.delai * 2, DELAI_MAXIMAL);
            attente->second.prochain = Horloge::now() + attente->second.delai;
        }
    }

    // A claim given back to its arrival folder (chemin, the name nom in
    // it): said, with its cause, and claimed again after a delay that
    // doubles while it comes back.
    void rendre(const std::string& chemin, const std::string& nom, const Echec& cause)
    {
        ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
        ecrire_message(MSG_RENDU);
        cause.ecrire();
        const auto [rendu, nouveau] = rendus_.try_emplace(chemin, Attente{{}, DELAI_INITIAL});
        if (!nouveau) rendu->second.delai = std::min<Horloge::duration>(rendu->second.delai * 2, DELAI_MAXIMAL);
        rendu->second.prochain = Horloge::now() + rendu->second.delai;
    }

    // A name of a transfer still running whose content has not changed for
    // an hour: most likely a transfer that ended without its final rename.
    bool ignore_longtemps(const Dossier& arrivee, const std::string& nom) const
    {
        constexpr double UNE_HEURE = 3600;
        struct stat etat {};
        return ::fstatat(arrivee.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(etat.st_mode) && maintenant_en_secondes() - secondes(etat.st_mtim) >= UNE_HEURE;
    }

    // Whether the copy of the file fits in the free space of the deposit,
    // beside the margin its journal needs; a file that goes to erreurs/
    // uncopied always does. One that does not waits in arrivee/, said once
    // while it waits, while the others go on.
    bool place_pour(const std::string& chemin, const std::string& nom, const struct stat& etat)
    {
        const auto taille = static_cast<unsigned long long>(etat.st_size);
        if (taille > regles_.taille_max) return true;
        struct statvfs systeme {};
        // Free space unknown: the copy tells.
        if (::fstatvfs(depot_.en_cours.descripteur(), &systeme) != 0) return true;
        const auto libre = static_cast<unsigned long long>(systeme.f_bavail) * systeme.f_frsize;
        if (libre >= MARGE_D_ESPACE_LIBRE && taille <= libre - MARGE_D_ESPACE_LIBRE) return true;
        laisser_pour_plus_tard();
        if (!sans_place_dits_.contains(chemin)) {
            dire_d_un_seul_appel([&] {
                ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
                ecrire_message(MSG_SANS_PLACE_DEBUT);
                std::fputs(std::to_string(taille).c_str(), flux_des_messages());
                ecrire_message(MSG_SANS_PLACE_MILIEU);
                std::fputs(std::to_string(libre).c_str(), flux_des_messages());
                ecrire_message(MSG_SANS_PLACE_FIN);
            });
        }
        sans_place_.insert(chemin);
        return false;
    }

    // Whether a file given back to arrivee/ for want of space waits still
    // before it is claimed again: the delay doubles at each return.
    bool rendu_en_attente(const std::string& chemin)
    {
        const auto rendu = rendus_.find(chemin);
        if (rendu == rendus_.end() || Horloge::now() >= rendu->second.prochain) return false;
        laisser_pour_plus_tard();
        return true;
    }

    // A file that waits in arrivee/ for something that will come (room):
    // a watcher takes it later; a single run leaves it, counted.
    void laisser_pour_plus_tard()
    {
        ++laisses_;
        if (options_.une_fois) tout_traite_ = false;
    }

    // A file that could not be claimed: left in its arrival folder (by its
    // path), its cause said once and the next try delayed as for a claim
    // that failed; a failure of the deposit stops the pass.
    void non_pris(const std::string& chemin, const std::string& nom, const Echec& cause)
    {
        laisser_pour_plus_tard();
        tout_traite_ = false;
        if (cause.portee() == Portee::tout) {
            arreter_le_passage(cause);
            return;
        }
        const auto [attente, nouvelle] = en_attente_.try_emplace(chemin, Attente{{}, DELAI_INITIAL});
        if (nouvelle) {
            ecrire_texte_echappe(depot_.avec_voies() ? chemin : nom);
            ecrire_message(MSG_NON_PRIS);
            cause.ecrire();
        } else {
            attente->second.delai = std::min<Horloge::duration>(attente->second.delai * 2, DELAI_MAXIMAL);
        }
        attente->second.prochain = Horloge::now() + attente->second.delai;
    }

    // Claims a settled file by one rename into en_cours/, then handles it.
    // A link, a FIFO or a device is claimed as it is, never opened.
    void prendre(const Dossier& arrivee, const std::string& compte, const std::string& nom)
    {
        struct stat etat {};
        if (::fstatat(arrivee.descripteur(), nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile (taken back by its sender): nothing to say.
            if (errno == ENOENT) return;
            const std::string chemin = arrivee.chemin() + "/" + nom;
            laisser_en_le_disant(chemin,
                                 [&] { echec_fichier(MSG_ARRIVEE_ILLISIBLE_DEBUT, chemin, MSG_FIN_LIGNE).ecrire(); });
            return;
        }
        laisses_dits_.erase(arrivee.chemin() + "/" + nom);
        if (S_ISDIR(etat.st_mode)) return;
        if (S_ISREG(etat.st_mode) &&
            (!stable(etat, options_.stabilite) || ouvert_en_ecriture(arrivee.descripteur(), nom))) {
            if (options_.une_fois) {
                ecrire_texte_echappe(depot_.avec_voies() ? arrivee.chemin() + "/" + nom : nom);
                ecrire_message(MSG_PAS_STABLE);
            }
            ++laisses_;
            return;
        }
        // Settled: the partner file in force is looked at now, before the
        // claim, not for every file still settling.
        if (!decision_permise()) return;
        const std::string chemin = arrivee.chemin() + "/" + nom;
        if (S_ISREG(etat.st_mode) && (rendu_en_attente(chemin) || !place_pour(chemin, nom, etat))) return;
        const auto attente = en_attente_.find(chemin);
        if (attente != en_attente_.end() && Horloge::now() < attente->second.prochain) {
            laisser_pour_plus_tard();
            return;
        }
        auto reclame = reclamer(depot_, arrivee, compte, nom);
        if (!reclame) {
            non_pris(chemin, nom, reclame.echec());
            return;
        }
        if (attente != en_attente_.end()) en_attente_.erase(attente);
        traiter_reclame(*reclame);
    }

    Depot& depot_;
    Journal& journal_;
    ReglesDeReception& regles_;
    const Options& options_;
    PartenairesEnVigueur* partenaires_;
    bool tout_traite_ = true;
    bool deplaces_ = false;
    bool panne_du_depot_ = false;
    bool accuses_non_demandes_dits_ = false;
    std::map<std::string, Attente> en_attente_;
    unsigned long laisses_ = 0; // in this pass: not settled yet
    unsigned long laisses_au_passage_precedent_ = 0;
    unsigned long enregistres_ = 0;      // since the start
    std::set<std::string> ignores_dits_; // paths
    // Files that wait in an arrival folder for room, by path: said in an
    // earlier pass, and seen in this one.
    std::set<std::string> sans_place_dits_, sans_place_;
    std::map<std::string, Attente> rendus_; // by path in its arrival folder
    std::set<std::string> laisses_dits_; // paths of files left and said: an arrival whose stat failed, a lone copy
    Lot lot_;
};

// What inotify is asked to report of an arrival folder, and of the lanes'
// folder (a lane added, removed or replaced).
constexpr std::uint32_t CHANGEMENTS_D_ARRIVEE = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_MODIFY;
constexpr std::uint32_t CHANGEMENTS_DES_VOIES = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// The lanes' arrival folders inotify watches, kept to those in service
// after each pass: a lane added is watched from the pass that found it.
class VeilleDesVoies {
public:
    explicit VeilleDesVoies(int notification) : notification_(notification) {}

    void suivre(const Depot& depot)
    {
        if (notification_ < 0 || !depot.avec_voies()) return;
        std::map<std::string, int> suivies;
        for (const auto& [compte, voie] : depot.voies) {
            const std::string& chemin = voie.arrivee.chemin();
            const auto deja = suivies_.find(chemin);
            const int veille = deja != suivies_.end()
                                   ? deja->second
                                   : ::inotify_add_watch(notification_, chemin.c_str(), CHANGEMENTS_D_ARRIVEE);
            if (veille >= 0) suivies.emplace(chemin, veille);
        }
        for (const auto& [chemin, veille] : suivies_) {
            if (!suivies.contains(chemin)) ::inotify_rm_watch(notification_, veille);
        }
        suivies_ = std::move(suivies);
    }

private:
    int notification_;
    std::map<std::string, int> suivies_; // path, watch
};

// Watches the arrival folders until SIGTERM or SIGINT: a pass at each
// change, and at least every second (files settling, changes inotify did
// not report).
void surveiller(const Depot& depot, Reception& reception)
{
    const Descripteur notification(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (notification.valide()) {
        if (depot.avec_voies()) {
            ::inotify_add_watch(notification.get(), depot.entrees.chemin().c_str(), CHANGEMENTS_DES_VOIES);
        } else {
            ::inotify_add_watch(notification.get(), depot.arrivee.chemin().c_str(), CHANGEMENTS_D_ARRIVEE);
        }
    }
    VeilleDesVoies voies(notification.get());
    // Passes follow the changes, but no closer together than this: a
    // writer appending every millisecond beside thousands of files waiting
    // to settle would otherwise keep a processor rescanning.
    constexpr auto INTERVALLE_MINIMAL = std::chrono::milliseconds(250);
    while (!arret_demande && !reception.panne_du_depot()) {
        const auto debut = std::chrono::steady_clock::now();
        reception.passer();
        if (reception.panne_du_depot()) break;
        voies.suivre(depot);
        pollfd attente{notification.get(), POLLIN, 0};
        if (::poll(&attente, notification.valide() ? 1 : 0, 1000) > 0) {
            char evenements[4096];
            while (::read(notification.get(), evenements, sizeof evenements) > 0) {}
        }
        const auto reste = INTERVALLE_MINIMAL - (std::chrono::steady_clock::now() - debut);
        if (reste > std::chrono::steady_clock::duration::zero() && !arret_demande) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(reste).count();
            // SIGTERM interrupts it: the stop is not delayed.
            const timespec pause{0, static_cast<long>(ns)};
            ::nanosleep(&pause, nullptr);
        }
    }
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
    if (auto ouvert =
            depot.ouvrir(ligne.operandes().front(), dossiers_ailleurs(ligne), cle_accuse != nullptr, entrees);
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
        auto cle_hexa = texte_cle_publique(cle->publique());
        if (!cle_hexa) return std::move(cle_hexa.echec());
        accusation.emplace(Accusation{std::move(*cle), std::move(*cle_hexa)});
    }
    ReglesDeReception regles{{construction.attendue, en_vigueur ? en_vigueur->partenaires() : nullptr},
                             ligne.presente(OPTION_NON_COUVERT),
                             accusation ? &*accusation : nullptr,
                             taille_maximale};
    auto en_cours = lister(depot.en_cours);
    if (!en_cours) return std::move(en_cours.echec());
    const std::set<std::string> identifiants = preparer_la_reprise(depot, *en_cours);
    if (auto meme_mode = reprise_du_meme_mode(depot, identifiants); !meme_mode) return std::move(meme_mode.echec());
    if (auto ouvert = journal.ouvrir(depot.dossier.get(), depot.chemin, identifiants); !ouvert)
        return std::move(ouvert.echec());
    if (journal.lignes_abimees() > 0) {
        ecrire_message(MSG_LIGNES_ABIMEES_DEBUT);
        std::fputs((std::to_string(journal.lignes_abimees()) + "\n").c_str(), flux_des_messages());
    }
    attendre_les_signaux();
    Reception reception(depot, journal, regles, options, en_vigueur ? &*en_vigueur : nullptr);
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
