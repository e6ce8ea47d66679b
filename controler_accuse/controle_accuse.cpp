#include "controler_accuse/controle_accuse.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accuse/accuse.hpp"
#include "commun/fichier.hpp"
#include "commun/ligne_de_commande.hpp"
#include "commun/sortie_atomique.hpp"
#include "commun/sortie_erreur.hpp"
#include "controler_accuse/messages.hpp"

namespace {

constexpr std::string_view OPTION_PARTENAIRES = "--partenaires";
constexpr std::string_view OPTION_EN_ATTENTE = "--en-attente";
constexpr std::string_view OPTION_DELAI = "--delai";
constexpr OptionConnue OPTIONS[] = {{OPTION_PARTENAIRES, true}, {OPTION_EN_ATTENTE, false}, {OPTION_DELAI, true}};

// What an acknowledgement proves of an interchange sent.
enum class Constat { accepte, refuse, sans_preuve };

// The exit status of a check of one acknowledgement.
int statut_de(Constat constat)
{
    switch (constat) {
    case Constat::accepte:
        return 0;
    case Constat::refuse:
        return 2;
    case Constat::sans_preuve:
        return 3;
    }
    return 3;
}

// Of several answers to one interchange sent, the one that tells most:
// accepted, then refused, then without proof.
bool vaut_mieux(Constat constat, Constat autre)
{
    const auto rang = [](Constat c) { return c == Constat::accepte ? 0 : c == Constat::refuse ? 1 : 2; };
    return rang(constat) < rang(autre);
}

constexpr int STATUT_A_SIGNALER = 2; // --en-attente: something to look at

// An acknowledgement is a small file: a bigger one is no acknowledgement
// of ours, and is not read into memory.
constexpr std::size_t TAILLE_MAXIMALE_ACCUSE = 1 << 20;

// An acknowledgement read: what its signed group says, its own headers,
// and, when its signature does not vouch for it, why (ISO-8859-1), with
// the failure behind it when there is one.
struct AccuseVerifie {
    std::string chemin;
    std::optional<Accuse> accuse;
    EnTetes en_tetes;
    const char* sans_preuve = nullptr;
    std::optional<Echec> detail;
};

// An interchange sent: its headers and what its signature covers.
struct Envoi {
    EnTetes en_tetes;
    EmpreintesSignees empreintes;
};

// The bytes of the open file, read once through its end, or until they
// are more than any acknowledgement (a file that grew while it was read).
Resultat<std::string> lire_octets(const Descripteur& fichier, const char* chemin)
{
    std::string texte;
    char tampon[64 * 1024];
    while (texte.size() <= TAILLE_MAXIMALE_ACCUSE) {
        const ssize_t n = lire(fichier.get(), tampon, sizeof tampon);
        if (n < 0) return echec_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin, MSG_FIN_LIGNE);
        if (n == 0) break;
        texte.append(tampon, static_cast<std::size_t>(n));
    }
    return texte;
}

// The bytes in a file of memory of their own, open at their start, for a
// reading that only takes a file.
Resultat<Descripteur> fichier_en_memoire(std::string_view octets)
{
    Descripteur fichier(::memfd_create("accuse", MFD_CLOEXEC));
    if (!fichier.valide() || !ecrire_tout(fichier.get(), octets.data(), octets.size()) ||
        ::lseek(fichier.get(), 0, SEEK_SET) != 0) {
        const int cause = errno;
        return std::move(Echec(MSG_FICHIER_EN_MEMOIRE).cause(cause));
    }
    return fichier;
}

// Why a file cannot be an acknowledgement before anything of it is read:
// not a regular file (a named pipe, whose reading waits for a writer, a
// device), or larger than any acknowledgement; nothing when it can be one.
const char* jamais_un_accuse(const struct stat& etat)
{
    if (!S_ISREG(etat.st_mode)) return MSG_ACCUSE_PAS_ORDINAIRE;
    if (static_cast<std::size_t>(etat.st_size) > TAILLE_MAXIMALE_ACCUSE) return MSG_ACCUSE_TROP_GRAND;
    return nullptr;
}

