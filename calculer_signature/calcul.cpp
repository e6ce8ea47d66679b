#include "calcul.hpp"

#include <cstdio>

#include "empreinte.hpp"
#include "fichier.hpp"
#include "hexa.hpp"
#include "messages.hpp"
#include "openssl.hpp"
#include "ligne_de_commande.hpp"
#include "phrase_secrete.hpp"
#include "signature_bloc.hpp"
#include "sortie_erreur.hpp"

int calculer_signature(int argc, char** argv, const char* cle_par_defaut)
{
    adopter_codage_des_messages();
    const Presentation presentation{"calculer_signature", MSG_USAGE_FIN, MSG_AIDE,
                                    [&] { ecrire_ligne_de_version(MSG_VERSION_CLE_PRIVEE, cle_par_defaut); }};
    constexpr OptionConnue options[] = {{OPTION_PHRASE_SECRETE, true}};
    LigneDeCommande ligne;
    int statut = 0;
    if (!lire_ligne_de_commande(argc, argv, options, presentation, ligne, statut)) return statut;
    const auto& operandes = ligne.operandes();
    const char* const source_phrase = ligne.valeur(OPTION_PHRASE_SECRETE);
    if (operandes.empty() || operandes.size() > 2 || (source_phrase != nullptr && *source_phrase == '\0'))
        return signaler_usage(argc, argv, presentation);
    interdire_les_vidages_memoire();
    initialiser_chiffrements();
    const PtrCle cle =
        lire_cle_privee(choisir_cle(operandes.size() == 2 ? operandes[1] : nullptr, cle_par_defaut), source_phrase);
    if (!cle) return 1;

    static constexpr MessagesEmpreinte messages{
        {MSG_OUVERTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
        {MSG_LECTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
    };
    const auto empreinte = calculer_empreinte_fichier(operandes[0], messages);
    if (!empreinte) return 1;

    const auto date_heure = lire_date_heure_locale();
    if (!date_heure) return 1;
    std::fputs(MSG_DATE_HEURE_DEBUT, stdout);
    std::fputs(date_heure->data(), stdout);
    std::fputs(MSG_FIN_LIGNE, stdout);
    const BlocSigne bloc = former_bloc(*empreinte, *date_heure);
    const auto signature = signer_bloc(cle.get(), bloc);
    if (!signature) return 1;

    std::fputs(MSG_SIGNATURE_DEBUT, stdout);
    ecrire_hexa(stdout, {signature->octets.get(), signature->taille});
    std::fputs(MSG_FIN_LIGNE, stdout);
    return terminer_sortie_standard() ? 0 : 1;
}
