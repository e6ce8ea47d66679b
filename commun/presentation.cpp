#include "presentation.hpp"

#include <cstdio>
#include <openssl/crypto.h>

#include "fichier.hpp"
#include "messages_communs.hpp"
#include "version.hpp"

int presenter(const char* nom_invocation, const Presentation& presentation, bool aide)
{
    if (aide) {
        std::fputs(MSG_USAGE_DEBUT, stdout);
        std::fputs(nom_invocation, stdout);
        std::fputs(presentation.usage_aide != nullptr ? presentation.usage_aide : presentation.usage_fin, stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        std::fputs(presentation.description, stdout);
    } else {
        std::fputs(presentation.nom, stdout);
        std::fputs(" (" NOM_DU_PAQUET ") " VERSION_DU_PAQUET "\n", stdout);
        std::fputs(MSG_VERSION_BIBLIOTHEQUE, stdout);
        std::fputs(OpenSSL_version(OPENSSL_VERSION), stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        if (presentation.details_version) presentation.details_version();
    }
    return terminer_sortie_standard() ? 0 : 1;
}