// An acknowledgement's file, open for reading, when it can be one: looked
// at before it is opened, and again once open (it may have been replaced
// meanwhile), without waiting for a writer. Fails with the file's own
// failure; gives why it can be none in pourquoi_pas.
Resultat<Descripteur> ouvrir_accuse(const char* chemin, const char*& pourquoi_pas)
{
    struct stat etat {};
    if (::stat(chemin, &etat) != 0) return echec_fichier(MSG_OUVERTURE_DEBUT, chemin, MSG_FIN_LIGNE);
    if ((pourquoi_pas = jamais_un_accuse(etat)) != nullptr) return Descripteur();
    Descripteur fichier(::open(chemin, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fichier.valide() || ::fstat(fichier.get(), &etat) != 0)
        return echec_fichier(MSG_OUVERTURE_DEBUT, chemin, MSG_FIN_LIGNE);
    if ((pourquoi_pas = jamais_un_accuse(etat)) != nullptr) return Descripteur();
    return fichier;
}

// Reads an acknowledgement once, into memory: its signature judged as
// controler_signature judges it, then its signed group, taken from the
// very bytes the signature covers, read as a SECACK.
AccuseVerifie lire_accuse_verifie(const std::string& chemin, const Confiance& confiance)
{
    AccuseVerifie lu{chemin, std::nullopt, {}, nullptr, std::nullopt};
    const auto illisible = [&lu](Echec&& echec) {
        lu.sans_preuve = MSG_ACCUSE_ILLISIBLE;
        lu.detail = std::move(echec);
        return std::move(lu);
    };
    auto fichier = ouvrir_accuse(chemin.c_str(), lu.sans_preuve);
    if (!fichier) return illisible(std::move(fichier.echec()));
    if (lu.sans_preuve != nullptr) return lu;
    auto octets = lire_octets(*fichier, chemin.c_str());
    if (!octets) return illisible(std::move(octets.echec()));
    // It was no bigger than any acknowledgement when it was looked at.
    if (octets->size() > TAILLE_MAXIMALE_ACCUSE) {
        lu.sans_preuve = MSG_ACCUSE_CHANGE;
        return lu;
    }
    auto en_memoire = fichier_en_memoire(*octets);
    if (!en_memoire) return illisible(std::move(en_memoire.echec()));
    ElementsSignature elements;
    if (auto extraits = recuperer_elements_du_fichier(std::move(*en_memoire), chemin.c_str(), elements); !extraits)
        return illisible(std::move(extraits.echec()));
    lu.en_tetes = elements.en_tetes;
    auto jugement = juger_signature(elements, confiance);
    if (!jugement) {
        lu.sans_preuve = MSG_ACCUSE_ILLISIBLE;
        lu.detail = std::move(jugement.echec());
    } else if (jugement->verdict == Verdict::ko) {
        lu.sans_preuve = MSG_ACCUSE_KO;
    } else if (jugement->verdict != Verdict::ok) {
        lu.sans_preuve = MSG_ACCUSE_REFUSE;
        if (jugement->refus) lu.detail = std::move(*jugement->refus);
    } else if (signee_avant_sa_cle(jugement->date_signee, jugement->cle_retenue)) {
        lu.sans_preuve = MSG_ACCUSE_AVANT_SA_CLE;
        lu.detail = refus_signee_avant_sa_cle(*jugement);
    }
    // A group whose digest could not be taken is vouched for by nothing.
    if (elements.echec_empreinte) return lu;
    const std::string_view groupe =
        std::string_view(*octets).substr(elements.debut_du_groupe, elements.fin_du_groupe - elements.debut_du_groupe);
    auto accuse = lire_accuse(groupe);
    if (!accuse) {
        if (lu.sans_preuve == nullptr) {
            lu.sans_preuve = MSG_ACCUSE_PAS_SECACK;
            lu.detail = std::move(accuse.echec());
        }
        return lu;
    }
    lu.accuse = std::move(*accuse);
    return lu;
}

Resultat<Envoi> lire_envoi(const char* chemin)
{
    ElementsSignature elements;
    if (auto extraits = recuperer_elements_signature(chemin, elements); !extraits) return std::move(extraits.echec());
    auto empreintes = empreintes_signees(elements);
    if (!empreintes) return Echec(MSG_AUTRE_SIGNATURE);
    return Envoi{elements.en_tetes, std::move(*empreintes)};
}

bool meme_partie(const Partie& a, const Partie& b)
{
    return a.identification == b.identification &&
           (a.qualifiant.empty() || b.qualifiant.empty() || a.qualifiant == b.qualifiant);
}

// A date AAAAMMJJhhmm as people read it: AAAA-MM-JJ à hh:mm.
std::string texte_date(const std::string& date)
{
    if (date.size() != 12) return date;
    return date.substr(0, 4) + '-' + date.substr(4, 2) + '-' + date.substr(6, 2) + MSG_A.c_str() + date.substr(8, 2) +
           ':' + date.substr(10, 2);
}

struct Preuve {
    Constat constat = Constat::sans_preuve;
    std::string ligne; // for standard output, ISO-8859-1, line feed included
};

std::string sans_preuve(std::string_view envoye, std::string_view raison)
{
    return MSG_SANS_PREUVE.c_str() + texte_echappe(envoye) + MSG_SEPARATEUR + std::string(raison) + '\n';
}

// What the acknowledgement proves of the interchange sent, checked in this
// order: its signature, its sender (the recipient of what was sent), the
// references, then the digests of what was received.
Preuve evaluer(const AccuseVerifie& lu, const Envoi& envoi, std::string_view envoye)
{
    if (lu.sans_preuve != nullptr) return {Constat::sans_preuve, sans_preuve(envoye, lu.sans_preuve)};
    const Accuse& accuse = *lu.accuse;
    const Partie& emetteur = parties_de_l_echange(lu.en_tetes).emetteur;
    const Partie& destinataire = parties_de_l_echange(envoi.en_tetes).destinataire;
    if (!meme_partie(emetteur, destinataire)) {
        return {Constat::sans_preuve,
                sans_preuve(envoye, MSG_AUTRE_EMETTEUR_DEBUT.c_str() + texte_echappe(texte_partie(emetteur)) +
                                        MSG_AUTRE_EMETTEUR_FIN.c_str() + texte_echappe(texte_partie(destinataire)))};
    }
    if (accuse.reference != envoi.en_tetes.reference || accuse.reference_groupe != envoi.en_tetes.reference_groupe) {
        const auto references = [](const std::string& unb, const std::string& ung) {
            return texte_echappe(unb) + '/' + texte_echappe(ung);
        };
        return {Constat::sans_preuve,
                sans_preuve(envoye, MSG_AUTRES_REFERENCES_DEBUT.c_str() +
                                        references(accuse.reference, accuse.reference_groupe) +
                                        MSG_AUTRES_REFERENCES_FIN.c_str() +
                                        references(envoi.en_tetes.reference, envoi.en_tetes.reference_groupe))};
    }
    if (accuse.empreintes.groupe != envoi.empreintes.groupe)
        return {Constat::sans_preuve, sans_preuve(envoye, MSG_AUTRE_GROUPE.c_str())};
    if (accuse.empreintes.signature != envoi.empreintes.signature)
        return {Constat::sans_preuve, sans_preuve(envoye, MSG_AUTRE_SIGNATURE.c_str())};
    const std::string qui = texte_echappe(texte_partie(emetteur));
    const std::string quand = MSG_LE + texte_date(accuse.date_accuse);
    if (!accuse.erreur)
        return {Constat::accepte,
                MSG_ACCEPTE.c_str() + texte_echappe(envoye) + MSG_ACCEPTE_PAR.c_str() + qui + quand + '\n'};
    const char* raison = texte_erreur_de_securite(*accuse.erreur);
    return {Constat::refuse, MSG_REFUSE.c_str() + texte_echappe(envoye) + MSG_REFUSE_PAR.c_str() + qui + quand +
                                 MSG_SEPARATEUR + (raison != nullptr ? raison : MSG_RAISON_INCONNUE.c_str()) +
                                 MSG_CODE + std::to_string(*accuse.erreur) + MSG_CODE_FIN + '\n'};
}

// Standard output carries what scripts read, in ISO-8859-1 whatever the
// locale.
void ecrire_ligne(const std::string& ligne)
{
    std::fwrite(ligne.data(), 1, ligne.size(), stdout);
}

Resultat<int> controler_un_accuse(const char* envoye, const char* chemin_accuse, const Confiance& confiance)
{
    auto envoi = lire_envoi(envoye);
    if (!envoi) return std::move(envoi.echec());
    const AccuseVerifie lu = lire_accuse_verifie(chemin_accuse, confiance);
    if (lu.detail) lu.detail->ecrire();
    const Preuve preuve = evaluer(lu, *envoi, envoye);
    ecrire_ligne(preuve.ligne);
    if (auto ecrit = terminer_sortie_standard(); !ecrit) return std::move(ecrit.echec());
    return statut_de(preuve.constat);
}

// A duration: a number of seconds, minutes, hours or days (s, m, h, j),
// or 0.
std::optional<double> lire_duree(std::string_view texte)
{
    if (texte == "0") return 0.0;
    if (texte.size() < 2) return std::nullopt;
    const char unite = texte.back();
    const double facteur = unite == 's' ? 1 : unite == 'm' ? 60 : unite == 'h' ? 3600 : unite == 'j' ? 86400 : 0;
    unsigned long nombre = 0;
    const std::string_view chiffres = texte.substr(0, texte.size() - 1);
    const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), nombre);
    if (facteur == 0 || erreur != std::errc() || fin != chiffres.data() + chiffres.size() || nombre > 100000000)
        return std::nullopt;
    return static_cast<double>(nombre) * facteur;
}

