// Reading a program's command line, left to right, once, without touching
// argv: options first, then operands. The first operand, or "--", ends the
// options: whatever follows is a file name, whatever it looks like, so that
// a file named --cle=x.pem met by a glob is never taken as an option. An
// option of the program's found among the files without "--" before them
// is refused: it was put last by mistake.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "commun/echec.hpp"
#include "commun/presentation.hpp"

struct OptionConnue {
    std::string_view nom; // "--sortie"
    bool avec_valeur;     // given as "--sortie V" or "--sortie=V"
};

class LigneDeCommande {
public:
    // The value given to the option, or nullptr when it is absent.
    const char* valeur(std::string_view option) const;
    bool presente(std::string_view option) const { return valeur(option) != nullptr; }
    const std::vector<const char*>& operandes() const { return operandes_; }

private:
    friend Resultat<std::optional<LigneDeCommande>> lire_ligne_de_commande(int, char**, std::span<const OptionConnue>,
                                                                           const Presentation&);
    std::vector<std::pair<std::string_view, const char*>> valeurs_;
    std::vector<const char*> operandes_;
};

// Reads the arguments against the program's options (--help and --version
// are always known). Gives the line read; or nothing, having answered
// --help or --version on standard output, when the program has nothing more
// to do. An unknown or repeated option, or one without its value, is a
// usage error: the usage line and, on the next, the option at fault and a
// pointer to --help.
Resultat<std::optional<LigneDeCommande>>
lire_ligne_de_commande(int argc, char** argv, std::span<const OptionConnue> options, const Presentation& presentation);

// For a line that reads well but does not make sense to the program (the
// wrong number of operands): the usage line, then the pointer to --help.
Echec erreur_d_usage(int argc, char** argv, const Presentation& presentation);
// For an option whose value the program cannot take: the usage line, then
// the option (never its value, which could be a secret) and what it takes.
Echec valeur_invalide(int argc, char** argv, const Presentation& presentation, std::string_view option,
                      const char* attendu);
