#include "recevoir_interchanges/journal.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "commun/sortie_erreur.hpp"
#include "recevoir_interchanges/messages.hpp"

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

constexpr char NOM_DU_JOURNAL[] = "journal.jsonl";

int valeur_hexa(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads back a JSON string written by chaine_json, from just after its
// opening quote; position moves past the closing quote.
std::optional<std::string> lire_chaine_json(std::string_view ligne, std::size_t& position)
{
    std::string texte;
    while (position < ligne.size()) {
        const char c = ligne[position++];
        if (c == '"') return texte;
        if (c != '\\') {
            texte += c;
            continue;
        }
        if (position >= ligne.size()) return std::nullopt;
        const char echappe = ligne[position++];
        switch (echappe) {
        case '"':
        case '\\':
        case '/':
            texte += echappe;
            break;
        case 'n':
            texte += '\n';
            break;
        case 'r':
            texte += '\r';
            break;
        case 't':
            texte += '\t';
            break;
        case 'b':
            texte += '\b';
            break;
        case 'f':
            texte += '\f';
            break;
        case 'u': {
            // Only \u00XX is written: one byte. Anything else is no record
            // of ours.
            if (position + 4 > ligne.size() || ligne.substr(position, 2) != "00") return std::nullopt;
            const int fort = valeur_hexa(ligne[position + 2]), faible = valeur_hexa(ligne[position + 3]);
            if (fort < 0 || faible < 0) return std::nullopt;
            texte += static_cast<char>(fort * 16 + faible);
            position += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

constexpr std::string_view CHAMP_COPIE_EN_COURS = ",\"copie_en_cours\":true";

// A record's first fields, always written first and in this order, so that
// no later field (a name, a message) can be mistaken for them:
// {"issue":"...","cles":[...],"reprise":"...","destination":"...",
// "heure":"...","nom":"...","taille":N,"sha256":"..."|null, then, for an
// acknowledgement sent back, "accuse":{"destination":"...","sha256":"..."
std::optional<Decision> lire_tete(std::string_view ligne, std::string& identifiant, std::string* nom_arrive = nullptr)
{
    Decision tete;
    std::size_t p = 0;
    const auto attendre = [&](std::string_view texte) {
        if (ligne.substr(p, texte.size()) != texte) return false;
        p += texte.size();
        return true;
    };
    const auto chaine = [&](std::string& destination) {
        auto lue = lire_chaine_json(ligne, p);
        if (!lue) return false;
        destination = std::move(*lue);
        return true;
    };
    std::string issue;
    if (!attendre("{\"issue\":\"") || !chaine(issue) || !attendre(",\"cles\":[")) return std::nullopt;
    const auto connue = issue_du_journal(issue);
    if (!connue) return std::nullopt;
    tete.issue = *connue;
    while (attendre("\"")) {
        if (!chaine(tete.cles.emplace_back())) return std::nullopt;
        if (!attendre(",")) break;
    }
    std::string heure, nom;
    if (!attendre("],\"reprise\":\"") || !chaine(identifiant) || !attendre(",\"destination\":\"") ||
        !chaine(tete.destination) || !attendre(",\"heure\":\"") || !chaine(heure) || !attendre(",\"nom\":\"") ||
        !chaine(nom) || !attendre(",\"taille\":"))
        return std::nullopt;
    if (nom_arrive != nullptr) *nom_arrive = nom;
    const auto [fin, erreur] = std::from_chars(ligne.data() + p, ligne.data() + ligne.size(), tete.taille);
    if (erreur != std::errc()) return std::nullopt;
    p = static_cast<std::size_t>(fin - ligne.data());
    if (attendre(",\"sha256\":\"")) {
        if (!chaine(tete.sha256)) return std::nullopt;
    } else if (!attendre(",\"sha256\":null")) {
        return std::nullopt;
    }
    if (attendre(",\"accuse\":{\"destination\":\"") &&
        (!chaine(tete.accuse_destination) || !attendre(",\"sha256\":\"") || !chaine(tete.accuse_sha256)))
        return std::nullopt;
    return tete;
}

// Where a record starts: the sequence cannot occur inside a JSON string,
// whose quotes are escaped, so a record glued to a fragment that an
// interrupted append left is still found.
constexpr std::string_view DEBUT_D_ENREGISTREMENT = "{\"issue\":\"";
// And where a line that is no record starts.
constexpr std::string_view DEBUT_D_EVENEMENT = "{\"evenement\":\"";
// The line that gives a record's file another destination:
// {"evenement":"destination_changee","reprise":"...","destination":"...",...
constexpr std::string_view DEBUT_DE_CHANGEMENT = "{\"evenement\":\"destination_changee\",\"reprise\":\"";

// After the destination, in a change that concerns the acknowledgement.
constexpr std::string_view CHAMP_PIECE_ACCUSE = ",\"piece\":\"accuse\"";

// Gives the claim's decision, when it is among those kept, its new
// destination, or its acknowledgement's.
void changer_de_destination(std::map<std::string, Decision>& decisions, const std::string& identifiant,
                            const std::string& destination, bool de_l_accuse)
{
    if (const auto d = decisions.find(identifiant); d != decisions.end())
        (de_l_accuse ? d->second.accuse_destination : d->second.destination) = destination;
}

// Applies a change's line (always after the record it changes) to the
// decisions kept; false when the line cannot be read.
bool appliquer_changement(std::string_view ligne, std::map<std::string, Decision>& decisions)
{
    std::size_t p = DEBUT_DE_CHANGEMENT.size();
    const auto identifiant = lire_chaine_json(ligne, p);
    constexpr std::string_view CHAMP = ",\"destination\":\"";
    if (!identifiant || ligne.substr(p, CHAMP.size()) != CHAMP) return false;
    p += CHAMP.size();
    const auto destination = lire_chaine_json(ligne, p);
    if (!destination) return false;
    changer_de_destination(decisions, *identifiant, *destination,
                           ligne.substr(p, CHAMP_PIECE_ACCUSE.size()) == CHAMP_PIECE_ACCUSE);
    return true;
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

std::string chaine_ou_null(std::string_view texte)
{
    return texte.empty() ? "null" : chaine_json(texte);
}

// For a name, or a path, that is not UTF-8 (which the JSON string beside
// it can only give read as ISO-8859-1): its bytes in Base64, in a field of
// their own after it, from which a script finds the file. Nothing for a
// UTF-8 text, whose JSON string gives its bytes.
std::string champ_octets(std::string_view champ, std::string_view texte)
{
    if (est_utf8(texte)) return {};
    std::string base64(4 * ((texte.size() + 2) / 3) + 1, '\0');
    const int longueur =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                        reinterpret_cast<const unsigned char*>(texte.data()), static_cast<int>(texte.size()));
    base64.resize(static_cast<std::size_t>(longueur));
    return ",\"" + std::string(champ) + "_octets\":\"" + base64 + "\"";
}

} // namespace

std::string chaine_json(std::string_view texte)
{
    const bool utf8 = est_utf8(texte);
    std::string json = "\"";
    for (const char c : texte) {
        const auto octet = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (octet < 0x20 || octet == 0x7F || (octet >= 0x80 && !utf8)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", octet);
            json += code;
        } else {
            json += c;
        }
    }
    return json + '"';
}

namespace {

// The journal logrotate leaves beside this one, as it was before its
// turn: where the record of a claim left by a crash just before the
// rotation is.
constexpr char NOM_DU_JOURNAL_TOURNE[] = "journal.jsonl.1";

// The decisions of the claims given, from the lines of a journal.
void lire_decisions(std::FILE* flux, const std::set<std::string>& identifiants,
                    std::map<std::string, Decision>& decisions)
{
    char* tampon = nullptr;
    std::size_t capacite = 0;
    ssize_t lus = 0;
    while ((lus = ::getline(&tampon, &capacite, flux)) > 0) {
        const std::string_view texte(tampon, static_cast<std::size_t>(lus));
        if (texte.back() != '\n') break;
        if (texte.starts_with(DEBUT_DE_CHANGEMENT)) {
            appliquer_changement(texte, decisions);
            continue;
        }
        std::string identifiant;
        const std::size_t debut = texte.rfind(DEBUT_D_ENREGISTREMENT);
        if (debut == std::string_view::npos) continue;
        auto tete = lire_tete(texte.substr(debut), identifiant);
        if (tete && identifiants.contains(identifiant)) decisions[identifiant] = std::move(*tete);
    }
    std::free(tampon);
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
    // Read through a descriptor of its own, each call's failure said with
    // its own cause.
    const int lecture = ::dup(fichier_.get());
    if (lecture < 0) return illisible();
    std::FILE* flux = ::fdopen(lecture, "r");
    if (flux == nullptr) {
        Echec echec = illisible();
        ::close(lecture);
        return echec;
    }
    const auto couvert = static_cast<off_t>(index_.couvert());
    off_t fin_complete = 0, position = 0;
    if (identifiants.empty() && ::fseeko(flux, couvert, SEEK_SET) == 0) fin_complete = position = couvert;
    std::optional<Echec> index_non_ecrit;
    bool a_consolider = false;
    char* tampon = nullptr;
    std::size_t capacite = 0;
    ssize_t lus = 0;
    while ((lus = ::getline(&tampon, &capacite, flux)) > 0) {
        position += lus;
        const std::string_view texte(tampon, static_cast<std::size_t>(lus));
        if (texte.back() != '\n') break; // cut short by a crash
        fin_complete = position;
        if (texte.starts_with(DEBUT_DE_CHANGEMENT)) {
            if (!appliquer_changement(texte, decisions_)) ++lignes_abimees_;
            continue;
        }
        if (texte.starts_with(DEBUT_D_EVENEMENT)) continue;
        std::string identifiant;
        auto debut_du_record = static_cast<std::uint64_t>(position - lus);
        auto tete = lire_tete(texte, identifiant);
        if (!tete) {
            // Damaged: a record glued to what a failed append left keeps
            // its place at the end of the line.
            ++lignes_abimees_;
            const std::size_t debut = texte.rfind(DEBUT_D_ENREGISTREMENT);
            if (debut == 0 || debut == std::string_view::npos) continue;
            tete = lire_tete(texte.substr(debut), identifiant);
            if (!tete) continue;
            debut_du_record += debut;
        }
        if (tete->issue == Issue::accepte && position > couvert) {
            const OrigineDUneCle origine{identifiant, inode_, debut_du_record};
            for (const auto& cle : tete->cles) {
                if (index_non_ecrit || cle.empty()) continue;
                if (auto insere = index_.inserer(cle, origine); !insere) index_non_ecrit = std::move(insere.echec());
            }
            a_consolider = true;
        }
        if (identifiants.contains(identifiant)) decisions_[identifiant] = std::move(*tete);
    }
    std::free(tampon);
    const bool lu = !std::ferror(flux);
    const int cause = errno;
    std::fclose(flux);
    errno = cause;
    if (!lu) return illisible();
    if (index_non_ecrit) return std::move(*index_non_ecrit);
    // Claims whose record is not in this journal: it may have turned over
    // since they were recorded.
    if (decisions_.size() < identifiants.size()) {
        std::set<std::string> manquantes;
        for (const auto& identifiant : identifiants) {
            if (!decisions_.contains(identifiant)) manquantes.insert(identifiant);
        }
        const Descripteur tourne(::openat(depot, NOM_DU_JOURNAL_TOURNE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (std::FILE* ancien = tourne.valide() ? ::fdopen(::dup(tourne.get()), "r") : nullptr) {
            lire_decisions(ancien, manquantes, decisions_);
            std::fclose(ancien);
        }
    }
    // A last record without its line feed was never synced whole: dropped,
    // its file handled again.
    if (position != fin_complete && ::ftruncate(fichier_.get(), fin_complete) != 0) return non_ecrit();
    taille_ = static_cast<std::uint64_t>(fin_complete);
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
    return trouvee->second;
}

std::string Journal::ligne_de(const Enregistrement& e)
{
    std::string ligne = "{\"issue\":" + chaine_json(decrire(e.decision.issue).json) + ",\"cles\":[";
    if (e.decision.issue == Issue::accepte) {
        for (std::size_t i = 0; i < e.decision.cles.size(); ++i) {
            if (i > 0) ligne += ',';
            ligne += chaine_json(e.decision.cles[i]);
        }
    }
    ligne += "],\"reprise\":" + chaine_json(e.identifiant) + ",\"destination\":" + chaine_json(e.decision.destination);
    ligne += ",\"heure\":" + chaine_json(heure_utc());
    ligne += ",\"nom\":" + chaine_json(e.nom);
    ligne += ",\"taille\":" + std::to_string(e.decision.taille);
    ligne += ",\"sha256\":" + chaine_ou_null(e.decision.sha256);
    if (!e.decision.accuse_sha256.empty()) {
        ligne += ",\"accuse\":{\"destination\":" + chaine_json(e.decision.accuse_destination);
        ligne += ",\"sha256\":" + chaine_json(e.decision.accuse_sha256);
        ligne += ",\"erreur\":" + (e.erreur_de_securite ? std::to_string(*e.erreur_de_securite) : "null");
        ligne += champ_octets("destination", e.decision.accuse_destination) + "}";
    } else if (!e.sans_accuse.empty()) {
        ligne += ",\"accuse\":null,\"sans_accuse\":" + chaine_json(e.sans_accuse);
    }
    // After the head a restart reads, which they leave as it was.
    ligne += champ_octets("nom", e.nom) + champ_octets("destination", e.decision.destination);
    ligne += ",\"verdict\":" + chaine_ou_null(texte_du_verdict(e.verdict));
    ligne += ",\"message\":" + chaine_ou_null(e.message);
    if (e.doublon_de) {
        ligne += ",\"doublon_de\":{\"reprise\":" + chaine_json(e.doublon_de->identifiant);
        ligne += ",\"nom\":" + chaine_ou_null(e.doublon_de->nom);
        ligne += ",\"destination\":" + chaine_ou_null(e.doublon_de->destination);
        ligne += champ_octets("nom", e.doublon_de->nom) + champ_octets("destination", e.doublon_de->destination) + "}";
    }
    ligne += ",\"date_signature\":" + chaine_ou_null(e.date_signature);
    ligne += ",\"empreinte_cle\":" + chaine_ou_null(e.empreinte_cle);
    if (!e.partenaire.empty()) {
        ligne += ",\"partenaire\":" + chaine_json(e.partenaire);
        ligne += ",\"fenetre_cle\":" + chaine_json(e.fenetre_cle);
    }
    ligne += ",\"emetteur\":" + chaine_ou_null(e.emetteur);
    ligne += ",\"destinataire\":" + chaine_ou_null(e.destinataire);
    ligne += ",\"reference\":" + chaine_ou_null(e.reference);
    if (!e.compte.empty()) ligne += ",\"compte\":" + chaine_json(e.compte);
    if (!e.decision.sha256.empty()) ligne += CHAMP_COPIE_EN_COURS;
    if (e.decision_refaite) ligne += ",\"decision_refaite\":true";
    ligne += ",\"non_couvert\":{\"groupes\":" + std::to_string(e.groupes) +
             ",\"messages\":" + std::to_string(e.messages) + ",\"segments\":" + std::to_string(e.segments) + "}}\n";
    return ligne;
}

Resultat<> Journal::noter(std::string_view evenement, std::string_view message)
{
    std::string ligne(DEBUT_D_EVENEMENT);
    ligne += chaine_json(evenement).substr(1);
    ligne += ",\"heure\":" + chaine_json(heure_utc());
    ligne += ",\"message\":" + chaine_json(message) + "}\n";
    return ecrire_ligne(ligne);
}

Resultat<> Journal::changer_destination(const std::string& identifiant, const std::string& destination,
                                        bool de_l_accuse)
{
    std::string ligne(DEBUT_DE_CHANGEMENT);
    ligne += chaine_json(identifiant).substr(1);
    ligne += ",\"destination\":" + chaine_json(destination);
    if (de_l_accuse) ligne += CHAMP_PIECE_ACCUSE;
    ligne += ",\"heure\":" + chaine_json(heure_utc()) + champ_octets("destination", destination) + "}\n";
    auto ecrite = ecrire_ligne(ligne);
    if (ecrite) changer_de_destination(decisions_, identifiant, destination, de_l_accuse);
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
    // Its record's head, read where it starts, in whichever journal holds
    // it still: the head's fields come first, within the first bytes.
    constexpr std::size_t TETE_MAXIMALE = 64 * 1024;
    for (const char* nom : {NOM_DU_JOURNAL, NOM_DU_JOURNAL_TOURNE}) {
        const Descripteur journal(::openat(depot_, nom, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat etat {};
        if (!journal.valide() || ::fstat(journal.get(), &etat) != 0 ||
            static_cast<std::uint64_t>(etat.st_ino) != origine->inode)
            continue;
        std::string tete(TETE_MAXIMALE, '\0');
        const ssize_t lus = ::pread(journal.get(), tete.data(), tete.size(), static_cast<off_t>(origine->position));
        if (lus <= 0) break;
        tete.resize(static_cast<std::size_t>(lus));
        std::string identifiant, nom_arrive;
        const auto lue = lire_tete(tete.substr(0, tete.find('\n')), identifiant, &nom_arrive);
        if (lue && identifiant == origine->identifiant) {
            premier.nom = std::move(nom_arrive);
            premier.destination = lue->destination;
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
