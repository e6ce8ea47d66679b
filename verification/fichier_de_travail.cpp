/*
 * Builds the work file's path once, then takes the file from opening to removal. An open file
 * either has its name at once or gets it later through nommer(), which needs a successful opening
 * first. sans_nom_ marks the file still waiting for its name, cree_ a name that supprimer() must
 * unlink.
 */
#include "fichier_de_travail.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "suppression_sur_signal.hpp"

FichierDeTravail::FichierDeTravail(std::string_view repertoire, std::string_view nom_invocation, pid_t pid)
{
    char numero[24];
    numero[0] = '_';
    const auto fin_numero = std::to_chars(numero + 1, numero + sizeof numero, pid).ptr;
    const std::size_t taille_numero = static_cast<std::size_t>(fin_numero - numero);
    if (repertoire.size() + taille_numero > LONGUEUR_MAXIMALE) return;

    const std::string_view nom = nom_de_base(nom_invocation);
    // Only the base name is cut: with "/tmp/" and pid 4321, "_4321" takes 5 characters, so
    // min(255, 511 - 5) - 5 leaves 250. The length check above keeps the unsigned subtraction from
    // wrapping.
    const std::size_t place = std::min(LONGUEUR_MAXIMALE_NOM, LONGUEUR_MAXIMALE - repertoire.size()) - taille_numero;
    const std::size_t taille_nom = std::min(nom.size(), place);

    char* fin = std::copy(repertoire.begin(), repertoire.end(), chemin_);
    fin = std::copy_n(nom.data(), taille_nom, fin);
    std::copy(numero, fin_numero, fin);
    longueur_repertoire_ = repertoire.size();
    chemin_construit_ = true;
}

bool FichierDeTravail::creer()
{
    if (!chemin_construit_) return false;
    const SignauxRetenus retenus;
    supprimer_sur_signal(chemin_);
    fichier_ = Descripteur(::open(chemin_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fichier_.valide()) {
        cree_ = true;
    } else {
        // With O_EXCL the open fails on a name already taken; left registered, that path would
        // have the handler delete someone else's file.
        oublier_suppression_sur_signal();
    }
    return fichier_.valide();
}

bool FichierDeTravail::preparer()
{
    if (!chemin_construit_) return false;
    if (sans_nom_permis_) {
        fichier_ = ouvrir_sans_nom(std::string(chemin_, longueur_repertoire_).c_str(), 0600);
        sans_nom_ = fichier_.valide();
        if (sans_nom_) return true;
        // Any failure but "the file system (or the kernel) cannot" is the
        // creation's own.
        if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    }
    return creer();
}

bool FichierDeTravail::nommer()
{
    if (!fichier_.valide()) return false;
    // The fallback to creer() has already given the file its name.
    if (!sans_nom_) return true;
    const SignauxRetenus retenus;
    supprimer_sur_signal(chemin_);
    if (!nommer_fichier_sans_nom(fichier_.get(), chemin_)) {
        oublier_suppression_sur_signal();
        fichier_.fermer();
        return false;
    }
    sans_nom_ = false;
    cree_ = true;
    return true;
}

void FichierDeTravail::supprimer()
{
    fichier_.fermer();
    sans_nom_ = false;
    // False after a failed creation or an earlier call, so the destructor can repeat the removal
    // without effect.
    if (cree_) {
        // Removed before the handler forgets it: a signal in between only
        // removes it a second time.
        ::unlink(chemin_);
        oublier_suppression_sur_signal();
        cree_ = false;
    }
}
