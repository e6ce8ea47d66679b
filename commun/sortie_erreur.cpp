#include "commun/sortie_erreur.hpp"

#include "commun/fichier.hpp"
#include "commun/latin1.hpp"

#include <cstring>
#include <unistd.h>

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

// Gathers, for its lifetime, every message written to the messages'
// stream, so that a line made of several writes goes out in one.
class MessagesRecueillis {
public:
    MessagesRecueillis() : flux_(::open_memstream(&tampon_, &taille_)) { recueil = flux_; }
    ~MessagesRecueillis()
    {
        recueil = nullptr;
        if (flux_ != nullptr) std::fclose(flux_);
        std::free(tampon_);
    }
    MessagesRecueillis(const MessagesRecueillis&) = delete;
    MessagesRecueillis& operator=(const MessagesRecueillis&) = delete;
    // What was written so far.
    std::string texte()
    {
        if (flux_ == nullptr || std::fflush(flux_) != 0) return {};
        return {tampon_, taille_};
    }

private:
    char* tampon_ = nullptr;
    std::size_t taille_ = 0;
    std::FILE* flux_ = nullptr;
};

} // namespace

std::FILE* flux_des_messages()
{
    return recueil != nullptr ? recueil : stderr;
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
    // Written once, in UTF-8, made ISO-8859-1 at compile time, as every
    // message is.
    static constexpr auto ENOENT_ = latin1("fichier ou répertoire absent");
    static constexpr auto EACCES_ = latin1("permission refusée");
    static constexpr auto EPERM_ = latin1("opération non permise");
    static constexpr auto EISDIR_ = latin1("c'est un répertoire");
    static constexpr auto ENOTDIR_ = latin1("un élément du chemin n'est pas un répertoire");
    static constexpr auto ENOSPC_ = latin1("plus de place sur le périphérique");
    static constexpr auto EDQUOT_ = latin1("quota de disque dépassé");
    static constexpr auto EROFS_ = latin1("système de fichiers en lecture seule");
    static constexpr auto EEXIST_ = latin1("le nom est déjà pris");
    static constexpr auto ELOOP_ = latin1("lien symbolique refusé ou trop de liens");
    static constexpr auto EIO_ = latin1("erreur d'entrée-sortie");
    static constexpr auto EXDEV_ = latin1("pas sur le même système de fichiers");
    static constexpr auto ENXIO_ = latin1("périphérique ou adresse absents");
    static constexpr auto ETIMEDOUT_ = latin1("délai dépassé");
    static_assert(EACCES_.octets[16] == '\xE9' && EROFS_.octets[4] == '\xE8' && EXDEV_.octets[12] == '\xEA');
    switch (erreur) {
    case ENOENT:
        return ENOENT_;
    case EACCES:
        return EACCES_;
    case EPERM:
        return EPERM_;
    case EISDIR:
        return EISDIR_;
    case ENOTDIR:
        return ENOTDIR_;
    case ENOSPC:
        return ENOSPC_;
    case EDQUOT:
        return EDQUOT_;
    case EROFS:
        return EROFS_;
    case EEXIST:
        return EEXIST_;
    case ELOOP:
        return ELOOP_;
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case EIO:
        return EIO_;
    case ENAMETOOLONG:
        return "nom trop long";
    case EFBIG:
        return "fichier trop grand";
    case EXDEV:
        return EXDEV_;
    case ENXIO:
        return ENXIO_;
    case EBADF:
        return "descripteur de fichier non ouvert";
    case ETIMEDOUT:
        return ETIMEDOUT_;
    default:
        return nullptr;
    }
}

} // namespace

std::string ligne_de_cause(int erreur)
{
    // A refusal of the program's own (a FIFO as output) has no system cause.
    if (erreur == 0) return {};
    std::string ligne = "Cause : ";
    const char* const texte = cause_en_francais(erreur);
    ligne += texte != nullptr ? texte : std::strerror(erreur);
    const char* const nom = ::strerrorname_np(erreur);
    ligne += " (";
    ligne += nom != nullptr ? nom : std::to_string(erreur);
    ligne += ")\n";
    return ligne;
}

void ecrire_cause(int erreur)
{
    if (erreur != 0) ecrire_message(ligne_de_cause(erreur).c_str());
}

void ecrire_message(const char* texte_latin1)
{
    ecrire_texte(flux_des_messages(), texte_latin1);
}

void ecrire_texte_echappe(std::string_view texte)
{
    ecrire_texte_echappe(flux_des_messages(), texte);
}

std::string texte_echappe(std::string_view texte)
{
    std::string echappe;
    echappe.reserve(texte.size());
    for (const char c : texte) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet < 0x20 || octet == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", octet);
            echappe += code;
        } else {
            echappe += c;
        }
    }
    return echappe;
}

void ecrire_texte_echappe(std::FILE* flux, std::string_view texte)
{
    const std::string echappe = texte_echappe(texte);
    std::fwrite(echappe.data(), 1, echappe.size(), flux);
}

std::string dire_d_un_seul_appel(const std::function<void()>& ecrire)
{
    std::string texte;
    {
        MessagesRecueillis recueil;
        ecrire();
        texte = recueil.texte();
    }
    ecrire_tout(STDERR_FILENO, texte.data(), texte.size());
    return texte;
}

void ecrire_message_fichier(const char* prefixe, const char* chemin, const char* suffixe)
{
    ecrire_message(prefixe);
    ecrire_texte_echappe(chemin);
    ecrire_message(suffixe);
}
