/*
 * Signs in a fixed order: the command line is checked, the key opened, the data file digested, the
 * local time read, then the block formed from digest and time is signed. Any step that fails
 * returns its failure at once, so nothing after it runs and the caller does the writing. The date
 * line goes to standard output before the signing, so it can precede a signing failure.
 */
#include "calculer_signature/calcul.hpp"

#include <cstdio>

#include "commun/sortie_atomique.hpp"
#include "lecture_interchange/empreinte.hpp"
#include "commun/fichier.hpp"
#include "commun/hexa.hpp"
#include "calculer_signature/messages.hpp"
#include "commun/openssl.hpp"
#include "commun/ligne_de_commande.hpp"
#include "signature/phrase_secrete.hpp"
#include "signature/cle_de_signature.hpp"
#include "signature/signature_bloc.hpp"
#include "commun/sortie_erreur.hpp"

Resultat<int> calculer_signature(int argc, char** argv, const char* cle_par_defaut)
{
    adopter_codage_des_messages();
    const Presentation presentation{"calculer_signature", MSG_USAGE_FIN, MSG_AIDE, [&] {
                                        ecrire_ligne_de_version(MSG_VERSION_CLE_PRIVEE, cle_par_defaut);
                                        ecrire_version_pkcs11();
                                    }};
    constexpr OptionConnue options[] = {{OPTION_PHRASE_SECRETE, true}};
    auto lue = lire_ligne_de_commande(argc, argv, options, presentation);
    if (!lue) return std::move(lue.echec());
    if (!*lue) return 0; // --help or --version answered
    const LigneDeCommande& ligne = **lue;
    const auto& operandes = ligne.operandes();
    const char* const source_phrase = ligne.valeur(OPTION_PHRASE_SECRETE);
    // One or two operands pass; none or three is a usage error. A null source means the option was
    // not given, which is allowed, unlike an empty value.
    if (operandes.empty() || operandes.size() > 2 || (source_phrase != nullptr && *source_phrase == '\0'))
        return erreur_d_usage(argc, argv, presentation);
    if (source_phrase != nullptr && source_mal_formee(source_phrase))
        return valeur_invalide(argc, argv, presentation, OPTION_PHRASE_SECRETE, MSG_VALEUR_PHRASE);
    // Must come before the key and its passphrase are brought into memory.
    interdire_les_vidages_memoire();
    initialiser_chiffrements();
    const char* const fichier_cle = choisir_cle(operandes.size() == 2 ? operandes[1] : nullptr, cle_par_defaut);
    auto cle = CleDeSignature::ouvrir(fichier_cle, source_phrase);
    if (!cle) return std::move(cle.echec());

    static constexpr MessagesEmpreinte messages{
        {MSG_OUVERTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
        {MSG_LECTURE_DONNEES_DEBUT, MSG_DONNEES_FIN},
    };
    // The key is already open here, so an unusable key is reported before the data is read.
    auto empreinte = calculer_empreinte_fichier(operandes[0], messages);
    if (!empreinte) return std::move(empreinte.echec());

    auto date_heure = lire_date_heure_locale();
    if (!date_heure) return std::move(date_heure.echec());
    std::fputs(MSG_DATE_HEURE_DEBUT, stdout);
    std::fputs(date_heure->data(), stdout);
    std::fputs(MSG_FIN_LIGNE, stdout);
    // The time printed is the very one signed; reading the clock again could give another minute
    // and a signature that does not match the printed date.
    const BlocSigne bloc = former_bloc(*empreinte, *date_heure);
    auto signature = cle->signer(bloc);
    if (!signature) return std::move(signature.echec());

    std::fputs(MSG_SIGNATURE_DEBUT, stdout);
    ecrire_hexa(stdout, {signature->octets.get(), signature->taille});
    std::fputs(MSG_FIN_LIGNE, stdout);
    // The writes above go unchecked, so a failure of standard output can only turn into an error
    // here, before status 0 is given.
    if (auto ecrit = terminer_sortie_standard(); !ecrit) return std::move(ecrit.echec());
    return 0;
}
