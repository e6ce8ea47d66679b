#include "controler_signature/controle.hpp"

#include <cerrno>
#include <cstdio>
#include <openssl/evp.h>
#include <optional>
#include <sys/stat.h>

#include "commun/fichier.hpp"
#include "commun/ligne_de_commande.hpp"
#include "commun/sortie_atomique.hpp"
#include "controler_signature/messages.hpp"
#include "commun/sortie_erreur.hpp"
#include "verification/verification.hpp"

namespace {

constexpr std::string_view OPTION_SORTIE = "--sortie";
constexpr std::string_view OPTION_PARTENAIRES = "--partenaires";
constexpr std::string_view OPTION_EXAMINER = "--examiner-partenaires";
constexpr OptionConnue OPTIONS[] = {{OPTION_SORTIE, true}, {OPTION_PARTENAIRES, true}, {OPTION_EXAMINER, false}};

// controler_signature [--partenaires FICHIER] [--sortie FICHIER] [--]
// INTERCHANGE, or [--partenaires FICHIER] --examiner-partenaires. Standard
// output carries the verdict alone, so it cannot be the copy.
std::optional<Echec> ligne_insensee(int argc, char** argv, const LigneDeCommande& ligne,
                                    const Presentation& presentation)
{
    const char* const sortie = ligne.valeur(OPTION_SORTIE);
    const char* const partenaires = ligne.valeur(OPTION_PARTENAIRES);
    if (partenaires != nullptr && *partenaires == '\0')
        return valeur_invalide(argc, argv, presentation, OPTION_PARTENAIRES, MSG_VALEUR_FICHIER);
    if (sortie != nullptr && (*sortie == '\0' || std::string_view(sortie) == "-"))
        return valeur_invalide(argc, argv, presentation, OPTION_SORTIE, MSG_VALEUR_SORTIE);
    const bool sensee = ligne.presente(OPTION_EXAMINER) ? ligne.operandes().empty() && sortie == nullptr
                                                        : ligne.operandes().size() == 1;
    if (sensee) return std::nullopt;
    return erreur_d_usage(argc, argv, presentation);
}

// What a partner file will trust, for people, on standard output in the
// messages' encoding (UTF-8 under a UTF-8 locale): each partner, each key's
// fingerprint, window and state today, the days left before the partner's
// last valid key ends, and our identifications.
const char* etat_le(const ClePartenaire& cle, Jour jour)
{
    if (cle.valide_le(jour)) return MSG_EXAMEN_VALIDE;
    return cle.au && *cle.au < jour ? MSG_EXAMEN_EXPIREE : MSG_EXAMEN_PAS_ENCORE;
}

void ecrire_examen(const Partenaires& partenaires, Jour jour)
{
    const auto ecrire = [](const char* texte) { ecrire_texte(stdout, texte); };
    ecrire(MSG_EXAMEN_FICHIER);
    ecrire_texte_echappe(stdout, partenaires.chemin());
    ecrire(MSG_EXAMEN_AUJOURD_HUI);
    ecrire((texte_jour(jour) + MSG_EXAMEN_UTC).c_str());
    const auto noms = partenaires.noms();
    if (noms.empty()) ecrire(MSG_EXAMEN_AUCUN);
    for (const Partie& nom : noms) {
        ecrire(MSG_EXAMEN_PARTENAIRE);
        ecrire_texte_echappe(stdout, texte_partie(nom));
        ecrire(MSG_FIN_LIGNE);
        for (const ClePartenaire* cle : partenaires.lignes_de(nom)) {
            ecrire("  ");
            ecrire_texte_echappe(stdout, texte_partie(cle->partie));
            ecrire("  ");
            ecrire_texte_echappe(stdout, cle->fichier);
            ecrire((std::string("  ") + MSG_EXAMEN_SHA256 + (cle->cle ? cle->cle->empreinte : "?") + "  " +
                    texte_fenetre(cle->du, cle->au) + "  ")
                       .c_str());
            ecrire(etat_le(*cle, jour));
            // The lanes it may come from, when the line names any.
            for (const std::string& compte : cle->comptes) {
                ecrire("  compte ");
                ecrire_texte_echappe(stdout, compte);
            }
            ecrire("\n");
        }
        const auto fin = partenaires.fin_de_validite(nom, jour);
        if (!fin) {
            ecrire(MSG_EXAMEN_SANS_FIN);
        } else if (*fin < jour) {
            ecrire(MSG_EXAMEN_AUCUNE_VALIDE);
        } else {
            ecrire(MSG_EXAMEN_JUSQU_AU);
            ecrire((texte_jour(*fin) + MSG_EXAMEN_INCLUS + std::to_string(*fin - jour) + MSG_EXAMEN_JOURS).c_str());
        }
    }
    if (partenaires.destinataires().empty()) {
        ecrire(MSG_EXAMEN_SANS_DESTINATAIRE);
        return;
    }
    ecrire(MSG_EXAMEN_DESTINATAIRES);
    for (std::size_t i = 0; i < partenaires.destinataires().size(); ++i) {
        if (i > 0) ecrire(", ");
        ecrire_texte_echappe(stdout, texte_partie(partenaires.destinataires()[i]));
    }
    ecrire(MSG_FIN_LIGNE);
}

// The partner file read whole, every key with it, and shown.
Resultat<int> examiner_partenaires(const LigneDeCommande& ligne, const CleDeConstruction& construction)
{
    auto chemin = fichier_des_partenaires(ligne.valeur(OPTION_PARTENAIRES));
    if (!chemin) return std::move(chemin.echec());
    const std::string fichier = chemin->value_or(fichier_des_partenaires_installe());
    auto partenaires = lire_les_partenaires(fichier.c_str(), construction);
    if (!partenaires) return std::move(partenaires.echec());
    ecrire_examen(**partenaires, aujourd_hui());
    if (auto ecrit = terminer_sortie_standard(); !ecrit) return std::move(ecrit.echec());
    return 0;
}

// Whether two paths name one file (a hard link, a symbolic link to it).
bool meme_fichier(const struct stat& sortie, const std::string& chemin)
{
    struct stat etat {};
    return ::stat(chemin.c_str(), &etat) == 0 && etat.st_dev == sortie.st_dev && etat.st_ino == sortie.st_ino;
}

// The copy would take the place of a file the run reads: the interchange
// itself, the partner file or one of its keys. Refused before anything is
// written.
std::optional<Echec> sortie_sur_une_entree(const LigneDeCommande& ligne, const char* chemin_sortie,
                                           const char* chemin_interchange)
{
    struct stat sortie {};
    if (::stat(chemin_sortie, &sortie) != 0) return std::nullopt; // a new file: it can be no other
    const auto refus = [&](const char* quoi) {
        return std::optional<Echec>(Echec(MSG_SORTIE_ENTREE_DEBUT, chemin_sortie, quoi));
    };
    if (meme_fichier(sortie, chemin_interchange)) return refus(MSG_SORTIE_INTERCHANGE);
    auto chemin = fichier_des_partenaires(ligne.valeur(OPTION_PARTENAIRES));
    if (!chemin || !*chemin) return std::nullopt;
    if (meme_fichier(sortie, **chemin)) return refus(MSG_SORTIE_PARTENAIRES);
    // Every key the file names, whoever sends: the text only, no key read.
    auto partenaires = Partenaires::lire(**chemin, {});
    if (!partenaires) return std::nullopt; // refused later, with its cause
    for (const ClePartenaire& cle : partenaires->cles()) {
        if (meme_fichier(sortie, partenaires->chemin_de(cle))) return refus(MSG_SORTIE_CLE);
    }
    return std::nullopt;
}

} // namespace

