#include "fichier_de_travail.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::string_view nom_de_base(std::string_view chemin)
{
    if (chemin.empty()) return ".";
    const std::size_t dernier = chemin.find_last_not_of('/');
    if (dernier == std::string_view::npos) return "/";
    chemin = chemin.substr(0, dernier + 1);
    const std::size_t barre = chemin.rfind('/');
    return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

FichierDeTravail::FichierDeTravail(std::string_view nom_invocation, pid_t pid)
{
    static constexpr std::string_view repertoire = "/tmp/";
    char numero[24];
    numero[0] = '_';
    const auto fin_numero = std::to_chars(numero + 1, numero + sizeof numero, pid).ptr;
    const std::size_t taille_numero = static_cast<std::size_t>(fin_numero - numero);

    const std::string_view nom = nom_de_base(nom_invocation);
    const std::size_t place = LONGUEUR_MAXIMALE_NOM - taille_numero;
    static_assert(LONGUEUR_MAXIMALE_NOM + repertoire.size() <= LONGUEUR_MAXIMALE);
    const std::size_t taille_nom = std::min(nom.size(), place);

    char* fin = std::copy(repertoire.begin(), repertoire.end(), chemin_);
    fin = std::copy_n(nom.data(), taille_nom, fin);
    std::copy(numero, fin_numero, fin);
}

bool FichierDeTravail::creer()
{
    fichier_ = Descripteur(::open(chemin_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    cree_ = fichier_.valide();
    return cree_;
}

void FichierDeTravail::supprimer()
{
    fichier_.fermer();
    if (cree_) {
        ::unlink(chemin_);
        cree_ = false;
    }
}
