// The hexadecimal reader on arbitrary texts and lengths.
#include <cstdint>
#include <vector>

#include "commun/hexa.hpp"

namespace {

int chiffre(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0) return 0;
    const std::size_t n = donnees[0];
    // The text lies alone in its own allocation, so that any read past it
    // is caught.
    const std::vector<char> texte(donnees + 1, donnees + taille);
    std::vector<unsigned char> octets(n);
    const bool reussie = hexa_vers_binaire(texte, n, octets.data());

    // Plain pairs of digits must decode the obvious way.
    bool que_des_chiffres = texte.size() >= 2 * n;
    for (std::size_t i = 0; que_des_chiffres && i < 2 * n; ++i) que_des_chiffres = chiffre(texte[i]) >= 0;
    if (que_des_chiffres) {
        if (!reussie) __builtin_trap();
        for (std::size_t k = 0; k < n; ++k) {
            if (octets[k] != chiffre(texte[2 * k]) * 16 + chiffre(texte[2 * k + 1])) __builtin_trap();
        }
    }
    return 0;
}
