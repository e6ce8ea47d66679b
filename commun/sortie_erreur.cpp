#include "sortie_erreur.hpp"

#include <cstring>

#include <cerrno>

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

std::string texte_utf8_des_messages(std::string_view utf8)
{
    if (messages_en_utf8) return std::string(utf8);
    std::string texte;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto octet = static_cast<unsigned char>(utf8[i]);
        const auto suivant = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if ((octet == 0xC2 || octet == 0xC3) && (suivant & 0xC0) == 0x80) {
            texte += static_cast<char>(((octet & 0x03) << 6) | (suivant & 0x3F));
            ++i;
        } else {
            texte += static_cast<char>(octet);
        }
    }
    return texte;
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

namespace {

// The causes met in practice, in the messages' language; any other is
// given as the C library says it.
const char* cause_en_francais(int erreur)
{
    switch (erreur) {
    case ENOENT:
        return "fichier ou r\xE9"
               "pertoire absent";
    case EACCES:
        return "permission refus\xE9"
               "e";
    case EPERM:
        return "op\xE9"
               "ration non permise";
    case EISDIR:
        return "c'est un r\xE9"
               "pertoire";
    case ENOTDIR:
        return "un \xE9"
               "l\xE9"
               "ment du chemin n'est pas un r\xE9"
               "pertoire";
    case ENOSPC:
        return "plus de place sur le p\xE9"
               "riph\xE9"
               "rique";
    case EDQUOT:
        return "quota de disque d\xE9"
               "pass\xE9";
    case EROFS:
        return "syst\xE8"
               "me de fichiers en lecture seule";
    case EEXIST:
        return "le nom est d\xE9"
               "j\xE0"
               " pris";
    case ELOOP:
        return "lien symbolique refus\xE9"
               " ou trop de liens";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case EIO:
        return "erreur d'entr\xE9"
               "e-sortie";
    case ENAMETOOLONG:
        return "nom trop long";
    case EFBIG:
        return "fichier trop grand";
    case EXDEV:
        return "pas sur le m\xEA"
               "me syst\xE8"
               "me de fichiers";
    case ENXIO:
        return "p\xE9"
               "riph\xE9"
               "rique ou adresse absents";
    default:
        return nullptr;
    }
}

} // namespace

void ecrire_cause(int erreur)
{
    // A refusal of the program's own (a FIFO as output) has no system cause.
    if (erreur == 0) return;
    ecrire_message("Cause : ");
    const char* const texte = cause_en_francais(erreur);
    if (texte != nullptr) {
        ecrire_message(texte);
    } else {
        std::fputs(std::strerror(erreur), flux_des_messages());
    }
    const char* const nom = ::strerrorname_np(erreur);
    std::fprintf(flux_des_messages(), " (%s)\n", nom != nullptr ? nom : std::to_string(erreur).c_str());
}

void ecrire_message(const char* texte_latin1)
{
    ecrire_texte(flux_des_messages(), texte_latin1);
}
