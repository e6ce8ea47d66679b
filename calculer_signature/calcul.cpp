#include "calcul.hpp"

#include <cstdio>

#include "empreinte.hpp"
#include "fichier.hpp"
#include "hexa.hpp"
#include "messages.hpp"
#include "openssl.hpp"
#include "presentation.hpp"
#include "signature_bloc.hpp"
#include "sortie_erreur.hpp"

int calculer_signature(int argc, char** argv, const char* cle_par_defaut)
{
    adopter_codage_des_messages();
    int statut = 0;
    if (presenter_si_demande(argc, argv, {"calculer_signature", MSG_USAGE_FIN, MSG_AIDE}, statut)) return statut;
    const char* const source_phrase = prendre_option_phrase_secrete(argc, argv);
    if ((argc != 2 && argc != 3) || (source_phrase != nullptr && *source_phrase == '\0')) {
        ecrire_message_fichier(MSG_USAGE_DEBUT, argc > 0 ? argv[0] : "calculer_signature", MSG_USAGE_FIN);
        return 1;
    }
    interdire_les_vidages_memoire();
    initialiser_chiffrements();
    const PtrCle cle = lire_cle_privee(choisir_cle(argc == 3 ? argv[2] : nullptr, cle_par_defaut), source_phrase);
    if (!cle) return 1;

    static constexpr MessagesEmpreinte messages{
        {MSG_OUVERTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
        {MSG_LECTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
    };
    const auto empreinte = calculer_empreinte_fichier(argv[1], messages);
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
