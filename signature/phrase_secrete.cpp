#include "phrase_secrete.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <string>
#include <unistd.h>

#include "fichier.hpp"
#include "messages_signature.hpp"
#include "sortie_erreur.hpp"

namespace {

// Takes n arguments after the program's name out of argc and argv.
void retirer(int& argc, char**& argv, int n)
{
    argv[n] = argv[0];
    argv += n;
    argc -= n;
}

} // namespace

const char* prendre_option_phrase_secrete(int& argc, char**& argv)
{
    if (argc < 2) return nullptr;
    const std::string_view option = argv[1];
    const char* source = nullptr;
    if (option == OPTION_PHRASE_SECRETE) {
        source = argc > 2 ? argv[2] : "";
        retirer(argc, argv, argc > 2 ? 2 : 1);
    } else if (option.starts_with(std::string(OPTION_PHRASE_SECRETE) + "=")) {
        source = argv[1] + OPTION_PHRASE_SECRETE.size() + 1;
        retirer(argc, argv, 1);
    } else {
        return nullptr;
    }
    if (argc > 1 && std::string_view(argv[1]) == "--") retirer(argc, argv, 1);
    return source;
}

PhraseSecrete::~PhraseSecrete()
{
    effacer();
}

void PhraseSecrete::effacer()
{
    OPENSSL_cleanse(texte_.data(), texte_.size());
    taille_ = 0;
}

// Up to the first line feed (a carriage return before it dropped), or the
// end; a pass phrase longer than the buffer is refused rather than cut.
bool PhraseSecrete::lire_ligne(int fd)
{
    taille_ = 0;
    char octet = 0;
    for (;;) {
        const ssize_t lu = ::lire(fd, &octet, 1);
        if (lu < 0) return false;
        if (lu == 0 || octet == '\n') break;
        if (taille_ == texte_.size()) return false;
        texte_[taille_++] = octet;
    }
    if (taille_ > 0 && texte_[taille_ - 1] == '\r') --taille_;
    return true;
}

bool PhraseSecrete::lire(std::string_view source)
{
    const std::string texte_source(source);
    bool lue = false;
    if (source.starts_with("pass:")) {
        ecrire_message(MSG_PHRASE_EN_CLAIR);
        return false;
    }
    if (source.starts_with("file:")) {
        const Descripteur fichier(::open(texte_source.c_str() + 5, O_RDONLY | O_CLOEXEC));
        lue = fichier.valide() && lire_ligne(fichier.get());
    } else if (source.starts_with("fd:")) {
        int fd = -1;
        const auto chiffres = source.substr(3);
        const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), fd);
        lue = erreur == std::errc() && fin == chiffres.data() + chiffres.size() && fd >= 0 && lire_ligne(fd);
    } else if (source.starts_with("env:")) {
        const char* valeur = std::getenv(texte_source.c_str() + 4);
        const std::string_view phrase = valeur == nullptr ? std::string_view() : valeur;
        lue = valeur != nullptr && phrase.size() <= texte_.size();
        if (lue) {
            taille_ = phrase.copy(texte_.data(), phrase.size());
        }
    } else {
        ecrire_message_fichier(MSG_PHRASE_SOURCE_INCONNUE_DEBUT, texte_source.c_str(), MSG_PHRASE_SOURCE_INCONNUE_FIN);
        return false;
    }
    if (!lue) ecrire_message_fichier(MSG_PHRASE_ILLISIBLE_DEBUT, texte_source.c_str(), MSG_FIN_LIGNE);
    return lue;
}
