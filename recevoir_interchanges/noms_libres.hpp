// The names a file is given in a folder: the one recorded, checked before
// it is used, or a free one near it ("nom.1.edi", "nom.2.edi"...), always
// visible and within NAME_MAX, cut between two characters of a UTF-8
// name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "recevoir_interchanges/depot.hpp"

// The name at the end of a recorded destination.
std::string nom_final_de(const std::string& destination);

// Whether a name read from the journal can be given as it is in a folder:
// one name, visible, within NAME_MAX.
bool nom_visible(std::string_view nom);

// Whether a recorded destination is one visible name of that folder, as
// this program records them; a damaged or hostile journal can say
// anything else.
bool destination_dans(const Dossier& dossier, const std::string& destination);

// The name of the acknowledgement of a file received under nom: that name
// first, so that an operator pairs them, cut where it must be.
std::string nom_d_accuse_livre(const std::string& nom);

// A byte that continues a UTF-8 character.
bool suite_utf8(char octet);

// At most the first n bytes of texte, cut between two characters when the
// name is UTF-8 (a name that is not is cut on any byte).
std::string_view debut_de(std::string_view texte, std::size_t n, bool utf8);

// The bytes of the first character.
std::size_t premier_caractere(std::string_view texte, bool utf8);

// What a name is made of, for the number a free name gets: the head, then
// what is kept whole after it (".accuse" before an acknowledgement's
// ".edi"), then the last extension, which the number goes before.
struct PartiesDuNom {
    std::string_view tete, garde, suite;
};

PartiesDuNom parties_du_nom(std::string_view nom);

// The name numbered n, within NAME_MAX: the number is never cut, the head
// is shortened at its end down to its first character (the name never
// starts with a dot), then, for an extension too long for even that, the
// extension at its end; never inside a character of a UTF-8 name.
std::string nom_numerote(const PartiesDuNom& parties, unsigned long n, bool utf8);

// The name itself when it is free, else a free one of "nom.1.edi",
// "nom.2.edi"... (the number before the last extension, the name
// shortened to make room for it), found by doubling the number, then
// halving the gap: a few look-ups even among hundreds of thousands of
// names taken (the lowest free number is not sought).
std::string premier_nom_libre(const std::string& nom, const std::function<bool(const std::string&)>& pris);

// What the free name of a file whose recorded destination cannot be used
// starts from: the recorded name when it has more than dots (the free-name
// rule drops leading ones and shortens a name too long), else the name it
// arrived under.
std::string base_du_nom_libre(const std::string& nom_enregistre, const std::string& nom_arrive_ou_accuse);