// The regular files of a folder, not hidden, sorted, with their paths.
Resultat<std::vector<std::string>> fichiers_du_dossier(const char* dossier)
{
    DIR* flux = ::opendir(dossier);
    if (flux == nullptr) return echec_fichier(MSG_DOSSIER_ILLISIBLE, dossier, MSG_FIN_LIGNE);
    std::vector<std::string> chemins;
    while (const dirent* entree = ::readdir(flux)) {
        const std::string_view nom = entree->d_name;
        if (nom.starts_with('.')) continue;
        std::string chemin = std::string(dossier) + '/' + std::string(nom);
        struct stat etat {};
        if (::stat(chemin.c_str(), &etat) == 0 && S_ISREG(etat.st_mode)) chemins.push_back(std::move(chemin));
    }
    ::closedir(flux);
    std::sort(chemins.begin(), chemins.end());
    return chemins;
}

// What the pending report found, sent file by sent file.
struct Bilan {
    unsigned long acceptes = 0, refuses = 0, sans_preuve = 0; // by what their best answer proves
    unsigned long en_attente = 0, en_retard = 0;              // without an answer; of them, past the delay
    unsigned long illisibles = 0;                             // that the system could not read

    void compter(Constat constat)
    {
        ++(constat == Constat::accepte ? acceptes : constat == Constat::refuse ? refuses : sans_preuve);
    }
    // Whether one of them is to be looked at.
    bool a_signaler() const { return refuses + sans_preuve + en_retard + illisibles > 0; }
};

