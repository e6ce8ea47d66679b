#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commun/hexa.hpp"

namespace {

// Decodes n bytes from text held, as the callers hold it, in a zero-filled
// buffer one byte longer than 2n.
bool decoder(const std::string& texte, std::size_t n, std::vector<unsigned char>& octets)
{
    std::vector<char> tampon(2 * n + 1, '\0');
    std::memcpy(tampon.data(), texte.data(), std::min(texte.size(), 2 * n));
    octets.assign(n, 0);
    return hexa_vers_binaire(tampon, n, octets.data());
}

TEST(HexaVersBinaire, ReglesDeLecture)
{
    const struct {
        std::string texte;
        std::vector<unsigned char> attendu;
    } cas[] = {
        {"00FF7a", {0x00, 0xFF, 0x7A}},
        {"abcdef", {0xAB, 0xCD, 0xEF}},
        {"-1", {0xFF}}, // a sign takes one of the two places
        {"-F", {0xF1}},
        {"+F", {0x0F}},
        {"AZ", {0x0A}},         // a number stops at the first non-digit
        {" 1F0", {0x1F, 0xF0}}, // leading white space is skipped, not counted
        {"0x", {0x00}},
        {"\n\t 7", {0x07, 0x07}},
        {" 1", {0x01}}, // the text ends at 2n characters
    };
    for (const auto& c : cas) {
        std::vector<unsigned char> octets;
        ASSERT_TRUE(decoder(c.texte, c.attendu.size(), octets)) << c.texte;
        EXPECT_EQ(octets, c.attendu) << c.texte;
    }
}

TEST(HexaVersBinaire, EchecsDeLecture)
{
    for (const std::string texte : {"G0", "0AG0", "+G", "--", "0A", "0A   ", "0A\n"}) {
        std::vector<unsigned char> octets;
        EXPECT_FALSE(decoder(texte, 2, octets)) << '"' << texte << '"';
    }
}

TEST(HexaVersBinaire, MinusculesEtMajusculesDonnentLesMemesOctets)
{
    std::string majuscules;
    for (int i = 0; i < 256; ++i) majuscules += "0123456789ABCDEF"[i / 16], majuscules += "0123456789ABCDEF"[i % 16];
    std::string minuscules = majuscules;
    for (char& c : minuscules) c = static_cast<char>(std::tolower(c));
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(decoder(majuscules, 256, a));
    ASSERT_TRUE(decoder(minuscules, 256, b));
    EXPECT_EQ(a, b);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
}

TEST(HexaVersBinaire, NeLitJamaisAuDelaDuTexte)
{
    // Blanks up to the very end: the reader must stop at the span's end,
    // even without a terminating zero.
    const std::vector<char> blancs(5, ' ');
    unsigned char octets[2] = {};
    EXPECT_FALSE(hexa_vers_binaire(blancs, 2, octets));
    const std::vector<char> sans_zero = {'1', '2', ' '};
    EXPECT_FALSE(hexa_vers_binaire(sans_zero, 2, octets));
    const std::vector<char> exact = {'1', '2', 'a'};
    EXPECT_TRUE(hexa_vers_binaire(exact, 2, octets));
    EXPECT_EQ(octets[1], 0x0A);
}

TEST(EcrireHexa, MajusculesSansSeparateur)
{
    char tampon[16] = {};
    std::FILE* flux = fmemopen(tampon, sizeof tampon, "w");
    ASSERT_NE(flux, nullptr);
    const unsigned char octets[] = {0x00, 0x0A, 0xFF, 0x7E};
    ecrire_hexa(flux, octets);
    std::fclose(flux);
    EXPECT_STREQ(tampon, "000AFF7E");
}

} // namespace
