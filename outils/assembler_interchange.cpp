// assembler_interchange GROUPE AAAAMMJJhhmm CLE_PUBLIQUE.pem SIGNATURE_HEXA [UNB]
//
// Writes on standard output an interchange made of the UNB segment, the
// group file's bytes unchanged, and an AUTACK carrying the date and time,
// the public key and the signature.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "edifact/tailles.hpp"
#include "outils/assembleur.hpp"

namespace {

std::string lire_fichier(const char* chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    if (!fichier) throw std::runtime_error(std::string("impossible de lire ") + chemin);
    std::ostringstream contenu;
    contenu << fichier.rdbuf();
    return contenu.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::cerr << "Usage : " << argv[0]
                  << " <groupe> <AAAAMMJJhhmm> <cle_publique.pem> <signature_hexa> [<segment_UNB>]\n";
        return 1;
    }
    if (std::string_view(argv[2]).size() != TAILLE_DATE_HEURE) {
        std::cerr << argv[0] << " : date et heure AAAAMMJJhhmm attendues : " << argv[2] << '\n';
        return 1;
    }
    try {
        const ValeursAutack valeurs{argv[2], cle_pem_vers_hexa(lire_fichier(argv[3])), argv[4]};
        const std::string unb = argc == 6 ? argv[5] : std::string(UNB_PAR_DEFAUT);
        std::cout << assembler_interchange(unb, lire_fichier(argv[1]), valeurs);
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const std::exception& erreur) {
        std::cerr << argv[0] << " : " << erreur.what() << '\n';
        return 1;
    }
}