// The report's last line, on standard error.
void ecrire_bilan(const Bilan& bilan)
{
    const auto nombre = [](unsigned long n) { std::fputs(std::to_string(n).c_str(), flux_des_messages()); };
    dire_d_un_seul_appel([&] {
        ecrire_message(MSG_BILAN);
        nombre(bilan.acceptes);
        ecrire_message(MSG_BILAN_ACCEPTES);
        nombre(bilan.refuses);
        ecrire_message(MSG_BILAN_REFUSES);
        nombre(bilan.sans_preuve);
        ecrire_message(MSG_BILAN_SANS_PREUVE);
        nombre(bilan.en_attente);
        ecrire_message(MSG_BILAN_EN_ATTENTE);
        nombre(bilan.en_retard);
        ecrire_message(MSG_BILAN_EN_RETARD);
        nombre(bilan.illisibles);
        ecrire_message(MSG_BILAN_ILLISIBLES);
    });
}

// Each interchange sent with its acknowledgement, each acknowledgement read
// once: a line for each one refused, without proof, or waiting for longer
// than the delay.
Resultat<int> lister_en_attente(const char* envoyes, const char* accuses, double delai, const Confiance& confiance)
{
    auto chemins_envoyes = fichiers_du_dossier(envoyes);
    if (!chemins_envoyes) return std::move(chemins_envoyes.echec());
    auto chemins_accuses = fichiers_du_dossier(accuses);
    if (!chemins_accuses) return std::move(chemins_accuses.echec());
    // The acknowledgements by what they say they answer.
    std::vector<AccuseVerifie> lus;
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> par_empreintes;
    for (const std::string& chemin : *chemins_accuses) {
        AccuseVerifie lu = lire_accuse_verifie(chemin, confiance);
        if (!lu.accuse) {
            dire_d_un_seul_appel([&] {
                ecrire_texte_echappe(chemin);
                ecrire_message(MSG_ACCUSE_INUTILISABLE);
                ecrire_message(lu.sans_preuve);
                ecrire_message(MSG_ACCUSE_INUTILISABLE_FIN);
            });
            continue;
        }
        par_empreintes[{lu.accuse->empreintes.groupe, lu.accuse->empreintes.signature}].push_back(lus.size());
        lus.push_back(std::move(lu));
    }
    Bilan bilan;
    const double maintenant = maintenant_en_secondes();
    for (const std::string& envoye : *chemins_envoyes) {
        auto envoi = lire_envoi(envoye.c_str());
        // A file the system could not read may be a sent interchange whose
        // answer no one would then look for: to be looked at.
        if (!envoi && envoi.echec().cause_systeme() != 0) {
            ++bilan.illisibles;
            envoi.echec().ecrire();
            ecrire_ligne(MSG_ILLISIBLE.c_str() + texte_echappe(envoye) + MSG_ILLISIBLE_FIN.c_str());
            continue;
        }
        if (!envoi) {
            ecrire_texte_echappe(envoye);
            ecrire_message(MSG_ENVOI_ILLISIBLE);
            continue;
        }
        const auto trouves = par_empreintes.find({envoi->empreintes.groupe, envoi->empreintes.signature});
        if (trouves == par_empreintes.end()) {
            ++bilan.en_attente;
            struct stat etat {};
            const double age = ::stat(envoye.c_str(), &etat) == 0 ? maintenant - secondes(etat.st_mtim) : 0;
            if (age <= delai) continue;
            ++bilan.en_retard;
            ecrire_ligne(MSG_EN_ATTENTE.c_str() + texte_echappe(envoye) + MSG_DEPUIS.c_str() +
                         std::to_string(static_cast<long>(age / 3600)) + MSG_HEURES + '\n');
            continue;
        }
        // Of several answers, the best: accepted, then refused.
        std::optional<Preuve> meilleure;
        for (const std::size_t i : trouves->second) {
            Preuve preuve = evaluer(lus[i], *envoi, envoye);
            if (!meilleure || vaut_mieux(preuve.constat, meilleure->constat)) meilleure = std::move(preuve);
        }
        bilan.compter(meilleure->constat);
        if (meilleure->constat != Constat::accepte) ecrire_ligne(meilleure->ligne);
    }
    if (auto ecrit = terminer_sortie_standard(); !ecrit) return std::move(ecrit.echec());
    ecrire_bilan(bilan);
    return bilan.a_signaler() ? STATUT_A_SIGNALER : 0;
}

} // namespace

