#include "sortie_erreur.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool messages_en_utf8 = false;
std::FILE* recueil = nullptr;

// The locale that LC_CTYPE takes from the environment: LC_ALL, else
// LC_CTYPE, else LANG, the first that is set and not empty.
const char* locale_des_caracteres()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* valeur = std::getenv(variable);
        if (valeur != nullptr && *valeur != '\0') return valeur;
    }
    return "";
}

// Whether a locale name (langue_PAYS.CODAGE@variante) names UTF-8, in any
// of the spellings glibc accepts: UTF-8, utf8, UTF8...
bool nomme_utf8(std::string_view locale)
{
    const std::size_t point = locale.find('.');
    if (point == std::string_view::npos) return false;
    std::string_view codage = locale.substr(point + 1);
    codage = codage.substr(0, codage.find('@'));
    std::string normalise;
    for (const char c : codage) {
        if (c != '-' && c != '_') normalise += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return normalise == "utf8";
}

} // namespace

std::FILE* flux_des_messages()
{
    return recueil != nullptr ? recueil : stderr;
}

MessagesRecueillis::MessagesRecueillis() : flux_(::open_memstream(&tampon_, &taille_))
{
    recueil = flux_;
}

MessagesRecueillis::~MessagesRecueillis()
{
    recueil = nullptr;
    if (flux_ != nullptr) std::fclose(flux_);
    std::free(tampon_);
}

std::string MessagesRecueillis::texte()
{
    if (flux_ == nullptr || std::fflush(flux_) != 0) return {};
    return {tampon_, taille_};
}

void adopter_codage_des_messages()
{
    // Read from the variables as setlocale() would, without loading the
    // locale's tables, which nothing else here needs: they cost a tenth of
    // the programs' memory and part of their start-up.
    messages_en_utf8 = nomme_utf8(locale_des_caracteres());
}

std::string latin1_vers_utf8(std::string_view latin1)
{
    // ISO-8859-1 is the first 256 code points: two bytes above 0x7F.
    std::string utf8;
    for (const char c : latin1) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (octet >> 6));
            utf8 += static_cast<char>(0x80 | (octet & 0x3F));
        }
    }
    return utf8;
}

void ecrire_texte(std::FILE* flux, const char* texte_latin1)
{
    std::fputs(messages_en_utf8 ? latin1_vers_utf8(texte_latin1).c_str() : texte_latin1, flux);
}

void ecrire_message(const char* texte_latin1)
{
    ecrire_texte(flux_des_messages(), texte_latin1);
}
