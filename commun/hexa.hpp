// Hexadecimal text form: two digits per byte, most significant first.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

// Fills destination[0..n) by reading texte from character 2k for byte k, as
// a hexadecimal number of at most two characters: leading white space is
// skipped and not counted, an optional sign takes one of the two places,
// digits of either case are accepted, and the low 8 bits of the number are
// kept ("-1" gives 0xFF, "AZ" gives 0x0A). The text ends at its first zero
// byte or at the end of the span, whichever comes first; nothing past the
// span is read. Fails when, for some byte, no hexadecimal number can be read
// there (a non-hexadecimal character, or the end of the text). A pair "0x"
// reads as the single digit 0.
bool hexa_vers_binaire(std::span<const char> texte, std::size_t n, unsigned char* destination);

// The value of one hexadecimal digit of either case; -1 for any other
// character.
int valeur_chiffre_hexa(char c);

// The bytes as hexadecimal digits, without separators: upper case, or
// lower case as openssl dgst writes a fingerprint.
enum class Casse { majuscules, minuscules };
std::string texte_hexa(std::span<const unsigned char> octets, Casse casse = Casse::majuscules);

// Writes the bytes as upper-case hexadecimal digits, without separators.
void ecrire_hexa(std::FILE* flux, std::span<const unsigned char> octets);
