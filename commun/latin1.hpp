// The programs' texts are written once, in UTF-8, in the sources, and turned
// into the ISO-8859-1 bytes they are written as at compile time: there is no
// second copy to drift. A character outside ISO-8859-1 does not compile.
#pragma once

#include <array>
#include <cstddef>

template <std::size_t N> struct TexteLatin1 {
    std::array<char, N> octets{}; // zero-terminated, zeros after
    constexpr operator const char*() const { return octets.data(); }
    constexpr const char* c_str() const { return octets.data(); }
};

template <std::size_t N> consteval TexteLatin1<N> latin1(const char (&utf8)[N])
{
    TexteLatin1<N> texte{};
    std::size_t j = 0;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const auto octet = static_cast<unsigned char>(utf8[i]);
        if (octet < 0x80) {
            texte.octets[j++] = static_cast<char>(octet);
        } else if ((octet == 0xC2 || octet == 0xC3) && i + 2 < N &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            texte.octets[j++] =
                static_cast<char>(((octet & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            throw "caractère hors ISO-8859-1";
        }
    }
    return texte;
}

// The conversion itself, checked where it is compiled: one byte for each
// character of ISO-8859-1, the terminator after.
static_assert(latin1("é").octets[0] == '\xE9' && latin1("é").octets[1] == '\0');
static_assert(latin1("aÿ«").octets[1] == '\xFF' && latin1("aÿ«").octets[2] == '\xAB' &&
              latin1("aÿ«").octets[3] == '\0');
