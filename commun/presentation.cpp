/*
 * Answers --help or --version on standard output. Labels and descriptions go through ecrire_texte,
 * while names and values are written byte for byte. The writes are not checked one by one: stdio
 * keeps an error flag on the stream, and the closing call flushes and turns a failure into the
 * result.
 */
#include "commun/presentation.hpp"

#include <cstdio>
#include <openssl/crypto.h>

#include "commun/fichier.hpp"
#include "commun/messages_communs.hpp"
#include "commun/sortie_atomique.hpp"
#include "commun/sortie_erreur.hpp"
#include "commun/version.hpp"

void ecrire_ligne_de_version(const char* libelle_latin1, const char* valeur)
{
    ecrire_texte(stdout, libelle_latin1);
    std::fputs(valeur, stdout);
    std::fputs(MSG_FIN_LIGNE, stdout);
}

Resultat<> presenter(const char* nom_invocation, const Presentation& presentation, bool aide)
{
    // For people: their texts in the locale's encoding, as on standard
    // error; what comes from outside (the invocation name) as it is.
    if (aide) {
        ecrire_texte(stdout, MSG_USAGE_DEBUT);
        std::fputs(nom_invocation, stdout);
        ecrire_texte(stdout, presentation.usage_aide != nullptr ? presentation.usage_aide : presentation.usage_fin);
        std::fputs(MSG_FIN_LIGNE, stdout);
        ecrire_texte(stdout, presentation.description);
    } else {
        std::fputs(presentation.nom, stdout);
        std::fputs(" (" NOM_DU_PAQUET ") " VERSION_DU_PAQUET "\n", stdout);
        ecrire_texte(stdout, MSG_VERSION_BIBLIOTHEQUE);
        std::fputs(OpenSSL_version(OPENSSL_VERSION), stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        // Tested first because calling an empty std::function throws. Its lines must go to stdout
        // before the final flush to be covered by the result.
        if (presentation.details_version) presentation.details_version();
    }
    return terminer_sortie_standard();
}
