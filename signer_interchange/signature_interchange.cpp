#include "signer_interchange/signature_interchange.hpp"

#include <cstdio>
#include <optional>
#include <set>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

#include "edifact/autack.hpp"
#include "edifact/en_tete.hpp"
#include "edifact/groupe.hpp"
#include "commun/fichier.hpp"
#include "commun/hexa.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "signer_interchange/messages.hpp"
#include "commun/openssl.hpp"
#include "commun/ligne_de_commande.hpp"
#include "signature/messages_signature.hpp"
#include "signature/phrase_secrete.hpp"
#include "signature/cle_de_signature.hpp"
#include "signature/signature_bloc.hpp"
#include "commun/sortie_atomique.hpp"
#include "edifact/segments.hpp"
#include "commun/sortie_erreur.hpp"

namespace {

struct Contexte {
    LecteurFichier& lecteur;
    SortieAtomique& sortie;
    const char* chemin_entree;
    const char* chemin_sortie;
};

Echec echouer(const Contexte& contexte, const char* message)
{
    return echec_de_recherche(contexte.lecteur, contexte.chemin_entree, message);
}

Echec echec_d_ecriture(const Contexte& contexte)
{
    if (contexte.sortie.sortie_standard()) return Echec(MSG_ECRITURE_SORTIE);
    return Echec(MSG_ECRITURE_SORTIE_DEBUT, contexte.chemin_sortie, MSG_FIN_LIGNE);
}

LecteurFichier::EcritureDisque ecriture_disque(const SortieAtomique& sortie)
{
    return sortie.synchronisee() ? LecteurFichier::EcritureDisque::lancee_au_fil
                                 : LecteurFichier::EcritureDisque::laissee;
}

// Starts the copy of the input into the output, the one copy that carries
// the whole signed interchange, and reads through the terminator that ends
// the first group's UNE, digesting the group (from the tag of UNG) on the
// way.
Resultat<> copier_et_digerer_groupe(const Contexte& contexte, Empreinte& empreinte_groupe, std::string& unb,
                                    std::string& ung)
{
    LecteurFichier& lecteur = contexte.lecteur;
    lecteur.copier_vers(contexte.sortie.descripteur(), ecriture_disque(contexte.sortie));
    CurseurSegments curseur = CurseurSegments::en_debut_de_segment();
    if (auto debut = trouver_debut_du_groupe(lecteur, curseur, contexte.chemin_entree, &unb, &ung); !debut)
        return debut;
    PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    if (!empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);
    SuiviEmpreinte suivi = lecteur.suivre_empreinte(empreinte.get());
    auto fin = trouver_fin_du_groupe(lecteur, curseur, contexte.chemin_entree);
    const bool empreinte_nourrie = suivi.terminer();
    if (!fin) return fin;
    if (!empreinte_nourrie) return echec_openssl(MSG_MAJ_EMPREINTE);
    if (EVP_DigestFinal_ex(empreinte.get(), empreinte_groupe.data(), nullptr) != 1)
        return echec_openssl(MSG_FIN_EMPREINTE);
    // The reader stands just after the group: the next segment is looked at
    // in what the buffer holds.
    lecteur.assurer(128);
    const auto suite = lecteur.disponibles();
    if (commence_par_un_autack({reinterpret_cast<const char*>(suite.data()), suite.size()}))
        return echouer(contexte, MSG_AUTACK_PRESENT);
    return {};
}

// Reads the rest of the input into the copy, from after the group's end
// (and the AUTACK inserted there), with the
// interchange trailer's count (the first UNZ segment that follows) raised by
// one for the AUTACK, one more message.
Resultat<> copier_suite(const Contexte& contexte)
{
    LecteurFichier& lecteur = contexte.lecteur;
    // Just after the group's unreleased terminator: a segment starts here.
    CurseurSegments curseur = CurseurSegments::en_debut_de_segment();
    std::uint64_t z = 0;
    if (trouver_segment(lecteur, curseur, "UNZ", z)) {
        // UNZ+count+reference': the count, up to six digits, is the first
        // data element; the reader stands at the tag. One more must fit.
        constexpr std::size_t DEBUT = 4, CHIFFRES_MAXIMUM = 6;
        lecteur.assurer(DEBUT + CHIFFRES_MAXIMUM + 1);
        const auto debut = lecteur.disponibles();
        const auto compte = lire_compte_unz({reinterpret_cast<const char*>(debut.data()), debut.size()});
        if (!compte || compte->valeur >= 999999) return echouer(contexte, MSG_UNZ_ILLISIBLE);
        lecteur.consommer(DEBUT);
        // The width given, leading zeros included, is kept.
        char nouveau[8];
        const int taille =
            std::snprintf(nouveau, sizeof nouveau, "%0*lu", static_cast<int>(compte->chiffres), compte->valeur + 1);
        lecteur.remplacer_dans_la_copie(compte->chiffres, {nouveau, static_cast<std::size_t>(taille)});
    }
    if (!lecteur.lire_jusqu_a_la_fin()) {
        lecteur.abandonner_copie();
        return echec_lecture_fichier(lecteur, contexte.chemin_entree);
    }
    if (!lecteur.terminer_copie()) return std::move(echec_d_ecriture(contexte).cause(lecteur.cause_erreur_copie()));
    return {};
}

Resultat<> signer(const Contexte& contexte, const CleDeSignature& cle, const std::string& cle_hexa)
{
    Empreinte empreinte_groupe{};
    // The headers name the parties for the AUTACK's security header.
    std::string unb, ung;
    if (auto lu = copier_et_digerer_groupe(contexte, empreinte_groupe, unb, ung); !lu) return lu;
    const EnTetes en_tetes = lire_en_tetes(unb, ung);
    const Parties& parties = parties_de_l_echange(en_tetes);
    auto date_heure = lire_date_heure_locale();
    if (!date_heure) return std::move(date_heure.echec());
    auto signature = cle.signer(former_bloc(empreinte_groupe, *date_heure));
    if (!signature) return std::move(signature.echec());

    const std::string autack = construire_autack({std::string(date_heure->data(), TAILLE_DATE_HEURE), cle_hexa,
                                                  texte_hexa({signature->octets.get(), signature->taille})},
                                                 parties.emetteur.identification, parties.destinataire.identification);
    contexte.lecteur.remplacer_dans_la_copie(0, autack);
    return copier_suite(contexte);
}

} // namespace