Resultat<int> controler_accuse(int argc, char** argv, const CleDeConstruction& construction)
{
    adopter_codage_des_messages();
    const Presentation presentation{"controler_accuse", MSG_USAGE_FIN, MSG_AIDE,
                                    [&] { ecrire_version_cle_attendue(construction); }, MSG_AIDE_USAGE};
    auto lue = lire_ligne_de_commande(argc, argv, OPTIONS, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    const char* const partenaires_donnes = ligne.valeur(OPTION_PARTENAIRES);
    if (partenaires_donnes != nullptr && *partenaires_donnes == '\0')
        return valeur_invalide(argc, argv, presentation, OPTION_PARTENAIRES, MSG_VALEUR_FICHIER);
    double delai = 24 * 3600;
    if (const char* texte = ligne.valeur(OPTION_DELAI); texte != nullptr) {
        const auto lu = lire_duree(texte);
        if (!lu) return valeur_invalide(argc, argv, presentation, OPTION_DELAI, MSG_VALEUR_DELAI);
        delai = *lu;
    }
    // A delay only means something for the pending report.
    const bool sensee =
        ligne.operandes().size() == 2 && (ligne.presente(OPTION_EN_ATTENTE) || ligne.valeur(OPTION_DELAI) == nullptr);
    if (!sensee) return erreur_d_usage(argc, argv, presentation);
    // The receiving site is a partner like any other: its key, its days.
    auto partenaires = lire_les_partenaires(partenaires_donnes, construction);
    if (!partenaires) return std::move(partenaires.echec());
    const Confiance confiance{construction.attendue, *partenaires ? &**partenaires : nullptr};
    const auto& operandes = ligne.operandes();
    if (ligne.presente(OPTION_EN_ATTENTE)) return lister_en_attente(operandes[0], operandes[1], delai, confiance);
    return controler_un_accuse(operandes[0], operandes[1], confiance);
}
