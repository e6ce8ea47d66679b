#include "recevoir_interchanges/index_acceptes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "lecture_interchange/empreinte.hpp"

#include "commun/messages_communs.hpp"
#include "recevoir_interchanges/messages.hpp"

namespace {

constexpr char NOM_EN_CONSTRUCTION[] = "journal.index.nouveau";
constexpr char MAGIE[8] = {'E', 'D', 'I', 'I', 'D', 'X', '0', '2'};
constexpr off_t DEBUT_DES_CASES = 64;
// A slot: the key hashed (32 bytes), then where it was first accepted: the
// journal's inode and the record's offset (8 bytes each, this machine's
// order), and the claim identifier (up to 32 bytes, zeros after).
constexpr std::size_t TAILLE_IDENTIFIANT = 32;
constexpr std::size_t TAILLE_CASE = TAILLE_EMPREINTE + 8 + 8 + TAILLE_IDENTIFIANT;
// Slots read at once while probing.
constexpr std::size_t CASES_PAR_LECTURE = 16;

bool lire_a(int fd, void* destination, std::size_t taille, off_t position)
{
    auto* octets = static_cast<unsigned char*>(destination);
    while (taille > 0) {
        const ssize_t lus = ::pread(fd, octets, taille, position);
        if (lus < 0 && errno == EINTR) continue;
        if (lus <= 0) return false;
        octets += lus;
        taille -= static_cast<std::size_t>(lus);
        position += lus;
    }
    return true;
}

bool ecrire_a(int fd, const void* source, std::size_t taille, off_t position)
{
    const auto* octets = static_cast<const unsigned char*>(source);
    while (taille > 0) {
        const ssize_t ecrits = ::pwrite(fd, octets, taille, position);
        if (ecrits < 0 && errno == EINTR) continue;
        if (ecrits <= 0) return false;
        octets += ecrits;
        taille -= static_cast<std::size_t>(ecrits);
        position += ecrits;
    }
    return true;
}

off_t position_case(std::uint64_t indice)
{
    return DEBUT_DES_CASES + static_cast<off_t>(indice * TAILLE_CASE);
}

bool case_libre(const unsigned char* octets)
{
    return std::all_of(octets, octets + TAILLE_EMPREINTE, [](unsigned char o) { return o == 0; });
}

// Linear probing in the table of capacite slots of fd, from the key's
// slot: where the key is (trouvee, its slot copied into contenu when
// given), or the first free slot.
std::optional<std::uint64_t> sonder(int fd, std::uint64_t capacite, const unsigned char* cle, bool& trouvee,
                                    unsigned char* contenu = nullptr)
{
    std::uint64_t depart = 0;
    std::memcpy(&depart, cle, sizeof depart);
    depart &= capacite - 1;
    unsigned char cases[CASES_PAR_LECTURE * TAILLE_CASE];
    for (std::uint64_t vues = 0; vues < capacite;) {
        const std::uint64_t indice = (depart + vues) & (capacite - 1);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>({CASES_PAR_LECTURE, capacite - indice, capacite - vues}));
        if (!lire_a(fd, cases, n * TAILLE_CASE, position_case(indice))) return std::nullopt;
        for (std::size_t k = 0; k < n; ++k) {
            const unsigned char* const octets = cases + k * TAILLE_CASE;
            if (std::memcmp(octets, cle, TAILLE_EMPREINTE) == 0) {
                trouvee = true;
                if (contenu != nullptr) std::memcpy(contenu, octets, TAILLE_CASE);
                return indice + k;
            }
            if (case_libre(octets)) {
                trouvee = false;
                return indice + k;
            }
        }
        vues += n;
    }
    // Full: only when a crash lost the count of slots in use.
    trouvee = false;
    return capacite;
}

} // namespace

std::optional<IndexDesAcceptes::Case> IndexDesAcceptes::case_de(const std::string& cle)
{
    // Hashed again, so that the slots are spread evenly whatever the key's
    // form; a hash of all zeros, which marks a free slot, cannot be found.
    // A digest that fails gives nothing: its zeros would match a free slot
    // and call any file a duplicate.
    return empreinte_sha256(cle);
}