namespace {

// Signs one opened interchange into one opened output, the key being read.
// The output is made as durable as the caller says: with its directory's
// sync, or without it when the caller syncs the directory once for many.
Resultat<> signer_vers(Descripteur entree, const char* chemin_entree, SortieAtomique& sortie, const CleDeSignature& cle,
                       const std::string& cle_hexa, Durabilite durabilite)
{
    {
        LecteurFichier lecteur(std::move(entree));
        const Contexte contexte{lecteur, sortie, chemin_entree, sortie.chemin()};
        if (auto signe = signer(contexte, cle, cle_hexa); !signe) return signe;
    }
    return sortie.terminer(durabilite);
}

Resultat<> signer_un_interchange(const char* chemin_entree, const char* chemin_sortie, const CleDeSignature& cle,
                                 const std::string& cle_hexa)
{
    Descripteur entree(::open(chemin_entree, O_RDONLY | O_CLOEXEC));
    if (!entree.valide()) return echec_fichier(MSG_OUVERTURE_DEBUT, chemin_entree, MSG_FIN_LIGNE);
    SortieAtomique sortie;
    if (auto ouverte = sortie.ouvrir(chemin_sortie); !ouverte) return ouverte;
    return signer_vers(std::move(entree), chemin_entree, sortie, cle, cle_hexa, Durabilite::fichier_et_nom);
}

// In a batch, only regular files are read: a FIFO or a device would stall
// every interchange after it. Opened without waiting for a FIFO's writer.
Resultat<Descripteur> ouvrir_entree_du_lot(const char* chemin)
{
    Descripteur entree(::open(chemin, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!entree.valide()) return echec_fichier(MSG_OUVERTURE_DEBUT, chemin, MSG_FIN_LIGNE);
    struct stat etat {};
    if (::fstat(entree.get(), &etat) != 0 || !S_ISREG(etat.st_mode))
        return Echec(MSG_LOT_ENTREE_SPECIALE_DEBUT, chemin, MSG_LOT_ENTREE_SPECIALE_FIN);
    return entree;
}

// One interchange of a batch, signed into the directory under its own name,
// which only ever gets a new or replaced regular file.
Resultat<> signer_dans_le_lot(const char* chemin_entree, const Dossier& dossier, const std::string& nom,
                              const CleDeSignature& cle, const std::string& cle_hexa)
{
    auto entree = ouvrir_entree_du_lot(chemin_entree);
    if (!entree) return std::move(entree.echec());
    SortieAtomique sortie;
    if (auto ouverte = sortie.ouvrir_dans(dossier, nom); !ouverte) return ouverte;
    return signer_vers(std::move(*entree), chemin_entree, sortie, cle, cle_hexa, Durabilite::fichier);
}

// signer_interchange [--phrase-secrete S] ENTREE SORTIE [CLE], or, for
// many interchanges under one unlock,
// signer_interchange [--phrase-secrete S] --repertoire DOSSIER [--cle CLE] [--] ENTREE...
constexpr std::string_view OPTION_REPERTOIRE = "--repertoire";
constexpr std::string_view OPTION_CLE = "--cle";
constexpr OptionConnue OPTIONS[] = {{OPTION_PHRASE_SECRETE, true}, {OPTION_REPERTOIRE, true}, {OPTION_CLE, true}};

bool ligne_sensee(const LigneDeCommande& ligne)
{
    const auto vide = [](const char* valeur) { return valeur != nullptr && *valeur == '\0'; };
    const std::size_t n = ligne.operandes().size();
    if (vide(ligne.valeur(OPTION_PHRASE_SECRETE)) || vide(ligne.valeur(OPTION_REPERTOIRE)) ||
        vide(ligne.valeur(OPTION_CLE)))
        return false;
    if (ligne.presente(OPTION_REPERTOIRE)) return n >= 1;
    return !ligne.presente(OPTION_CLE) && n >= 2 && n <= 3;
}

// Each input signed into the directory under its own name; one refusal
// does not stop the others. Two inputs of the same name would write the
// same output: once one is signed, the other is refused. The directory is
// synced once, after all the namings. Each refusal is written as it comes,
// with the input it refuses, so that the others go on; gives the exit
// status.
Resultat<int> signer_en_lot(const LigneDeCommande& ligne, const Dossier& dossier, const CleDeSignature& cle,
                            const std::string& cle_hexa)
{
    std::set<std::string> signes_sous_ce_nom;
    unsigned long signes = 0, refuses = 0;
    for (const char* entree : ligne.operandes()) {
        const std::string nom(nom_de_base(entree));
        Resultat<> signe = signes_sous_ce_nom.contains(nom)
                               ? Resultat<>(Echec(MSG_LOT_MEME_NOM_DEBUT, entree, MSG_FIN_LIGNE))
                               : signer_dans_le_lot(entree, dossier, nom, cle, cle_hexa);
        if (signe) {
            ++signes;
            signes_sous_ce_nom.insert(nom);
        } else {
            ++refuses;
            signe.echec().ecrire();
            ecrire_message_fichier(MSG_LOT_REFUS_DEBUT, entree, MSG_FIN_LIGNE);
        }
    }
    const bool synchronise = signes == 0 || dossier.synchroniser();
    if (!synchronise) ecrire_message_fichier(MSG_LOT_SYNCHRO_DEBUT, dossier.chemin().c_str(), MSG_LOT_SYNCHRO_FIN);
    std::printf(MSG_LOT_BILAN, signes, refuses);
    if (auto ecrit = terminer_sortie_standard(); !ecrit) return std::move(ecrit.echec());
    return refuses == 0 && synchronise ? 0 : 1;
}

} // namespace

Resultat<int> signer_interchange(int argc, char** argv, const char* cle_par_defaut)
{
    adopter_codage_des_messages();
    const Presentation presentation{"signer_interchange", MSG_USAGE_FIN, MSG_AIDE, [&] {
                                        ecrire_ligne_de_version(MSG_VERSION_CLE_PRIVEE, cle_par_defaut);
                                        ecrire_version_pkcs11();
                                    }};
    auto lue = lire_ligne_de_commande(argc, argv, OPTIONS, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    if (!ligne_sensee(ligne)) return erreur_d_usage(argc, argv, presentation);
    if (const char* source = ligne.valeur(OPTION_PHRASE_SECRETE); source != nullptr && source_mal_formee(source))
        return valeur_invalide(argc, argv, presentation, OPTION_PHRASE_SECRETE, MSG_VALEUR_PHRASE);
    const auto& operandes = ligne.operandes();
    const bool lot = ligne.presente(OPTION_REPERTOIRE);
    // A batch's directory is opened once, before the key is unlocked: one
    // message if it cannot be.
    Dossier dossier;
    if (lot && !dossier.ouvrir(ligne.valeur(OPTION_REPERTOIRE)))
        return echec_fichier(MSG_LOT_REPERTOIRE_DEBUT, ligne.valeur(OPTION_REPERTOIRE), MSG_FIN_LIGNE);
    interdire_les_vidages_memoire();
    initialiser_chiffrements();
    const char* const cle_donnee = lot ? ligne.valeur(OPTION_CLE) : operandes.size() == 3 ? operandes[2] : nullptr;
    auto cle = CleDeSignature::ouvrir(choisir_cle(cle_donnee, cle_par_defaut), ligne.valeur(OPTION_PHRASE_SECRETE));
    if (!cle) return std::move(cle.echec());
    auto cle_hexa = texte_cle_publique(cle->cle_openssl());
    if (!cle_hexa) return std::move(cle_hexa.echec());
    if (lot) return signer_en_lot(ligne, dossier, *cle, *cle_hexa);
    if (auto signe = signer_un_interchange(operandes[0], operandes[1], *cle, *cle_hexa); !signe)
        return std::move(signe.echec());
    return 0;
}
