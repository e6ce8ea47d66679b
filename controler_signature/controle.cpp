#include "controle.hpp"

#include <cerrno>
#include <cstdio>
#include <openssl/evp.h>
#include <optional>

#include "ligne_de_commande.hpp"
#include "messages.hpp"
#include "sortie_erreur.hpp"
#include "verification.hpp"

namespace {

constexpr std::string_view OPTION_SORTIE = "--sortie";
constexpr OptionConnue OPTIONS[] = {{OPTION_SORTIE, true}};

// controler_signature [--sortie FICHIER] [--] INTERCHANGE. Standard output
// carries the verdict alone, so it cannot be the copy.
bool ligne_sensee(const LigneDeCommande& ligne)
{
    const char* const sortie = ligne.valeur(OPTION_SORTIE);
    return ligne.operandes().size() == 1 && (sortie == nullptr || (*sortie != '\0' && std::string_view(sortie) != "-"));
}

} // namespace

Resultat<int> controler_signature(int argc, char** argv, std::string_view cle_attendue, bool cle_de_demonstration)
{
    adopter_codage_des_messages();
    const Presentation presentation{"controler_signature", MSG_USAGE_FIN, MSG_AIDE,
                                    [&] { ecrire_version_cle_attendue(cle_attendue, cle_de_demonstration); },
                                    MSG_AIDE_USAGE};
    auto lue = lire_ligne_de_commande(argc, argv, OPTIONS, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    if (!ligne_sensee(ligne)) return erreur_d_usage(argc, argv, presentation);
    const char* const chemin_sortie = ligne.valeur(OPTION_SORTIE);
    const char* const chemin_interchange = ligne.operandes().front();
    std::optional<SortieAtomique> copie;
    if (chemin_sortie != nullptr) {
        copie.emplace();
        if (auto ouverte = copie->ouvrir(chemin_sortie, false); !ouverte) return std::move(ouverte.echec());
    }
    SortieAtomique* const copie_integrale = copie ? &*copie : nullptr;
    ElementsSignature elements;
    if (auto extraits = recuperer_elements_signature(chemin_interchange, elements, copie_integrale); !extraits)
        return std::move(extraits.echec());
    return verifier_elements_signature(elements, cle_attendue, copie_integrale);
}
