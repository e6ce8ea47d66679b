/*
 * Computes SHA-256 digests with OpenSSL: in one call for bytes in memory, or through a
 * LecteurFichier that feeds a context as it consumes a file. A failure gives an empty optional in
 * the first case, a Resultat carrying a message in the second.
 */
#include "lecture_interchange/empreinte.hpp"

#include <cerrno>
#include <fcntl.h>

#include "commun/fichier.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "commun/messages_communs.hpp"
#include "commun/openssl.hpp"

std::optional<Empreinte> empreinte_sha256(std::span<const unsigned char> octets)
{
    Empreinte empreinte{};
    if (EVP_Digest(octets.data(), octets.size(), empreinte.data(), nullptr, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    return empreinte;
}

std::optional<Empreinte> empreinte_sha256(std::string_view octets)
{
    return empreinte_sha256({reinterpret_cast<const unsigned char*>(octets.data()), octets.size()});
}

Resultat<Empreinte> calculer_empreinte_fichier(const char* chemin, const MessagesEmpreinte& messages)
{
    // Declared before the reader and its follow-up, so that on every return it is destroyed after
    // any worker that may still be feeding it.
    PtrContexteEmpreinte contexte(EVP_MD_CTX_new());
    if (!contexte || EVP_DigestInit_ex(contexte.get(), EVP_sha256(), nullptr) != 1)
        return echec_openssl(MSG_INIT_EMPREINTE);

    Descripteur fichier(::open(chemin, O_RDONLY | O_CLOEXEC));
    if (!fichier.valide()) return echec_fichier(messages.ouverture.prefixe, chemin, messages.ouverture.suffixe);
    {
        LecteurFichier lecteur(std::move(fichier));
        SuiviEmpreinte suivi = lecteur.suivre_empreinte(contexte.get());
        if (!lecteur.lire_jusqu_a_la_fin()) {
            errno = lecteur.cause_erreur_lecture();
            return echec_fichier(messages.lecture.prefixe, chemin, messages.lecture.suffixe);
        }
        // The bytes still pending are fed only here, so the digest must not be finished before
        // this succeeds.
        if (!suivi.terminer()) return echec_openssl(MSG_MAJ_EMPREINTE);
    }

    Empreinte empreinte{};
    if (EVP_DigestFinal_ex(contexte.get(), empreinte.data(), nullptr) != 1) return echec_openssl(MSG_FIN_EMPREINTE);
    return empreinte;
}
