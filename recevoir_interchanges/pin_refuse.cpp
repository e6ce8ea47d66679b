#include "recevoir_interchanges/pin_refuse.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/fichier.hpp"
#include "commun/sortie_atomique.hpp"
#include "recevoir_interchanges/messages.hpp"

namespace {

// Written first in the mark, for whoever opens it.
constexpr char EN_TETE[] = "# recevoir_interchanges : le jeton a refusé le code PIN de cette source ; aucune "
                           "connexion n'est tentée tant que ce fichier est là et que la source ne change pas. "
                           "Supprimez-le une fois le code PIN corrigé.\n";

// A mark is a few lines: anything larger is no mark of this program's.
constexpr std::size_t TAILLE_MAXIMALE = 64 * 1024;

// The lines of the text that are not comments.
std::string sans_commentaires(std::string_view texte)
{
    std::string lignes;
    while (!texte.empty()) {
        const std::size_t fin = std::min(texte.find('\n'), texte.size() - 1) + 1;
        const std::string_view ligne = texte.substr(0, fin);
        if (!ligne.starts_with('#')) lignes += ligne;
        texte.remove_prefix(fin);
    }
    return lignes;
}

} // namespace

MarqueDuPinRefuse::MarqueDuPinRefuse(int dossier_depot, std::string chemin_depot)
    : dossier_(dossier_depot), chemin_(std::move(chemin_depot) + "/" + NOM)
{
}

std::string MarqueDuPinRefuse::contenu(const SourceDuPin& source) const
{
    std::string texte = "source " + source.nom + "\n";
    if (!source.fichier) return texte;
    // Read before the PIN is: a file rewritten meanwhile is the one a next
    // run tries, never a new PIN held back under the old one's mark.
    struct stat etat {};
    texte += "fichier " + *source.fichier;
    if (::stat(source.fichier->c_str(), &etat) != 0) return texte + " inconnu\n";
    char identite[96];
    std::snprintf(identite, sizeof identite, " appareil %ju inoeud %ju modification %jd.%09ld\n",
                  static_cast<std::uintmax_t>(etat.st_dev), static_cast<std::uintmax_t>(etat.st_ino),
                  static_cast<std::intmax_t>(etat.st_mtim.tv_sec), etat.st_mtim.tv_nsec);
    return texte + identite;
}

Echec MarqueDuPinRefuse::comment_lever(Echec echec) const
{
    if (source_->fichier) {
        echec.texte(MSG_PIN_LEVER_FICHIER_DEBUT).exterieur(source_->nom).texte(MSG_PIN_LEVER_FICHIER_MILIEU);
    } else {
        echec.texte(MSG_PIN_LEVER_DEBUT);
    }
    return std::move(echec.exterieur(chemin_).texte(MSG_PIN_LEVER_FIN));
}

Resultat<> MarqueDuPinRefuse::avant_connexion(const SourceDuPin& source)
{
    // Each try on the token's own pad is typed by a person.
    if (source.clavier) return {};
    source_ = source;
    attendu_ = contenu(source);
    const Descripteur marque(::openat(dossier_, NOM, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!marque.valide() && errno == ENOENT) return {};
    // A mark that cannot be read may be this source's: held, like one.
    const auto illisible = [&](int cause) {
        refus_ = true;
        return std::move(Echec(MSG_PIN_MARQUE_ILLISIBLE_DEBUT, chemin_, MSG_PIN_MARQUE_ILLISIBLE_FIN).cause(cause));
    };
    struct stat etat {};
    if (!marque.valide() || ::fstat(marque.get(), &etat) != 0) return illisible(errno);
    if (!S_ISREG(etat.st_mode) || static_cast<std::size_t>(etat.st_size) > TAILLE_MAXIMALE) return illisible(0);
    std::string texte(static_cast<std::size_t>(etat.st_size), '\0');
    std::size_t lus = 0;
    while (lus < texte.size()) {
        const ssize_t n = lire(marque.get(), texte.data() + lus, texte.size() - lus);
        if (n < 0) return illisible(errno);
        if (n == 0) break;
        lus += static_cast<std::size_t>(n);
    }
    texte.resize(lus);
    if (sans_commentaires(texte) != attendu_) {
        autre_marque_ = true;
        return {};
    }
    refus_ = true;
    Echec echec(MSG_PIN_DEJA_REFUSE_DEBUT);
    echec.exterieur(source.nom).texte(MSG_PIN_DEJA_REFUSE_MILIEU).exterieur(chemin_).texte(MSG_PIN_DEJA_REFUSE_FIN);
    return comment_lever(std::move(echec));
}

void MarqueDuPinRefuse::apres_connexion(bool refuse)
{
    if (!source_) {
        refus_ = refus_ || refuse;
        return;
    }
    if (!refuse) {
        // Another source's mark, from before: this one works.
        if (autre_marque_) ::unlinkat(dossier_, NOM, 0);
        return;
    }
    refus_ = true;
    const std::string texte = EN_TETE + attendu_;
    SortieAtomique sortie;
    int cause = 0;
    if (auto ouverte = sortie.ouvrir(chemin_.c_str(), false); !ouverte) {
        cause = ouverte.echec().cause_systeme();
    } else if (!ecrire_tout(sortie.descripteur(), texte.data(), texte.size())) {
        cause = errno;
    } else if (auto nommee = sortie.terminer(Durabilite::fichier_et_nom); !nommee) {
        cause = nommee.echec().cause_systeme();
    } else {
        note_ = true;
        return;
    }
    non_note_ = std::move(Echec(MSG_PIN_NON_NOTE_DEBUT, chemin_, MSG_PIN_NON_NOTE_FIN).cause(cause));
}

void MarqueDuPinRefuse::dire() const
{
    if (non_note_) non_note_->ecrire();
    if (note_) comment_lever(Echec(MSG_PIN_NOTE_DEBUT, chemin_, MSG_PIN_NOTE_FIN)).ecrire();
}
