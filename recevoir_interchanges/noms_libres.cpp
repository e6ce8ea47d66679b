/*
 * Works out the names files get in a folder: it checks recorded ones, builds acknowledgement names
 * and finds free names by numbering. For a free name, premier_nom_libre() splits the name with
 * parties_du_nom(), has nom_numerote() build each candidate, and asks the caller's pris about it.
 * The functions keep no state. The parts of a split name are views into the caller's string, which
 * must outlive them.
 */
#include "recevoir_interchanges/noms_libres.hpp"

#include <algorithm>

#include "recevoir_interchanges/en_cours.hpp"
#include "recevoir_interchanges/journal.hpp"

std::string nom_final_de(const std::string& destination)
{
    const std::size_t barre = destination.rfind('/');
    return barre == std::string::npos ? destination : destination.substr(barre + 1);
}

bool nom_visible(std::string_view nom)
{
    return !nom.empty() && nom.size() <= LONGUEUR_NOM_MAXIMALE && !nom.starts_with('.') &&
           nom.find('/') == std::string_view::npos && nom.find('\0') == std::string_view::npos;
}

bool destination_dans(const Dossier& dossier, const std::string& destination)
{
    // The slash belongs to the prefix, so a folder "/d/a" does not accept "/d/ab/x". nom_visible()
    // then refuses a further slash, which leaves only direct children.
    const std::string prefixe = dossier.chemin() + "/";
    return destination.starts_with(prefixe) && nom_visible(std::string_view(destination).substr(prefixe.size()));
}

std::string nom_d_accuse_livre(const std::string& nom)
{
    const std::size_t place = LONGUEUR_NOM_MAXIMALE - SUFFIXE_NOM_D_ACCUSE.size();
    return std::string(debut_de(nom, place, est_utf8(nom))) + std::string(SUFFIXE_NOM_D_ACCUSE);
}

bool suite_utf8(char octet)
{
    return (static_cast<unsigned char>(octet) & 0xC0) == 0x80;
}

std::string_view debut_de(std::string_view texte, std::size_t n, bool utf8)
{
    // texte[n] is the first byte dropped: while it continues a character, the cut moves back to
    // that character's start. With "é" (two bytes) and n = 1, the result is empty rather than half
    // a character.
    if (texte.size() <= n) return texte;
    while (utf8 && n > 0 && suite_utf8(texte[n])) --n;
    return texte.substr(0, n);
}

std::size_t premier_caractere(std::string_view texte, bool utf8)
{
    std::size_t n = texte.empty() ? 0 : 1;
    while (utf8 && n < texte.size() && suite_utf8(texte[n])) ++n;
    return n;
}

PartiesDuNom parties_du_nom(std::string_view nom)
{
    // A numbered name is never hidden: leading dots, which no name claimed
    // has but an earlier version could record, are dropped. A dot then
    // first starts no extension: the head is never empty.
    nom.remove_prefix(std::min(nom.size(), nom.find_first_not_of('.')));
    const std::size_t point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return {nom, {}, {}};
    // "lot.accuse.edi" gives the head "lot", the kept part ".accuse" and the extension ".edi", so
    // its first numbered name is "lot.accuse.1.edi".
    PartiesDuNom parties{nom.substr(0, point), {}, nom.substr(point)};
    const std::string_view accuse = SUFFIXE_NOM_D_ACCUSE.substr(0, SUFFIXE_NOM_D_ACCUSE.rfind('.'));
    if (parties.tete.size() > accuse.size() && parties.tete.ends_with(accuse)) {
        parties.garde = parties.tete.substr(parties.tete.size() - accuse.size());
        parties.tete.remove_suffix(accuse.size());
    }
    return parties;
}

std::string nom_numerote(const PartiesDuNom& parties, unsigned long n, bool utf8)
{
    // Appended, not "." + to_string(): g++ 12 at -O3 takes that sum for an
    // overlapping copy (its bug 105329) and the package's build stops.
    std::string numero(1, '.');
    numero += std::to_string(n);
    const std::size_t place = LONGUEUR_NOM_MAXIMALE - parties.garde.size() - numero.size();
    const std::size_t tete_minimale = premier_caractere(parties.tete, utf8);
    std::string_view suite = parties.suite;
    // The extension is served first and the head gets the room left. Only when that is less than
    // the head's first character does the extension lose its end.
    std::size_t place_de_la_tete = place > suite.size() ? place - suite.size() : 0;
    if (place_de_la_tete < tete_minimale) {
        place_de_la_tete = tete_minimale;
        suite = debut_de(suite, place - tete_minimale, utf8);
    }
    std::string nom(debut_de(parties.tete, place_de_la_tete, utf8));
    nom += parties.garde;
    nom += numero;
    nom += suite;
    return nom;
}

std::string premier_nom_libre(const std::string& nom, const std::function<bool(const std::string&)>& pris)
{
    if (nom.size() <= LONGUEUR_NOM_MAXIMALE && !pris(nom)) return nom;
    const PartiesDuNom parties = parties_du_nom(nom);
    const bool utf8 = est_utf8(nom);
    const auto candidat = [&](unsigned long n) { return nom_numerote(parties, n, utf8); };
    // With 1 to 5 taken, 1, 2 and 4 are refused and 8 is free; then 6 is free and 5 taken, so 6 is
    // returned. If 3 alone were free below that, it would be passed over.
    unsigned long pris_a = 0, libre = 1;
    while (pris(candidat(libre))) {
        pris_a = libre;
        libre *= 2;
    }
    // Taken at pris_a (or pris_a is 0), free at libre: narrowed to two
    // neighbours.
    while (libre - pris_a > 1) {
        const unsigned long milieu = pris_a + (libre - pris_a) / 2;
        (pris(candidat(milieu)) ? pris_a : libre) = milieu;
    }
    return candidat(libre);
}

std::string base_du_nom_libre(const std::string& nom_enregistre, const std::string& nom_arrive_ou_accuse)
{
    // The first test also catches an empty name, as nothing but dots is found in it.
    if (nom_enregistre.find_first_not_of('.') == std::string::npos || nom_enregistre.find('\0') != std::string::npos)
        return nom_arrive_ou_accuse;
    return nom_enregistre;
}
