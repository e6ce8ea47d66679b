/*
 * Converts bytes to hexadecimal text and back. Decoding reads byte k from position 2k, accepting
 * leading blanks, a sign or a lone digit there; encoding gives exactly two digits per byte.
 */
#include "commun/hexa.hpp"

namespace {

bool est_blanc(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one number of at most two characters from texte[i...]; false when
// none can be read there.
bool lire_nombre_hexa(std::span<const char> texte, std::size_t i, unsigned char& octet)
{
    while (i < texte.size() && est_blanc(texte[i])) ++i;
    if (i >= texte.size() || texte[i] == '\0') return false;

    // A sign uses up one of the two places, so "-1F" reads only the 1 and gives 0xFF.
    std::size_t places = 2;
    const bool negatif = texte[i] == '-';
    if (texte[i] == '+' || texte[i] == '-') {
        ++i;
        --places;
    }
    unsigned valeur = 0;
    std::size_t chiffres = 0;
    for (; places > 0 && i < texte.size(); --places, ++i) {
        const int chiffre = valeur_chiffre_hexa(texte[i]);
        // A non-digit after one digit ends the number: "4G" gives 0x04.
        if (chiffre < 0) break;
        valeur = valeur * 16 + static_cast<unsigned>(chiffre);
        ++chiffres;
    }
    if (chiffres == 0) return false;
    octet = static_cast<unsigned char>(negatif ? 0u - valeur : valeur);
    return true;
}

} // namespace

int valeur_chiffre_hexa(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool hexa_vers_binaire(std::span<const char> texte, std::size_t n, unsigned char* destination)
{
    for (std::size_t k = 0; k < n; ++k) {
        // The start stays at 2k whatever blanks the previous read skipped: " ABC" gives 0xAB, then
        // 0xBC. On failure, bytes already decoded remain in destination.
        if (!lire_nombre_hexa(texte, 2 * k, destination[k])) return false;
    }
    return true;
}

std::string texte_hexa(std::span<const unsigned char> octets, Casse casse)
{
    const char* const chiffres = casse == Casse::majuscules ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string texte;
    texte.reserve(2 * octets.size());
    for (const unsigned char octet : octets) {
        // High half first, leading zero kept: 10 gives "0A".
        texte += chiffres[octet >> 4];
        texte += chiffres[octet & 0x0F];
    }
    return texte;
}

void ecrire_hexa(std::FILE* flux, std::span<const unsigned char> octets)
{
    std::fputs(texte_hexa(octets).c_str(), flux);
}
