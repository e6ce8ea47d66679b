/*
 * Builds a failure piece by piece, each piece marked as the programs' own text or as outside
 * bytes, and renders it later. That mark decides the treatment: own texts are converted, outside
 * bytes escaped, both for the stream and for UTF-8. The cause and the library's report follow the
 * pieces.
 */
#include "commun/echec.hpp"

#include <cerrno>
#include <cstdio>
#include <openssl/err.h>

#include "commun/sortie_erreur.hpp"

Echec& Echec::texte(const char* texte_latin1)
{
    morceaux_.push_back({texte_latin1, true});
    return *this;
}

Echec& Echec::exterieur(std::string_view octets)
{
    morceaux_.push_back({std::string(octets), false});
    return *this;
}

Echec& Echec::cause(int erreur)
{
    cause_ = erreur;
    return *this;
}

Echec& Echec::rapport_openssl()
{
    ERR_print_errors_cb(
        [](const char* ligne, std::size_t taille, void* rapport) {
            // Called once per pending record; returning 1 lets the library go on to the next.
            static_cast<std::string*>(rapport)->append(ligne, taille);
            return 1;
        },
        &rapport_);
    return *this;
}

Echec& Echec::suite(Echec&& autre)
{
    for (Morceau& morceau : autre.morceaux_) morceaux_.push_back(std::move(morceau));
    // A zero cause replaces nothing: 2 here and 0 there leaves 2. The scope, portee_, stays this
    // failure's own.
    if (autre.cause_ != 0) cause_ = autre.cause_;
    if (!autre.rapport_.empty()) rapport_ = std::move(autre.rapport_);
    return *this;
}

void Echec::ecrire() const
{
    for (const Morceau& morceau : morceaux_) {
        if (morceau.du_programme) {
            ecrire_message(morceau.octets.c_str());
        } else {
            ecrire_texte_echappe(morceau.octets);
        }
    }
    ecrire_cause(cause_);
    std::fputs(rapport_.c_str(), flux_des_messages());
}

std::string Echec::texte_utf8() const
{
    std::string texte;
    for (const Morceau& morceau : morceaux_)
        texte += morceau.du_programme ? latin1_vers_utf8(morceau.octets) : texte_echappe(morceau.octets);
    texte += latin1_vers_utf8(ligne_de_cause(cause_));
    texte += rapport_;
    return texte;
}

Echec echec_openssl(const char* message_latin1)
{
    return std::move(Echec(message_latin1).rapport_openssl());
}

Echec echec_fichier(const char* prefixe, std::string_view chemin, const char* suffixe)
{
    // Saved first, since building the message allocates and could change errno.
    const int erreur = errno;
    // The chain yields an lvalue reference; without the move the failure would be copied.
    return std::move(Echec(prefixe, chemin, suffixe).cause(erreur));
}

int statut_de_sortie(Resultat<int> fin)
{
    if (fin) return *fin;
    fin.echec().ecrire();
    return 1;
}