Echec IndexDesAcceptes::non_ecrit() const
{
    return echec_fichier(MSG_INDEX_ECRITURE_DEBUT, chemin_, MSG_FIN_LIGNE);
}

Resultat<> IndexDesAcceptes::ouvrir(int depot, std::string chemin, const struct stat& journal)
{
    depot_ = depot;
    chemin_ = std::move(chemin);
    fichier_ = Descripteur(::openat(depot, IndexDesAcceptes::NOM, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!fichier_.valide()) return non_ecrit();
    struct stat etat {};
    if (::fstat(fichier_.get(), &etat) != 0) return non_ecrit();
    const bool lisible = lire_a(fichier_.get(), &entete_, sizeof entete_, 0);
    const std::uint64_t capacite = entete_.capacite;
    const bool intact = lisible && std::memcmp(entete_.magie, MAGIE, sizeof MAGIE) == 0 && capacite >= 2 &&
                        (capacite & (capacite - 1)) == 0 && capacite <= (std::uint64_t{1} << 40) &&
                        etat.st_size == position_case(capacite);
    if (!intact) {
        if (!vider(journal)) return non_ecrit();
        return {};
    }
    const bool meme_journal = entete_.peripherique == static_cast<std::uint64_t>(journal.st_dev) &&
                              entete_.inode == static_cast<std::uint64_t>(journal.st_ino) &&
                              entete_.couvert <= static_cast<std::uint64_t>(journal.st_size);
    if (meme_journal) return {};
    return changer_de_journal(journal);
}

Resultat<> IndexDesAcceptes::changer_de_journal(const struct stat& journal)
{
    // The keys stay: they are the memory of what the journals before this
    // one accepted. Only where to catch up from changes.
    entete_.peripherique = static_cast<std::uint64_t>(journal.st_dev);
    entete_.inode = static_cast<std::uint64_t>(journal.st_ino);
    entete_.couvert = 0;
    if (!ecrire_entete() || ::fdatasync(fichier_.get()) != 0) return non_ecrit();
    return {};
}

bool IndexDesAcceptes::vider(const struct stat& journal)
{
    entete_ = {};
    std::memcpy(entete_.magie, MAGIE, sizeof MAGIE);
    entete_.peripherique = static_cast<std::uint64_t>(journal.st_dev);
    entete_.inode = static_cast<std::uint64_t>(journal.st_ino);
    entete_.capacite = CAPACITE_INITIALE;
    return ::ftruncate(fichier_.get(), 0) == 0 && ::ftruncate(fichier_.get(), position_case(CAPACITE_INITIALE)) == 0 &&
           ecrire_entete();
}

bool IndexDesAcceptes::ecrire_entete()
{
    return ecrire_a(fichier_.get(), &entete_, sizeof entete_, 0);
}

Resultat<bool> IndexDesAcceptes::contient(const std::string& cle) const
{
    const auto octets = case_de(cle);
    if (!octets) return echec_openssl(MSG_MAJ_EMPREINTE);
    bool trouvee = false;
    if (!sonder(fichier_.get(), entete_.capacite, octets->data(), trouvee))
        return echec_fichier(MSG_INDEX_LECTURE_DEBUT, chemin_, MSG_FIN_LIGNE);
    return trouvee;
}

std::optional<OrigineDUneCle> IndexDesAcceptes::origine(const std::string& cle) const
{
    const auto octets = case_de(cle);
    bool trouvee = false;
    unsigned char contenu[TAILLE_CASE];
    if (!octets || !sonder(fichier_.get(), entete_.capacite, octets->data(), trouvee, contenu) || !trouvee)
        return std::nullopt;
    OrigineDUneCle origine;
    std::memcpy(&origine.inode, contenu + TAILLE_EMPREINTE, 8);
    std::memcpy(&origine.position, contenu + TAILLE_EMPREINTE + 8, 8);
    const auto* identifiant = reinterpret_cast<const char*>(contenu + TAILLE_EMPREINTE + 16);
    origine.identifiant.assign(identifiant, ::strnlen(identifiant, TAILLE_IDENTIFIANT));
    return origine;
}

Resultat<> IndexDesAcceptes::inserer(const std::string& cle, const OrigineDUneCle& origine)
{
    if ((entete_.nombre + 1) * 2 > entete_.capacite && !agrandir()) return non_ecrit();
    const auto octets = case_de(cle);
    if (!octets) return echec_openssl(MSG_MAJ_EMPREINTE);
    bool trouvee = false;
    auto indice = sonder(fichier_.get(), entete_.capacite, octets->data(), trouvee);
    if (indice && *indice == entete_.capacite) {
        if (!agrandir()) return non_ecrit();
        indice = sonder(fichier_.get(), entete_.capacite, octets->data(), trouvee);
    }
    if (!indice) return non_ecrit();
    if (trouvee) return {};
    unsigned char contenu[TAILLE_CASE] = {};
    std::memcpy(contenu, octets->data(), TAILLE_EMPREINTE);
    std::memcpy(contenu + TAILLE_EMPREINTE, &origine.inode, 8);
    std::memcpy(contenu + TAILLE_EMPREINTE + 8, &origine.position, 8);
    std::memcpy(contenu + TAILLE_EMPREINTE + 16, origine.identifiant.data(),
                std::min(origine.identifiant.size(), TAILLE_IDENTIFIANT));
    if (!ecrire_a(fichier_.get(), contenu, TAILLE_CASE, position_case(*indice))) return non_ecrit();
    // The count is only a load measure: written at once, unsynced. Should a
    // crash lose it, the table found full grows, and counts its slots anew.
    ++entete_.nombre;
    if (!ecrire_entete()) return non_ecrit();
    return {};
}

bool IndexDesAcceptes::agrandir()
{
    Entete nouvel = entete_;
    nouvel.capacite = entete_.capacite * 2;
    nouvel.nombre = 0;
    Descripteur nouveau(
        ::openat(depot_, NOM_EN_CONSTRUCTION, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!nouveau.valide() || ::ftruncate(nouveau.get(), position_case(nouvel.capacite)) != 0) return false;
    unsigned char cases[1024 * TAILLE_CASE];
    for (std::uint64_t indice = 0; indice < entete_.capacite;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(1024, entete_.capacite - indice));
        if (!lire_a(fichier_.get(), cases, n * TAILLE_CASE, position_case(indice))) return false;
        for (std::size_t k = 0; k < n; ++k) {
            const unsigned char* const octets = cases + k * TAILLE_CASE;
            if (case_libre(octets)) continue;
            bool trouvee = false;
            const auto place = sonder(nouveau.get(), nouvel.capacite, octets, trouvee);
            if (!place || *place == nouvel.capacite) return false;
            if (trouvee) continue;
            if (!ecrire_a(nouveau.get(), octets, TAILLE_CASE, position_case(*place))) return false;
            ++nouvel.nombre;
        }
        indice += n;
    }
    // Whole and synced before it takes the index's name: a crash leaves
    // either index, each valid for what it covers.
    if (!ecrire_a(nouveau.get(), &nouvel, sizeof nouvel, 0) || ::fsync(nouveau.get()) != 0 ||
        ::renameat(depot_, NOM_EN_CONSTRUCTION, depot_, IndexDesAcceptes::NOM) != 0)
        return false;
    fichier_ = std::move(nouveau);
    entete_ = nouvel;
    return true;
}

Resultat<> IndexDesAcceptes::consolider(std::uint64_t couvert)
{
    if (::fdatasync(fichier_.get()) != 0) return non_ecrit();
    entete_.couvert = couvert;
    if (!ecrire_entete() || ::fdatasync(fichier_.get()) != 0) return non_ecrit();
    return {};
}