Resultat<int> controler_signature(int argc, char** argv, const CleDeConstruction& construction)
{
    adopter_codage_des_messages();
    const Presentation presentation{"controler_signature", MSG_USAGE_FIN, MSG_AIDE,
                                    [&] { ecrire_version_cle_attendue(construction); }, MSG_AIDE_USAGE};
    auto lue = lire_ligne_de_commande(argc, argv, OPTIONS, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    if (auto insensee = ligne_insensee(argc, argv, ligne, presentation)) return std::move(*insensee);
    if (ligne.presente(OPTION_EXAMINER)) return examiner_partenaires(ligne, construction);
    const char* const chemin_sortie = ligne.valeur(OPTION_SORTIE);
    const char* const chemin_interchange = ligne.operandes().front();
    std::optional<SortieAtomique> copie;
    if (chemin_sortie != nullptr) {
        if (auto refus = sortie_sur_une_entree(ligne, chemin_sortie, chemin_interchange)) return std::move(*refus);
        copie.emplace();
        if (auto ouverte = copie->ouvrir(chemin_sortie, false); !ouverte) return std::move(ouverte.echec());
    }
    SortieAtomique* const copie_integrale = copie ? &*copie : nullptr;
    ElementsSignature elements;
    if (auto extraits = recuperer_elements_signature(chemin_interchange, elements, copie_integrale); !extraits)
        return std::move(extraits.echec());
    // Of the partner file, only the lines of the group's sender are read
    // whole, and only their keys.
    const std::string& emetteur = elements.en_tetes.groupe.emetteur.identification;
    auto partenaires = lire_les_partenaires(ligne.valeur(OPTION_PARTENAIRES), construction, emetteur);
    if (!partenaires) return std::move(partenaires.echec());
    Confiance confiance{construction.attendue, *partenaires ? &**partenaires : nullptr};
    return rendre_verdict(elements, confiance, copie_integrale);
}
