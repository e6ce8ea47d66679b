#include "signature/phrase_secrete.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <openssl/crypto.h>
#include <string>
#include <unistd.h>

#include "commun/fichier.hpp"
#include "signature/messages_signature.hpp"

namespace {

// A pass phrase typed here by mistake must not land in a log: only the
// form, up to its first ':', is shown, and nothing when there is none.
Echec source_inconnue(std::string_view source)
{
    const std::size_t deux_points = source.find(':');
    if (deux_points == std::string_view::npos) return Echec(MSG_PHRASE_SOURCE_INCONNUE);
    return Echec(MSG_PHRASE_FORME_INCONNUE_DEBUT, source.substr(0, deux_points + 1), MSG_PHRASE_FORME_INCONNUE_FIN);
}

// The descriptor fd:N names; nothing when N is no number of one.
std::optional<int> descripteur_de(std::string_view source)
{
    int fd = -1;
    const auto chiffres = source.substr(3);
    const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), fd);
    if (erreur != std::errc() || fin != chiffres.data() + chiffres.size() || fd < 0) return std::nullopt;
    return fd;
}

// How long a source may take to give its whole line: a pass phrase that
// never comes, or stops half way (a writer that holds its pipe open
// without ending the line), must not hold a signer for ever.
constexpr std::chrono::seconds ATTENTE_SOURCE(5);
using Horloge = std::chrono::steady_clock;

// Until there is something to read on fd (a byte, its end, or its fault),
// but not past the deadline: false, with errno (ETIMEDOUT when the
// deadline came first).
bool attendre_de_quoi_lire(int fd, Horloge::time_point echeance)
{
    for (;;) {
        const auto reste = std::chrono::ceil<std::chrono::milliseconds>(echeance - Horloge::now());
        pollfd attente{fd, POLLIN, 0};
        const int pret = ::poll(&attente, 1, static_cast<int>(std::max<long long>(reste.count(), 0)));
        if (pret > 0) return true;
        if (pret == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

} // namespace

bool source_mal_formee(std::string_view source)
{
    return source.starts_with("fd:") && !descripteur_de(source);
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
// end, byte by byte so that nothing after the line is taken from a
// descriptor that is not ours; each byte waited for until the deadline. A
// pass phrase longer than the buffer is refused rather than cut.
bool PhraseSecrete::lire_ligne(int fd, Horloge::time_point echeance)
{
    taille_ = 0;
    char octet = 0;
    for (;;) {
        if (!attendre_de_quoi_lire(fd, echeance)) return false;
        const ssize_t lu = ::lire(fd, &octet, 1);
        if (lu < 0 && errno == EAGAIN) continue; // taken by another reader meanwhile
        if (lu < 0) return false;
        if (lu == 0 || octet == '\n') break;
        if (taille_ == texte_.size()) {
            errno = 0;
            return false;
        }
        texte_[taille_++] = octet;
    }
    if (taille_ > 0 && texte_[taille_ - 1] == '\r') --taille_;
    return true;
}

Resultat<> PhraseSecrete::lire_texte(std::string_view texte)
{
    if (texte.size() > texte_.size()) return Echec(MSG_PHRASE_TROP_LONGUE);
    taille_ = texte.copy(texte_.data(), texte.size());
    return {};
}

Resultat<> PhraseSecrete::lire(std::string_view source)
{
    const std::string texte_source(source);
    bool lue = false;
    int cause = 0; // errno, when the system says why the source cannot be read
    const auto echeance = Horloge::now() + ATTENTE_SOURCE;
    if (source.starts_with("pass:")) return Echec(MSG_PHRASE_EN_CLAIR);
    if (source.starts_with("file:")) {
        // A named pipe is opened without waiting for a writer: the wait is
        // the reading's, and has its deadline.
        const Descripteur fichier(::open(texte_source.c_str() + 5, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        lue = fichier.valide() && lire_ligne(fichier.get(), echeance);
        if (!lue) cause = errno;
    } else if (source.starts_with("fd:")) {
        const auto fd = descripteur_de(source);
        // A terminal would show the pass phrase as it is typed; the
        // library's own prompt, without --phrase-secrete, reads it unseen.
        if (fd && ::isatty(*fd) == 1) return Echec(MSG_PHRASE_TERMINAL_DEBUT, texte_source, MSG_PHRASE_TERMINAL_FIN);
        lue = fd && lire_ligne(*fd, echeance);
        if (!lue && fd) cause = errno;
    } else if (source.starts_with("env:")) {
        const char* valeur = std::getenv(texte_source.c_str() + 4);
        // Said as such: no system call failed, so no cause would tell.
        if (valeur == nullptr) return Echec(MSG_PHRASE_ILLISIBLE_DEBUT, texte_source, MSG_PHRASE_VARIABLE_ABSENTE);
        const std::string_view phrase = valeur;
        lue = phrase.size() <= texte_.size();
        if (lue) {
            taille_ = phrase.copy(texte_.data(), phrase.size());
        }
    } else {
        return source_inconnue(source);
    }
    if (lue) return {};
    if (cause == ETIMEDOUT) return Echec(MSG_PHRASE_ILLISIBLE_DEBUT, texte_source, MSG_PHRASE_DELAI);
    return std::move(Echec(MSG_PHRASE_ILLISIBLE_DEBUT, texte_source, MSG_FIN_LIGNE).cause(cause));
}
