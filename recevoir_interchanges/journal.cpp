#include "recevoir_interchanges/journal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "commun/sortie_erreur.hpp"
#include "recevoir_interchanges/messages.hpp"

bool destination_saine(std::string_view destination)
{
    const std::size_t barre = destination.rfind('/');
    if (barre == std::string_view::npos) return false;
    const std::string_view nom = destination.substr(barre + 1);
    return !nom.empty() && nom.size() <= 255 && nom.front() != '.' && nom.find('\0') == std::string_view::npos;
}

bool est_utf8(std::string_view texte)
{
    std::size_t i = 0;
    while (i < texte.size()) {
        const auto octet = static_cast<unsigned char>(texte[i]);
        std::size_t suite = 0;
        unsigned long point = 0;
        if (octet < 0x80) {
            ++i;
            continue;
        }
        if (octet >= 0xC2 && octet <= 0xDF) {
            suite = 1;
            point = octet & 0x1F;
        } else if (octet >= 0xE0 && octet <= 0xEF) {
            suite = 2;
            point = octet & 0x0F;
        } else if (octet >= 0xF0 && octet <= 0xF4) {
            suite = 3;
            point = octet & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= suite; ++k) {
            if (i + k >= texte.size()) return false;
            const auto c = static_cast<unsigned char>(texte[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            point = (point << 6) | (c & 0x3F);
        }
        if ((suite == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (suite == 3 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        i += suite + 1;
    }
    return true;
}

namespace {

using Json = nlohmann::ordered_json;

constexpr char NOM_DU_JOURNAL[] = "journal.jsonl";
// What logrotate leaves beside it (create, compress, delaycompress):
// journal.jsonl.1 as it was, then journal.jsonl.2.gz and on; each number
// is read in either form, from the newest on, until one is missing.
constexpr char NOM_DU_JOURNAL_TOURNE[] = "journal.jsonl.1";

// How the journal's bytes are read: the file itself, or a rotated one
// through zlib (which reads a plain file as it is).
class SourceDeLignes {
public:
    virtual ~SourceDeLignes() = default;
    // The bytes read, 0 at the end, -1 on a failure (errno set).
    virtual ssize_t lire(char* tampon, std::size_t taille) = 0;
};

class SourceDescripteur final : public SourceDeLignes {
public:
    explicit SourceDescripteur(int fd) : fd_(fd) {}
    ssize_t lire(char* tampon, std::size_t taille) override
    {
        ssize_t lus = 0;
        do {
            lus = ::read(fd_, tampon, taille);
        } while (lus < 0 && errno == EINTR);
        return lus;
    }

private:
    int fd_;
};

class SourceGzip final : public SourceDeLignes {
public:
    // Takes the descriptor; closed with the source.
    explicit SourceGzip(int fd) : flux_(fd >= 0 ? ::gzdopen(fd, "rb") : nullptr)
    {
        if (flux_ == nullptr && fd >= 0) ::close(fd);
    }
    ~SourceGzip() override
    {
        if (flux_ != nullptr) ::gzclose(flux_);
    }
    SourceGzip(const SourceGzip&) = delete;
    SourceGzip& operator=(const SourceGzip&) = delete;
    bool valide() const { return flux_ != nullptr; }
    ssize_t lire(char* tampon, std::size_t taille) override
    {
        const int lus = ::gzread(flux_, tampon, static_cast<unsigned>(taille));
        if (lus < 0) {
            int erreur = 0;
            ::gzerror(flux_, &erreur);
            if (erreur != Z_ERRNO) errno = EIO;
        }
        return lus;
    }

private:
    gzFile flux_;
};

// The journal's lines, one at a time, with at most
// LONGUEUR_MAXIMALE_DE_LIGNE bytes of one held: a longer line is passed
// over to its line feed and said too long. The text given is followed in
// memory by the padding the JSON parser reads past a text's end.
class LecteurDeLignes {
public:
    enum class Sorte { entiere, trop_longue, dechiree, fin };
    struct Ligne {
        Sorte sorte = Sorte::fin;
        std::string_view texte;   // without its line feed; for entiere only
        std::uint64_t taille = 0; // in the file, with the line feed
    };

    explicit LecteurDeLignes(SourceDeLignes& source)
        : source_(source), tampon_(new char[CAPACITE + simdjson::SIMDJSON_PADDING]())
    {
    }

    Ligne suivante()
    {
        Ligne ligne;
        bool trop_longue = false;
        for (;;) {
            const char* debut = tampon_.get() + debut_;
            const auto* saut = static_cast<const char*>(std::memchr(debut, '\n', fin_ - debut_));
            if (saut != nullptr) {
                const auto longueur = static_cast<std::size_t>(saut - debut);
                ligne.taille += longueur + 1;
                debut_ += longueur + 1;
                if (trop_longue || longueur > LONGUEUR_MAXIMALE_DE_LIGNE) {
                    ligne.sorte = Sorte::trop_longue;
                } else {
                    ligne.sorte = Sorte::entiere;
                    ligne.texte = std::string_view(debut, longueur);
                }
                return ligne;
            }
            if (fin_ - debut_ > LONGUEUR_MAXIMALE_DE_LIGNE) {
                // Too long already: its bytes are dropped as they come.
                trop_longue = true;
                ligne.taille += fin_ - debut_;
                debut_ = fin_ = 0;
            }
            if (debut_ > 0) {
                std::memmove(tampon_.get(), tampon_.get() + debut_, fin_ - debut_);
                fin_ -= debut_;
                debut_ = 0;
            }
            // By blocks: a look-up of one line reads little more than it.
            const ssize_t lus = source_.lire(tampon_.get() + fin_, std::min(BLOC, CAPACITE - fin_));
            if (lus < 0) {
                en_erreur_ = true;
                return {};
            }
            if (lus == 0) {
                // No line feed before the end: a line cut short by a crash.
                ligne.taille += fin_ - debut_;
                debut_ = fin_ = 0;
                ligne.sorte = ligne.taille > 0 ? Sorte::dechiree : Sorte::fin;
                return ligne;
            }
            fin_ += static_cast<std::size_t>(lus);
        }
    }
    bool en_erreur() const { return en_erreur_; }

private:
    static constexpr std::size_t BLOC = 64 * 1024;
    static constexpr std::size_t CAPACITE = LONGUEUR_MAXIMALE_DE_LIGNE + BLOC;
    SourceDeLignes& source_;
    // CAPACITE bytes, then the parser's padding; zeroed, so that the
    // parser never reads bytes never written.
    std::unique_ptr<char[]> tampon_;
    std::size_t debut_ = 0, fin_ = 0; // the bytes read and not yet given
    bool en_erreur_ = false;
};

// Where a record starts: the sequence cannot occur inside a JSON string,
// whose quotes are escaped, so a record glued to a fragment that an
// interrupted append left is still found.
constexpr std::string_view DEBUT_D_ENREGISTREMENT = "{\"issue\":\"";

// The bytes of a Base64 text (a field "..._octets"); nothing when it is
// no Base64.
std::optional<std::string> octets_de_base64(std::string_view base64)
{
    if (base64.size() % 4 != 0) return std::nullopt;
    std::string octets(base64.size() / 4 * 3, '\0');
    const int longueur =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(octets.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (longueur < 0) return std::nullopt;
    octets.resize(static_cast<std::size_t>(longueur));
    // The padding decodes as zero bytes, which are not the text's.
    for (std::size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i) octets.pop_back();
    return octets;
}

// A text field of an object, read as the bytes it was written from: its
// "..._octets" field when the text was no UTF-8, else the string itself.
// Nothing when it is missing, no string, or its bytes cannot be read.
std::optional<std::string> texte_lu(const simdjson::dom::object& objet, std::string_view champ)
{
    std::string_view texte;
    if (objet[champ].get_string().get(texte) != simdjson::SUCCESS) return std::nullopt;
    simdjson::dom::element octets;
    if (objet[std::string(champ) + "_octets"].get(octets) != simdjson::SUCCESS) return std::string(texte);
    std::string_view base64;
    if (octets.get_string().get(base64) != simdjson::SUCCESS) return std::nullopt;
    return octets_de_base64(base64);
}

bool est_sha256(std::string_view texte)
{
    return texte.size() == 64 && texte.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A record's line read: the claim it is of, the name it arrived under, what
// it says of its fate and whether all of it could be read.
struct EnregistrementLu {
    std::string identifiant, nom;
    LectureDUneDecision lecture;
};

// The acknowledgement's part of a record: an object, null, or nothing
// with a "sans_accuse" beside it.
void lire_accuse(const simdjson::dom::object& objet, EnregistrementLu& lu)
{
    Decision& decision = *lu.lecture.decision;
    const auto abime = [&] {
        if (lu.lecture.champ_abime.empty()) lu.lecture.champ_abime = "accuse";
    };
    std::string_view sans_accuse;
    lu.lecture.dit_l_accuse = objet["sans_accuse"].get_string().get(sans_accuse) == simdjson::SUCCESS;
    simdjson::dom::element accuse;
    if (objet["accuse"].get(accuse) != simdjson::SUCCESS) return;
    lu.lecture.dit_l_accuse = true;
    if (accuse.is_null()) return;
    simdjson::dom::object piece;
    std::string_view sha256;
    if (accuse.get_object().get(piece) != simdjson::SUCCESS ||
        piece["sha256"].get_string().get(sha256) != simdjson::SUCCESS || !est_sha256(sha256))
        return abime();
    auto destination = texte_lu(piece, "destination");
    if (!destination) return abime();
    if (!destination_saine(*destination)) abime();
    decision.accuse_sha256 = std::string(sha256);
    decision.accuse_destination = std::move(*destination);
}

// Which records are read whole: the others are only checked to be JSON.
using Filtre = std::function<bool(const std::string& identifiant, Issue issue)>;

// A record's line, every field a restart acts on checked (for a record
// the filter wants); nothing when the line is no record (its outcome or
// its claim unreadable).
std::optional<EnregistrementLu> lire_enregistrement(const simdjson::dom::object& objet, const Filtre& voulu)
{
    std::string_view issue, identifiant;
    if (objet["issue"].get_string().get(issue) != simdjson::SUCCESS ||
        objet["reprise"].get_string().get(identifiant) != simdjson::SUCCESS || identifiant.empty())
        return std::nullopt;
    const auto connue = issue_du_journal(issue);
    if (!connue) return std::nullopt;
    EnregistrementLu lu;
    lu.identifiant = std::string(identifiant);
    LectureDUneDecision& lecture = lu.lecture;
    lecture.etat = LectureDUneDecision::Etat::sain;
    Decision& decision = lecture.decision.emplace();
    decision.issue = *connue;
    if (voulu && !voulu(lu.identifiant, *connue)) return lu;
    const auto abime = [&](const char* champ) {
        if (lecture.champ_abime.empty()) lecture.champ_abime = champ;
    };
    simdjson::dom::array cles;
    if (objet["cles"].get_array().get(cles) == simdjson::SUCCESS) {
        for (const auto cle : cles) {
            std::string_view texte;
            if (cle.get_string().get(texte) != simdjson::SUCCESS) {
                abime("cles");
                break;
            }
            decision.cles.emplace_back(texte);
        }
    } else {
        abime("cles");
    }
    // A name that is no visible one of its folder is kept as recorded, for
    // the free-name rule to replace; the record is said damaged.
    if (auto destination = texte_lu(objet, "destination")) {
        if (!destination_saine(*destination)) abime("destination");
        decision.destination = std::move(*destination);
    } else {
        abime("destination");
    }
    if (auto nom = texte_lu(objet, "nom")) lu.nom = std::move(*nom);
    std::uint64_t taille = 0;
    if (objet["taille"].get_uint64().get(taille) == simdjson::SUCCESS)
        decision.taille = taille;
    else
        abime("taille");
    simdjson::dom::element sha256;
    std::string_view texte;
    if (objet["sha256"].get(sha256) != simdjson::SUCCESS ||
        (!sha256.is_null() && (sha256.get_string().get(texte) != simdjson::SUCCESS || !est_sha256(texte))))
        abime("sha256");
    else
        decision.sha256 = std::string(texte);
    lire_accuse(objet, lu);
    if (!lecture.champ_abime.empty()) lecture.etat = LectureDUneDecision::Etat::abime;
    return lu;
}

// A line that gives a record's file, or its acknowledgement, another
// destination; nothing when it cannot be read.
struct Changement {
    std::string identifiant, destination;
    bool de_l_accuse = false;
};
std::optional<Changement> lire_changement(const simdjson::dom::object& objet)
{
    std::string_view identifiant, piece;
    if (objet["reprise"].get_string().get(identifiant) != simdjson::SUCCESS) return std::nullopt;
    auto destination = texte_lu(objet, "destination");
    if (!destination) return std::nullopt;
    const bool de_l_accuse = objet["piece"].get_string().get(piece) == simdjson::SUCCESS && piece == "accuse";
    return Changement{std::string(identifiant), std::move(*destination), de_l_accuse};
}

// Gives a decision its new destination, or its acknowledgement's; a name
// that is no visible name of the folder leaves the record damaged.
void appliquer(const Changement& changement, LectureDUneDecision& lecture)
{
    if (!lecture.decision) return;
    if (!destination_saine(changement.destination)) {
        if (lecture.champ_abime.empty()) lecture.champ_abime = changement.de_l_accuse ? "accuse" : "destination";
        lecture.etat = LectureDUneDecision::Etat::abime;
    }
    (changement.de_l_accuse ? lecture.decision->accuse_destination : lecture.decision->destination) =
        changement.destination;
}

// What one line of the journal is.
struct LigneLue {
    enum class Sorte { abimee, evenement, changement, enregistrement } sorte = Sorte::abimee;
    std::optional<EnregistrementLu> enregistrement;
    std::optional<Changement> changement;
    std::size_t decalage = 0; // of the record in the line, when glued to a fragment
};

LigneLue lire_objet(simdjson::dom::parser& analyseur, std::string_view texte, const Filtre& voulu = {})
{
    LigneLue lue;
    simdjson::dom::object objet;
    // The text is followed by the reader's padding: no copy is needed.
    if (analyseur.parse(texte.data(), texte.size(), false).get_object().get(objet) != simdjson::SUCCESS) return lue;
    std::string_view evenement;
    if (objet["evenement"].get_string().get(evenement) == simdjson::SUCCESS) {
        if (evenement != "destination_changee") {
            lue.sorte = LigneLue::Sorte::evenement;
        } else if ((lue.changement = lire_changement(objet))) {
            lue.sorte = LigneLue::Sorte::changement;
        }
        return lue;
    }
    if ((lue.enregistrement = lire_enregistrement(objet, voulu))) lue.sorte = LigneLue::Sorte::enregistrement;
    return lue;
}

// A line, or, when it is damaged, the record glued at its end to what a
// failed append left (found as damaged all the same).
LigneLue lire_ligne(simdjson::dom::parser& analyseur, std::string_view texte, bool& abimee, const Filtre& voulu)
{
    LigneLue lue = lire_objet(analyseur, texte, voulu);
    abimee = lue.sorte == LigneLue::Sorte::abimee;
    if (!abimee) return lue;
    const std::size_t debut = texte.rfind(DEBUT_D_ENREGISTREMENT);
    if (debut == 0 || debut == std::string_view::npos) return lue;
    LigneLue recollee = lire_objet(analyseur, texte.substr(debut), voulu);
    if (recollee.sorte != LigneLue::Sorte::enregistrement) return lue;
    recollee.decalage = debut;
    return recollee;
}

// What a rotated journal says of the claims still looked for: the last
// record of each with the changes after it, and, for a claim with no
// record there, the last changes, which apply to a record of an older one.
struct LuDansUnJournal {
    std::map<std::string, LectureDUneDecision> decisions;
    std::map<std::string, std::vector<Changement>> changements_seuls;
};

bool lire_journal_tourne(SourceDeLignes& source, const std::set<std::string>& cherches, LuDansUnJournal& lu)
{
    LecteurDeLignes lecteur(source);
    simdjson::dom::parser analyseur;
    const Filtre voulu = [&](const std::string& identifiant, Issue) { return cherches.contains(identifiant); };
    for (auto ligne = lecteur.suivante(); ligne.sorte != LecteurDeLignes::Sorte::fin; ligne = lecteur.suivante()) {
        if (ligne.sorte != LecteurDeLignes::Sorte::entiere) continue;
        bool abimee = false;
        LigneLue lue = lire_ligne(analyseur, ligne.texte, abimee, voulu);
        if (lue.changement && cherches.contains(lue.changement->identifiant)) {
            if (const auto d = lu.decisions.find(lue.changement->identifiant); d != lu.decisions.end())
                appliquer(*lue.changement, d->second);
            else
                lu.changements_seuls[lue.changement->identifiant].push_back(std::move(*lue.changement));
        } else if (lue.enregistrement && cherches.contains(lue.enregistrement->identifiant)) {
            lu.changements_seuls.erase(lue.enregistrement->identifiant);
            lu.decisions[lue.enregistrement->identifiant] = std::move(lue.enregistrement->lecture);
        }
    }
    return !lecteur.en_erreur();
}

// A journal's rotated file, plain or compressed; nothing when neither is
// there.
std::unique_ptr<SourceGzip> ouvrir_journal_tourne(int depot, unsigned numero, std::string& nom)
{
    for (const char* suffixe : {"", ".gz"}) {
        nom = std::string(NOM_DU_JOURNAL) + "." + std::to_string(numero) + suffixe;
        const int fd = ::openat(depot, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        auto source = std::make_unique<SourceGzip>(fd);
        if (source->valide()) return source;
    }
    return nullptr;
}

// The decisions of the claims still looked for, from the files the
// rotation left; changements: those the journal read gave, without a
// record there, oldest first.
void lire_les_journaux_tournes(int depot, std::set<std::string> cherches,
                               std::map<std::string, std::vector<Changement>> changements_plus_recents,
                               std::map<std::string, LectureDUneDecision>& decisions)
{
    // The changes read in a newer file apply to a record found in an
    // older one.
    std::string nom;
    for (unsigned numero = 1; !cherches.empty(); ++numero) {
        const auto source = ouvrir_journal_tourne(depot, numero, nom);
        if (!source) break;
        LuDansUnJournal lu;
        // A rotated file that cannot be read to its end gives what it gave.
        (void)lire_journal_tourne(*source, cherches, lu);
        for (auto& [identifiant, lecture] : lu.decisions) {
            lecture.fichier = nom;
            if (const auto plus_recents = changements_plus_recents.find(identifiant);
                plus_recents != changements_plus_recents.end()) {
                for (const auto& changement : plus_recents->second) appliquer(changement, lecture);
            }
            decisions[identifiant] = std::move(lecture);
            cherches.erase(identifiant);
        }
        // Older changes go before the newer ones already kept.
        for (auto& [identifiant, changements] : lu.changements_seuls) {
            auto& suite = changements_plus_recents[identifiant];
            suite.insert(suite.begin(), changements.begin(), changements.end());
        }
    }
}

std::string heure_utc()
{
    const std::time_t maintenant = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&maintenant, &tm);
    char texte[32];
    std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return texte;
}

// A text as a JSON string's value: as it is when it is UTF-8, else read as
// ISO-8859-1 (its bytes then given beside it, by ajouter_octets).
Json texte_json(std::string_view texte)
{
    return est_utf8(texte) ? std::string(texte) : latin1_vers_utf8(texte);
}

Json texte_ou_null(std::string_view texte)
{
    return texte.empty() ? Json(nullptr) : texte_json(texte);
}

// For a name, or a path, that is not UTF-8 (which the JSON string beside
// it can only give read as ISO-8859-1): its bytes in Base64, in a field of
// their own after it, from which a script finds the file. Nothing for a
// UTF-8 text, whose JSON string gives its bytes.
void ajouter_octets(Json& objet, std::string_view champ, std::string_view texte)
{
    if (est_utf8(texte)) return;
    std::string base64(4 * ((texte.size() + 2) / 3) + 1, '\0');
    const int longueur =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                        reinterpret_cast<const unsigned char*>(texte.data()), static_cast<int>(texte.size()));
    base64.resize(static_cast<std::size_t>(longueur));
    objet[std::string(champ) + "_octets"] = base64;
}

// One line of the journal: every string escaped by the library, so that
// no text can end the string or the line early.
std::string ligne_json(const Json& objet)
{
    return objet.dump(-1, ' ', false, Json::error_handler_t::strict) + '\n';
}

} // namespace

Resultat<> Journal::ouvrir(int depot, const std::string& chemin_depot, const std::set<std::string>& identifiants)
{
    depot_ = depot;
    const std::string chemin = chemin_depot + "/" + NOM_DU_JOURNAL;
    const std::string chemin_index = chemin_depot + "/" + IndexDesAcceptes::NOM;
    const auto illisible = [&] { return echec_fichier(MSG_JOURNAL_ILLISIBLE_DEBUT, chemin, MSG_FIN_LIGNE); };
    const auto non_ecrit = [&] { return echec_fichier(MSG_ECRITURE_JOURNAL_DEBUT, chemin, MSG_FIN_LIGNE); };
    fichier_ = Descripteur(::openat(depot, NOM_DU_JOURNAL, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640));
    struct stat etat {};
    if (!fichier_.valide() || ::fstat(fichier_.get(), &etat) != 0) return illisible();
    if (!S_ISREG(etat.st_mode)) {
        errno = EINVAL;
        return illisible();
    }
    // A journal just made: its name on the disk before any record, which
    // would be lost with it.
    if (etat.st_size == 0 && ::fsync(depot) != 0) return non_ecrit();
    inode_ = static_cast<std::uint64_t>(etat.st_ino);
    if (auto index = index_.ouvrir(depot, chemin_index, etat); !index) return index;
    const Descripteur lecture(::dup(fichier_.get()));
    if (!lecture.valide()) return illisible();
    // The journal is read whole only for the claims left, or the index
    // rebuilt; else from where the index stops.
    const auto couvert = static_cast<off_t>(index_.couvert());
    std::uint64_t fin_complete = 0;
    if (identifiants.empty() && ::lseek(lecture.get(), couvert, SEEK_SET) == couvert) fin_complete = couvert;
    std::optional<Echec> index_non_ecrit;
    bool a_consolider = false, dechiree = false;
    SourceDescripteur source(lecture.get());
    LecteurDeLignes lecteur(source);
    simdjson::dom::parser analyseur;
    std::map<std::string, std::vector<Changement>> changements_seuls; // of claims with no record here
    // Read whole: the records of the claims left, and the accepted ones
    // whose keys the index does not hold yet.
    const Filtre voulu = [&](const std::string& identifiant, Issue issue) {
        return identifiants.contains(identifiant) ||
               (issue == Issue::accepte && fin_complete > static_cast<std::uint64_t>(couvert));
    };
    for (auto ligne = lecteur.suivante(); ligne.sorte != LecteurDeLignes::Sorte::fin; ligne = lecteur.suivante()) {
        if (ligne.sorte == LecteurDeLignes::Sorte::dechiree) {
            dechiree = true; // cut short by a crash
            break;
        }
        const std::uint64_t debut = fin_complete;
        fin_complete += ligne.taille;
        if (ligne.sorte == LecteurDeLignes::Sorte::trop_longue) {
            ++lignes_abimees_;
            continue;
        }
        bool abimee = false;
        LigneLue lue = lire_ligne(analyseur, ligne.texte, abimee, voulu);
        if (abimee) ++lignes_abimees_;
        if (lue.changement) {
            if (const auto d = decisions_.find(lue.changement->identifiant); d != decisions_.end())
                appliquer(*lue.changement, d->second);
            else if (identifiants.contains(lue.changement->identifiant))
                changements_seuls[lue.changement->identifiant].push_back(std::move(*lue.changement));
            continue;
        }
        if (!lue.enregistrement) continue;
        EnregistrementLu& lu = *lue.enregistrement;
        if (lu.lecture.decision->issue == Issue::accepte && fin_complete > static_cast<std::uint64_t>(couvert)) {
            const OrigineDUneCle origine{lu.identifiant, inode_, debut + lue.decalage};
            for (const auto& cle : lu.lecture.decision->cles) {
                if (index_non_ecrit || cle.empty()) continue;
                if (auto insere = index_.inserer(cle, origine); !insere) index_non_ecrit = std::move(insere.echec());
            }
            a_consolider = true;
        }
        if (identifiants.contains(lu.identifiant)) {
            changements_seuls.erase(lu.identifiant);
            lu.lecture.fichier = NOM_DU_JOURNAL;
            decisions_[lu.identifiant] = std::move(lu.lecture);
        }
    }
    if (lecteur.en_erreur()) return illisible();
    if (index_non_ecrit) return std::move(*index_non_ecrit);
    // Claims whose record is not in this journal: it may have turned over
    // since they were recorded, once or many times.
    std::set<std::string> cherches;
    for (const auto& identifiant : identifiants) {
        if (!decisions_.contains(identifiant)) cherches.insert(identifiant);
    }
    if (!cherches.empty())
        lire_les_journaux_tournes(depot, std::move(cherches), std::move(changements_seuls), decisions_);
    // A last record without its line feed was never synced whole: dropped,
    // its file handled again.
    if (dechiree && ::ftruncate(fichier_.get(), static_cast<off_t>(fin_complete)) != 0) return non_ecrit();
    taille_ = fin_complete;
    // Synced only when the index took keys: a start costs no sync else.
    consolide_ = !a_consolider;
    return consolider();
}

Resultat<> Journal::consolider()
{
    if (panne_de_l_index_) return *panne_de_l_index_;
    if (consolide_) return {};
    auto consolide = index_.consolider(taille_);
    consolide_ = static_cast<bool>(consolide);
    return consolide;
}

std::optional<Decision> Journal::decision(const std::string& identifiant) const
{
    const auto trouvee = decisions_.find(identifiant);
    if (trouvee == decisions_.end()) return std::nullopt;
    const LectureDUneDecision& lue = trouvee->second;
    // A destination or an acknowledgement damaged leaves the decision
    // itself sound: the file goes where its outcome says, under a free
    // name for a name that cannot be given (destination_saine()).
    const bool decision_lisible =
        lue.etat == LectureDUneDecision::Etat::sain || lue.champ_abime == "destination" || lue.champ_abime == "accuse";
    if (!decision_lisible) return std::nullopt;
    return lue.decision;
}

LectureDUneDecision Journal::lecture(const std::string& identifiant) const
{
    const auto trouvee = decisions_.find(identifiant);
    return trouvee == decisions_.end() ? LectureDUneDecision{} : trouvee->second;
}

void Journal::retenir(const std::string& identifiant, Decision decision)
{
    LectureDUneDecision& lecture = decisions_[identifiant];
    lecture = {LectureDUneDecision::Etat::sain, std::move(decision), {}, true, NOM_DU_JOURNAL};
}

std::string Journal::ligne_de(const Enregistrement& e)
{
    // The head a restart reads comes first, in this order, for whoever
    // reads the journal with a line-oriented tool.
    Json ligne;
    ligne["issue"] = std::string(decrire(e.decision.issue).json);
    ligne["cles"] = e.decision.issue == Issue::accepte ? Json(e.decision.cles) : Json::array();
    ligne["reprise"] = texte_json(e.identifiant);
    ligne["destination"] = texte_json(e.decision.destination);
    ligne["heure"] = heure_utc();
    ligne["nom"] = texte_json(e.nom);
    ligne["taille"] = e.decision.taille;
    ligne["sha256"] = texte_ou_null(e.decision.sha256);
    if (!e.decision.accuse_sha256.empty()) {
        Json accuse;
        accuse["destination"] = texte_json(e.decision.accuse_destination);
        accuse["sha256"] = e.decision.accuse_sha256;
        accuse["erreur"] = e.erreur_de_securite ? Json(*e.erreur_de_securite) : Json(nullptr);
        ajouter_octets(accuse, "destination", e.decision.accuse_destination);
        ligne["accuse"] = std::move(accuse);
    } else if (!e.sans_accuse.empty()) {
        ligne["accuse"] = nullptr;
        ligne["sans_accuse"] = texte_json(e.sans_accuse);
    }
    ajouter_octets(ligne, "nom", e.nom);
    ajouter_octets(ligne, "destination", e.decision.destination);
    ligne["verdict"] = texte_ou_null(texte_du_verdict(e.verdict));
    ligne["message"] = texte_ou_null(e.message);
    if (e.doublon_de) {
        Json doublon;
        doublon["reprise"] = texte_json(e.doublon_de->identifiant);
        doublon["nom"] = texte_ou_null(e.doublon_de->nom);
        doublon["destination"] = texte_ou_null(e.doublon_de->destination);
        ajouter_octets(doublon, "nom", e.doublon_de->nom);
        ajouter_octets(doublon, "destination", e.doublon_de->destination);
        ligne["doublon_de"] = std::move(doublon);
    }
    ligne["date_signature"] = texte_ou_null(e.date_signature);
    ligne["empreinte_cle"] = texte_ou_null(e.empreinte_cle);
    if (!e.partenaire.empty()) {
        ligne["partenaire"] = texte_json(e.partenaire);
        ligne["fenetre_cle"] = texte_json(e.fenetre_cle);
    }
    ligne["emetteur"] = texte_ou_null(e.emetteur);
    ligne["destinataire"] = texte_ou_null(e.destinataire);
    ligne["reference"] = texte_ou_null(e.reference);
    if (!e.compte.empty()) ligne["compte"] = texte_json(e.compte);
    if (!e.decision.sha256.empty()) ligne["copie_en_cours"] = true;
    if (e.decision_refaite) ligne["decision_refaite"] = true;
    ligne["non_couvert"] = {{"groupes", e.groupes}, {"messages", e.messages}, {"segments", e.segments}};
    return ligne_json(ligne);
}

Resultat<> Journal::noter(std::string_view evenement, std::string_view message)
{
    Json ligne;
    ligne["evenement"] = texte_json(evenement);
    ligne["heure"] = heure_utc();
    ligne["message"] = texte_json(message);
    return ecrire_ligne(ligne_json(ligne));
}

Resultat<> Journal::changer_destination(const std::string& identifiant, const std::string& destination,
                                        bool de_l_accuse)
{
    Json ligne;
    ligne["evenement"] = "destination_changee";
    ligne["reprise"] = texte_json(identifiant);
    ligne["destination"] = texte_json(destination);
    if (de_l_accuse) ligne["piece"] = "accuse";
    ligne["heure"] = heure_utc();
    ajouter_octets(ligne, "destination", destination);
    auto ecrite = ecrire_ligne(ligne_json(ligne));
    if (ecrite) {
        if (const auto d = decisions_.find(identifiant); d != decisions_.end())
            appliquer({identifiant, destination, de_l_accuse}, d->second);
    }
    return ecrite;
}

Resultat<> Journal::suivre_la_rotation()
{
    struct stat tenu {
    }, par_le_nom{};
    if (::fstat(fichier_.get(), &tenu) != 0)
        return echec_fichier(MSG_ECRITURE_JOURNAL_DEBUT, NOM_DU_JOURNAL, MSG_FIN_LIGNE);
    const bool meme_nom = ::fstatat(depot_, NOM_DU_JOURNAL, &par_le_nom, AT_SYMLINK_NOFOLLOW) == 0 &&
                          par_le_nom.st_dev == tenu.st_dev && par_le_nom.st_ino == tenu.st_ino;
    if (meme_nom && static_cast<std::uint64_t>(tenu.st_size) >= taille_) return {};
    if (!meme_nom) {
        // Moved away (or removed): records go on in a journal under the
        // name, made if need be, its name on the disk before any record.
        Descripteur nouveau(
            ::openat(depot_, NOM_DU_JOURNAL, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640));
        if (!nouveau.valide() || ::fstat(nouveau.get(), &tenu) != 0 || !S_ISREG(tenu.st_mode) || ::fsync(depot_) != 0)
            return echec_fichier(MSG_ECRITURE_JOURNAL_DEBUT, NOM_DU_JOURNAL, MSG_FIN_LIGNE);
        fichier_ = std::move(nouveau);
    }
    // Cut, or new: written from its end on; the index keeps every key.
    taille_ = static_cast<std::uint64_t>(tenu.st_size);
    consolide_ = false;
    inode_ = static_cast<std::uint64_t>(tenu.st_ino);
    if (auto change = index_.changer_de_journal(tenu); !change) panne_de_l_index_ = std::move(change.echec());
    ecrire_message(MSG_JOURNAL_TOURNE);
    return {};
}

Resultat<> Journal::ecrire_ligne(const std::string& ligne)
{
    if (hors_service_) return *hors_service_;
    if (auto suivi = suivre_la_rotation(); !suivi) return suivi;
    if (!ecrire_tout(fichier_.get(), ligne.data(), ligne.size()) || ::fdatasync(fichier_.get()) != 0) {
        Echec echec = echec_fichier(MSG_ECRITURE_JOURNAL_DEBUT, NOM_DU_JOURNAL, MSG_FIN_LIGNE);
        // Back to the last whole record, so that the next one starts on a
        // line of its own and this one is never there twice; a journal that
        // cannot be brought back takes no more records.
        if (::ftruncate(fichier_.get(), static_cast<off_t>(taille_)) != 0 || ::fdatasync(fichier_.get()) != 0)
            hors_service_ = std::move(Echec(MSG_JOURNAL_HORS_SERVICE).cause(errno));
        return echec;
    }
    taille_ += ligne.size();
    consolide_ = false;
    return {};
}

void Journal::preparer(const Enregistrement& e)
{
    const std::size_t decalage = en_attente_.size();
    en_attente_ += ligne_de(e);
    issues_en_attente_.push_back(e.decision.issue);
    if (e.decision.issue == Issue::accepte) {
        for (const auto& cle : e.decision.cles) {
            if (!cle.empty())
                cles_en_attente_.try_emplace(cle,
                                             CleEnAttente{{e.identifiant, e.nom, e.decision.destination}, decalage});
        }
    }
}

std::optional<PremierAccepte> Journal::premier_accepte(const std::string& cle) const
{
    if (const auto en_attente = cles_en_attente_.find(cle); en_attente != cles_en_attente_.end())
        return en_attente->second.premier;
    const auto origine = index_.origine(cle);
    if (!origine) return std::nullopt;
    PremierAccepte premier{origine->identifiant, {}, {}};
    // Its record, read where it starts, in whichever journal holds it
    // still.
    for (const char* nom : {NOM_DU_JOURNAL, NOM_DU_JOURNAL_TOURNE}) {
        const Descripteur journal(::openat(depot_, nom, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat etat {};
        if (!journal.valide() || ::fstat(journal.get(), &etat) != 0 ||
            static_cast<std::uint64_t>(etat.st_ino) != origine->inode ||
            ::lseek(journal.get(), static_cast<off_t>(origine->position), SEEK_SET) < 0)
            continue;
        SourceDescripteur source(journal.get());
        LecteurDeLignes lecteur(source);
        const auto ligne = lecteur.suivante();
        if (ligne.sorte != LecteurDeLignes::Sorte::entiere) break;
        simdjson::dom::parser analyseur;
        const LigneLue lue = lire_objet(analyseur, ligne.texte);
        if (lue.enregistrement && lue.enregistrement->identifiant == origine->identifiant) {
            premier.nom = lue.enregistrement->nom;
            if (lue.enregistrement->lecture.decision)
                premier.destination = lue.enregistrement->lecture.decision->destination;
        }
        break;
    }
    return premier;
}

void Journal::abandonner()
{
    en_attente_.clear();
    issues_en_attente_.clear();
    cles_en_attente_.clear();
}

Resultat<> Journal::valider()
{
    if (en_attente_.empty()) return {};
    auto ecrit = ecrire_ligne(en_attente_);
    if (ecrit) {
        for (const Issue issue : issues_en_attente_) ++enregistres_[static_cast<std::size_t>(issue)];
        // The records are on disk: a key lost here would let a replay
        // through, so a key that cannot be indexed puts the index out of
        // order, which fails the handling of what comes next.
        const std::uint64_t debut_du_groupe = taille_ - en_attente_.size();
        for (const auto& [cle, en_attente] : cles_en_attente_) {
            const OrigineDUneCle origine{en_attente.premier.identifiant, inode_, debut_du_groupe + en_attente.decalage};
            if (panne_de_l_index_) break;
            if (auto insere = index_.inserer(cle, origine); !insere) panne_de_l_index_ = std::move(insere.echec());
        }
    }
    abandonner();
    return ecrit;
}

std::optional<std::string> Journal::accepte_par(const std::string& cle) const
{
    if (const auto en_attente = cles_en_attente_.find(cle); en_attente != cles_en_attente_.end())
        return en_attente->second.premier.identifiant;
    auto origine = index_.origine(cle);
    if (!origine) return std::nullopt;
    return std::move(origine->identifiant);
}
