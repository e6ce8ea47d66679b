#include "presentation.hpp"

#include <cstdio>
#include <openssl/crypto.h>
#include <string_view>

#include "fichier.hpp"
#include "messages_communs.hpp"
#include "version.hpp"

bool presenter_si_demande(int& argc, char**& argv, const Presentation& presentation, int& statut)
{
    if (argc < 2) return false;
    const std::string_view option = argv[1];
    if (option == "--") {
        // The program's name moves into the option's place.
        argv[1] = argv[0];
        ++argv;
        --argc;
        return false;
    }
    if (option == "--help") {
        std::fputs(MSG_USAGE_DEBUT, stdout);
        std::fputs(argv[0], stdout);
        std::fputs(presentation.usage_fin, stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        std::fputs(presentation.description, stdout);
    } else if (option == "--version") {
        std::fputs(presentation.nom, stdout);
        std::fputs(" (" NOM_DU_PAQUET ") " VERSION_DU_PAQUET "\n", stdout);
        std::fputs(MSG_VERSION_BIBLIOTHEQUE, stdout);
        std::fputs(OpenSSL_version(OPENSSL_VERSION), stdout);
        std::fputs(MSG_FIN_LIGNE, stdout);
        if (presentation.details_version) presentation.details_version();
    } else {
        return false;
    }
    statut = terminer_sortie_standard() ? 0 : 1;
    return true;
}
