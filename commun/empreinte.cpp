/*
 * Computes the SHA-256 digest of a file of any size by passing it piece by piece through one heap
 * buffer into an OpenSSL context. The context is initialised before the file is opened, fed once
 * per non-empty read, and finalised at end of file. A step that fails returns at once with its own
 * message.
 */
#include "empreinte.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>

#include "fichier.hpp"
#include "messages_communs.hpp"
#include "openssl.hpp"

namespace {

// Large enough that the digest, not the system calls, sets the pace.
constexpr std::size_t TAILLE_MORCEAU = 128 * 1024;

} // namespace

Resultat<Empreinte> calculer_empreinte_fichier(const char* chemin, const MessagesEmpreinte& messages)
{
    PtrContexteEmpreinte contexte(EVP_MD_CTX_new());
    if (!contexte || EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);

    Descripteur fichier(::open(chemin, O_RDONLY | O_CLOEXEC));
    if (!fichier.valide()) return echec_fichier(messages.ouverture.prefixe, chemin, messages.ouverture.suffixe);

    // Left uninitialised, since only the lus bytes just read are hashed.
    const auto morceau = std::make_unique_for_overwrite<unsigned char[]>(TAILLE_MORCEAU);
    for (;;) {
        const ssize_t lus = lire(fichier.get(), morceau.get(), TAILLE_MORCEAU);
        if (lus == 0) break;
        if (lus < 0) return echec_fichier(messages.lecture.prefixe, chemin, messages.lecture.suffixe);
        if (EVP_DigestUpdate(contexte.get(), morceau.get(), static_cast<std::size_t>(lus)) != 1)
            return echec_openssl(MSG_MAJ_EMPREINTE);
    }
    fichier.fermer();

    // SHA-256 writes 32 bytes, so the length pointer can be null.
    Empreinte empreinte{};
    if (EVP_DigestFinal_ex(contexte.get(), empreinte.data(), nullptr) != 1) return echec_openssl(MSG_FIN_EMPREINTE);
    return empreinte;
}
