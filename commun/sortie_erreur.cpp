#include "sortie_erreur.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace {

bool messages_en_utf8 = false;

} // namespace

void adopter_codage_des_messages()
{
    if (std::setlocale(LC_CTYPE, "") == nullptr) return;
    messages_en_utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    // Nothing else in the programs depends on the locale.
    std::setlocale(LC_CTYPE, "C");
}

void ecrire_message(const char* texte_latin1)
{
    if (!messages_en_utf8) {
        std::fputs(texte_latin1, stderr);
        return;
    }
    // ISO-8859-1 is the first 256 code points: two bytes above 0x7F.
    for (const char* c = texte_latin1; *c != '\0'; ++c) {
        const auto octet = static_cast<unsigned char>(*c);
        if (octet < 0x80) {
            std::putc(octet, stderr);
        } else {
            std::putc(0xC0 | (octet >> 6), stderr);
            std::putc(0x80 | (octet & 0x3F), stderr);
        }
    }
}
