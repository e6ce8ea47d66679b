/*
 * Sorts a program's arguments into options and operands in one pass from left to right, then
 * searches the operands for a misplaced option. --help and --version are noted during the pass and
 * answered once the whole line has been accepted, so an error elsewhere on the line comes first.
 * The result holds views and pointers into the option names and argv, which must outlive it.
 */
#include "commun/ligne_de_commande.hpp"

#include <algorithm>
#include <string>

#include "commun/fichier.hpp"
#include "commun/messages_communs.hpp"
#include "commun/sortie_erreur.hpp"

namespace {

constexpr std::string_view AIDE = "--help";
constexpr std::string_view VERSION = "--version";
constexpr std::string_view FIN_DES_OPTIONS = "--";

const char* nom_invocation(int argc, char** argv, const Presentation& presentation)
{
    // A process can be started with no argv[0]; the program's own name then stands in.
    return argc > 0 && argv[0] != nullptr ? argv[0] : presentation.nom;
}

Echec ligne_usage(int argc, char** argv, const Presentation& presentation)
{
    return Echec(MSG_USAGE_DEBUT, nom_invocation(argc, argv, presentation), presentation.usage_fin);
}

// The usage line, then what is wrong with which option. Only the option's
// name is shown, never a value given with it (it could be a pass phrase).
Echec refuser_option(int argc, char** argv, const Presentation& presentation, const char* probleme,
                     std::string_view argument)
{
    // Without "=", find() gives npos and substr() keeps the whole argument; "--cle=abc" is cut to
    // "--cle".
    return std::move(ligne_usage(argc, argv, presentation)
                         .texte(probleme)
                         .exterieur(argument.substr(0, argument.find('=')))
                         .texte(MSG_OPTION_FIN));
}

// The program's option of that name (what comes before any "="), or
// nothing.
const OptionConnue* option_nommee(std::span<const OptionConnue> options, std::string_view argument)
{
    const std::string_view nom = argument.substr(0, argument.find('='));
    const auto option =
        std::find_if(options.begin(), options.end(), [nom](const OptionConnue& connue) { return connue.nom == nom; });
    // The pointer leads into the caller's table; nothing is copied.
    return option == options.end() ? nullptr : &*option;
}

} // namespace

const char* LigneDeCommande::valeur(std::string_view option) const
{
    const auto trouvee =
        std::find_if(valeurs_.begin(), valeurs_.end(), [option](const auto& paire) { return paire.first == option; });
    return trouvee == valeurs_.end() ? nullptr : trouvee->second;
}

Resultat<std::optional<LigneDeCommande>>
lire_ligne_de_commande(int argc, char** argv, std::span<const OptionConnue> options, const Presentation& presentation)
{
    LigneDeCommande ligne;
    bool aide = false, version = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == FIN_DES_OPTIONS) {
            // Steps over "--" so that it is not an operand; the check after the loop finds it
            // again at argv[i - 1].
            ++i;
            break;
        }
        // "-" alone is an operand: standard output, for those who take it.
        if (!argument.starts_with('-') || argument == "-") break;
        // The whole argument must match, so "--help=x" is looked up in the program's table
        // instead. Giving either of these twice is accepted.
        if (argument == AIDE || argument == VERSION) {
            (argument == AIDE ? aide : version) = true;
            continue;
        }
        const OptionConnue* const option = option_nommee(options, argument);
        const bool avec_egal = argument.find('=') != std::string_view::npos;
        // An option that takes no value is refused as unknown when written with "=".
        if (option == nullptr || !argument.starts_with("--") || (avec_egal && !option->avec_valeur))
            return refuser_option(argc, argv, presentation, MSG_OPTION_INCONNUE, argument);
        if (ligne.presente(option->nom)) return refuser_option(argc, argv, presentation, MSG_OPTION_REPETEE, argument);
        // An option without a value is stored with an empty string, not null, because presente()
        // takes a null value to mean absent.
        const char* valeur = "";
        if (avec_egal) {
            // For "--sortie=a=b" this skips 8 characters and the "=", leaving "a=b": only the
            // first "=" separates. "--sortie=" gives an empty value, and the option counts as
            // present.
            valeur = argv[i] + option->nom.size() + 1;
        } else if (option->avec_valeur) {
            if (i + 1 == argc) return refuser_option(argc, argv, presentation, MSG_OPTION_SANS_VALEUR, argument);
            // The next argument is taken whatever it looks like, even if it starts with a dash.
            valeur = argv[++i];
        }
        ligne.valeurs_.emplace_back(option->nom, valeur);
    }
    // An option of the program's among the files, with no "--" before
    // them: most likely an option put last by mistake, never silently a
    // file name.
    if (i > 0 && (i == 1 || std::string_view(argv[i - 1]) != FIN_DES_OPTIONS)) {
        // With i still 1, no option was read and argv[i - 1] is the program's name, so the search
        // runs without comparing it.
        for (int j = i; j < argc; ++j) {
            const std::string_view argument = argv[j];
            if (argument == FIN_DES_OPTIONS) break;
            const std::string_view nom = argument.substr(0, argument.find('='));
            const bool connue = nom == AIDE || nom == VERSION || option_nommee(options, argument) != nullptr;
            // Names the program does not know pass as files, even with leading dashes.
            if (connue && argument.starts_with("--"))
                return refuser_option(argc, argv, presentation, MSG_OPTION_APRES_FICHIERS, argument);
        }
    }
    ligne.operandes_.assign(argv + i, argv + argc);
    if (aide || version) {
        if (auto presentee = presenter(nom_invocation(argc, argv, presentation), presentation, aide); !presentee)
            return std::move(presentee.echec());
        // A success holding nothing tells the caller that the answer has been given and it should
        // stop; a failed write of that answer has already returned as a failure.
        return std::optional<LigneDeCommande>();
    }
    return std::optional<LigneDeCommande>(std::move(ligne));
}

Echec erreur_d_usage(int argc, char** argv, const Presentation& presentation)
{
    return std::move(ligne_usage(argc, argv, presentation).texte(MSG_ESSAYEZ_AIDE));
}

Echec valeur_invalide(int argc, char** argv, const Presentation& presentation, std::string_view option,
                      const char* attendu)
{
    return std::move(ligne_usage(argc, argv, presentation)
                         .texte(MSG_VALEUR_INVALIDE)
                         .exterieur(option)
                         .texte(MSG_VALEUR_ATTENDUE)
                         .texte(attendu)
                         .texte(MSG_VALEUR_FIN));
}
