#include "partenaires/partenaires.hpp"

#include <cassert>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "commun/fichier.hpp"
#include "commun/sortie_erreur.hpp"
#include "partenaires/messages_partenaires.hpp"

namespace {

constexpr std::size_t TAILLE_MAXIMALE_PARTENAIRES = 16 << 20;
constexpr std::size_t TAILLE_MAXIMALE_CLE = 1 << 20;

// The start of every refusal of the file: "..., ligne N : ", or without a
// line for the file as a whole.
Echec refus(const std::string& chemin, unsigned ligne = 0)
{
    Echec echec(MSG_PARTENAIRES_REFUSE, chemin, ligne == 0 ? MSG_PARTENAIRES_DEUX_POINTS : MSG_PARTENAIRES_LIGNE);
    if (ligne != 0) echec.texte(std::to_string(ligne).c_str()).texte(MSG_PARTENAIRES_DEUX_POINTS);
    return echec;
}

Echec refus(const std::string& chemin, unsigned ligne, const char* quoi, std::string_view mot = {})
{
    Echec echec = refus(chemin, ligne);
    echec.texte(quoi);
    if (!mot.empty()) echec.exterieur(mot).texte(MSG_FIN_LIGNE);
    return echec;
}

std::string dossier_de(const std::string& chemin);

// Whether only root or the user running the program can change what the
// folder holds: owned by one of them, and writable by neither group nor
// others, unless it is sticky and root's (as /tmp is), where nobody can
// replace another's file.
bool dossier_sur(const struct stat& etat)
{
    if (etat.st_uid != 0 && etat.st_uid != ::geteuid()) return false;
    if ((etat.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return (etat.st_mode & S_ISVTX) != 0 && etat.st_uid == 0;
}

// The folders found safe while the keys are read, resolved, by the path
// their keys name them with: the thousands of keys of one folder cost one
// walk up to the root, not one each.
using DossiersSurs = std::unordered_map<std::string, std::string>;

// The folder of a trusted file, resolved, when every folder from the root
// down to it is safe, as sshd's strict modes ask: otherwise whoever can
// write in one of them could put a file of their own, or a link, in the
// file's place. Only root or the owner could make a safe folder unsafe:
// one found so stays so for the rest of the reading (surs).
Resultat<std::string> dossier_de_confiance(const std::string& chemin, DossiersSurs* surs)
{
    const std::string demande = dossier_de(chemin);
    if (surs != nullptr) {
        if (const auto trouve = surs->find(demande); trouve != surs->end()) return trouve->second;
    }
    char* const resolu = ::realpath(demande.c_str(), nullptr);
    if (resolu == nullptr) return std::move(Echec(MSG_OUVERTURE_IMPOSSIBLE).cause(errno));
    const std::string dossier = resolu;
    std::free(resolu);
    for (std::string d = dossier;; d = dossier_de(d)) {
        struct stat etat {};
        if (::stat(d.c_str(), &etat) != 0) return std::move(Echec(MSG_LECTURE_IMPOSSIBLE).cause(errno));
        if (!dossier_sur(etat))
            return std::move(Echec(MSG_DOSSIER_NON_SUR_DEBUT).exterieur(d).texte(MSG_DOSSIER_NON_SUR_FIN));
        if (d == "/") break;
    }
    if (surs != nullptr) surs->emplace(demande, dossier);
    return dossier;
}

// The whole of a small regular file that no other user could have written,
// nor put in its place: the file itself no link, every folder above it
// safe. Fails with what the message then says after its path, and errno.
Resultat<std::string> lire_fichier_de_confiance(const std::string& chemin, std::size_t taille_maximale,
                                                DossiersSurs* surs = nullptr)
{
    auto dossier = dossier_de_confiance(chemin, surs);
    if (!dossier) return std::move(dossier.echec());
    const std::size_t barre = chemin.rfind('/');
    const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
    // Opened in the folder just checked, never through a link.
    const Descripteur fichier(
        ::open((*dossier + "/" + nom).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fichier.valide() && errno == ELOOP) return Echec(MSG_LIEN_REFUSE);
    if (!fichier.valide()) return std::move(Echec(MSG_OUVERTURE_IMPOSSIBLE).cause(errno));
    struct stat etat {};
    if (::fstat(fichier.get(), &etat) != 0) return std::move(Echec(MSG_LECTURE_IMPOSSIBLE).cause(errno));
    if (!S_ISREG(etat.st_mode)) return Echec(MSG_PAS_ORDINAIRE);
    if (auto sure = verifier_droits(fichier.get()); !sure) return std::move(sure.echec());
    if (static_cast<std::size_t>(etat.st_size) > taille_maximale) return Echec(MSG_TROP_GRAND);
    std::string texte(static_cast<std::size_t>(etat.st_size), '\0');
    std::size_t lus = 0;
    while (lus < texte.size()) {
        const ssize_t n = lire(fichier.get(), texte.data() + lus, texte.size() - lus);
        if (n < 0) return std::move(Echec(MSG_LECTURE_IMPOSSIBLE).cause(errno));
        if (n == 0) break;
        lus += static_cast<std::size_t>(n);
    }
    texte.resize(lus);
    return texte;
}

// Each byte's class, looked up once: a verification passes over every line
// of a file that may name thousands of partners.
enum Classe : unsigned char { MOT, BLANC, DIESE };
constexpr std::array<Classe, 256> CLASSES = [] {
    std::array<Classe, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\r', '\v', '\f'}) classes[c] = BLANC;
    classes['#'] = DIESE;
    return classes;
}();

Classe classe(char c)
{
    return CLASSES[static_cast<unsigned char>(c)];
}

// The words of a line, up to a comment: no line of the file has more than
// MOTS_AU_PLUS; one more is kept, to be refused as such. No allocation: a
// verification reads the whole file, however many partners it names.
constexpr std::size_t MOTS_AU_PLUS = 31;
struct Mots {
    std::array<std::string_view, MOTS_AU_PLUS + 1> mots;
    std::size_t nombre = 0;
    std::size_t size() const { return nombre; }
    bool empty() const { return nombre == 0; }
    std::string_view operator[](std::size_t i) const { return mots[i]; }
};

Mots mots_de(std::string_view ligne, std::size_t au_plus = MOTS_AU_PLUS + 1)
{
    Mots mots;
    std::size_t i = 0;
    while (i < ligne.size() && mots.nombre < au_plus) {
        while (i < ligne.size() && classe(ligne[i]) == BLANC) ++i;
        if (i < ligne.size() && classe(ligne[i]) == DIESE) break;
        const std::size_t debut = i;
        while (i < ligne.size() && classe(ligne[i]) == MOT) ++i;
        if (i > debut) mots.mots[mots.nombre++] = ligne.substr(debut, i - debut);
    }
    return mots;
}

std::optional<Partie> lire_partie(std::string_view mot)
{
    const auto deux_points = mot.find(':');
    Partie partie{std::string(mot.substr(0, deux_points)), {}};
    if (deux_points != std::string_view::npos) {
        partie.qualifiant = mot.substr(deux_points + 1);
        if (partie.qualifiant.empty() || partie.qualifiant.find(':') != std::string::npos) return std::nullopt;
    }
    if (partie.identification.empty()) return std::nullopt;
    return partie;
}

std::string dossier_de(const std::string& chemin)
{
    // The folder of a path: "." for a bare name, "/" at the root.
    const auto barre = chemin.rfind('/');
    if (barre == std::string::npos) return ".";
    if (barre == 0) return "/";
    return chemin.substr(0, barre);
}

} // namespace

Resultat<> verifier_droits(int fd)
{
    struct stat etat {};
    if (::fstat(fd, &etat) != 0) return std::move(Echec(MSG_LECTURE_IMPOSSIBLE).cause(errno));
    if (etat.st_uid != 0 && etat.st_uid != ::geteuid()) return Echec(MSG_DROITS_PROPRIETAIRE);
    if ((etat.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Echec(MSG_DROITS_ECRITURE);
    return {};
}

bool correspond(const Partie& ligne, const Partie& nommee)
{
    return ligne.identification == nommee.identification &&
           (ligne.qualifiant.empty() || ligne.qualifiant == nommee.qualifiant);
}

std::string texte_fenetre(const std::optional<Jour>& du, const std::optional<Jour>& au)
{
    std::string texte;
    if (du) texte += MSG_FENETRE_DU + texte_jour(*du);
    if (au) {
        if (!texte.empty()) texte += ' ';
        texte += MSG_FENETRE_AU + texte_jour(*au);
    }
    return texte.empty() ? MSG_FENETRE_TOUJOURS : texte;
}

Resultat<Partenaires> Partenaires::lire(const std::string& chemin, std::string_view cle_refusee,
                                        std::optional<std::string_view> seul)
{
    auto texte = lire_fichier_de_confiance(chemin, TAILLE_MAXIMALE_PARTENAIRES);
    if (!texte) return std::move(refus(chemin).suite(std::move(texte.echec())));
    Partenaires partenaires;
    partenaires.chemin_ = chemin;
    partenaires.cle_refusee_ = cle_refusee;
    std::string_view reste = *texte;
    unsigned numero = 0;
    while (!reste.empty()) {
        ++numero;
        const auto fin = reste.find('\n');
        const std::string_view ligne = reste.substr(0, fin);
        reste = fin == std::string_view::npos ? std::string_view{} : reste.substr(fin + 1);
        // Another partner's line, when only one is wanted: its first two
        // words are enough to pass it over.
        if (seul) {
            const auto debut = mots_de(ligne, 2);
            if (debut.size() == 2 && debut[0] == "partenaire") {
                partenaires.partenaire_nomme_ = true;
                if (debut[1].substr(0, debut[1].find(':')) != *seul) continue;
            }
        }
        const auto mots = mots_de(ligne);
        if (mots.empty()) continue;
        if (mots[0] != "partenaire" && mots[0] != "destinataire")
            return refus(chemin, numero, MSG_MOT_INCONNU, mots[0]);
        if (mots.size() < 2) return refus(chemin, numero, MSG_PARTIE_ATTENDUE);
        const auto partie = lire_partie(mots[1]);
        if (!partie) return refus(chemin, numero, MSG_PARTIE_INVALIDE, mots[1]);
        if (mots[0] == "destinataire") {
            if (mots.size() > 2) return refus(chemin, numero, MSG_MOT_EN_TROP, mots[2]);
            partenaires.destinataires_.push_back(*partie);
            continue;
        }
        if (mots.size() < 3) return refus(chemin, numero, MSG_CLE_ABSENTE);
        ClePartenaire cle{*partie, std::string(mots[2]), numero, {}, {}, {}, {}};
        for (std::size_t i = 3; i < mots.size(); i += 2) {
            if (mots[i] == "compte") {
                if (i + 1 >= mots.size()) return refus(chemin, numero, MSG_COMPTE_ATTENDU);
                const std::string compte(mots[i + 1]);
                if (!nom_de_compte_valide(compte)) return refus(chemin, numero, MSG_COMPTE_INVALIDE, compte);
                if (std::find(cle.comptes.begin(), cle.comptes.end(), compte) != cle.comptes.end())
                    return refus(chemin, numero, MSG_COMPTE_REPETE, compte);
                cle.comptes.push_back(compte);
                continue;
            }
            if ((mots[i] != "du" && mots[i] != "au") || i + 1 >= mots.size())
                return refus(chemin, numero, MSG_MOT_EN_TROP, mots[i]);
            std::optional<Jour>& borne = mots[i] == "du" ? cle.du : cle.au;
            if (borne) return refus(chemin, numero, MSG_DATE_REPETEE);
            borne = lire_jour(mots[i + 1]);
            if (!borne) return refus(chemin, numero, MSG_DATE_INVALIDE, mots[i + 1]);
        }
        if (cle.du && cle.au && *cle.au < *cle.du) return refus(chemin, numero, MSG_FENETRE_VIDE);
        partenaires.partenaire_nomme_ = true;
        partenaires.par_partie_[cle.partie].push_back(partenaires.cles_.size());
        partenaires.cles_.push_back(std::move(cle));
    }
    return partenaires;
}

std::string Partenaires::chemin_de(const ClePartenaire& cle) const
{
    return cle.fichier.starts_with('/') ? cle.fichier : dossier_de(chemin_) + '/' + cle.fichier;
}

Resultat<> Partenaires::lire_cle(ClePartenaire& cle, std::unordered_map<std::string, std::string>& dossiers_surs)
{
    if (cle.cle) return {};
    const auto refus_de_la_cle = [&](Echec&& cause) {
        Echec echec = refus(chemin_, cle.ligne);
        // The path tried, which a relative one in a copy checked elsewhere
        // is not.
        echec.texte(MSG_FICHIER_CLE_DEBUT).exterieur(chemin_de(cle)).texte(MSG_PARTENAIRES_DEUX_POINTS);
        return std::move(echec.suite(std::move(cause)));
    };
    auto texte = lire_fichier_de_confiance(chemin_de(cle), TAILLE_MAXIMALE_CLE, &dossiers_surs);
    if (!texte) return refus_de_la_cle(std::move(texte.echec()));
    auto lue = lire_cle_pem(*texte);
    if (!lue) return refus_de_la_cle(std::move(lue.echec()));
    if (!cle_refusee_.empty() && lue->base64 == cle_refusee_) return refus_de_la_cle(Echec(MSG_CLE_DEMONSTRATION));
    cle.cle = std::move(*lue);
    return {};
}

Resultat<> Partenaires::lire_toutes_les_cles()
{
    DossiersSurs dossiers_surs;
    for (ClePartenaire& cle : cles_) {
        if (auto lue = lire_cle(cle, dossiers_surs); !lue) return lue;
    }
    return {};
}

std::size_t Partenaires::HachagePartie::operator()(const Partie& partie) const
{
    const std::hash<std::string_view> hacher;
    return hacher(partie.identification) * 31 + hacher(partie.qualifiant);
}

const std::vector<std::size_t>& Partenaires::lignes_nommant(const Partie& partie) const
{
    static const std::vector<std::size_t> aucune;
    const auto trouvees = par_partie_.find(partie);
    return trouvees == par_partie_.end() ? aucune : trouvees->second;
}

std::vector<const ClePartenaire*> Partenaires::cles_de(const Partie& emetteur) const
{
    // The lines without a qualifier serve every qualifier; those with one,
    // that one alone: both in the file's order.
    const auto& sans_qualifiant = lignes_nommant({emetteur.identification, {}});
    std::vector<std::size_t> lignes;
    if (emetteur.qualifiant.empty()) {
        lignes = sans_qualifiant;
    } else {
        const auto& avec = lignes_nommant(emetteur);
        std::merge(sans_qualifiant.begin(), sans_qualifiant.end(), avec.begin(), avec.end(),
                   std::back_inserter(lignes));
    }
    std::vector<const ClePartenaire*> cles;
    for (const std::size_t i : lignes) cles.push_back(&cles_[i]);
    return cles;
}

std::vector<const ClePartenaire*> Partenaires::lignes_de(const Partie& partie) const
{
    std::vector<const ClePartenaire*> cles;
    for (const std::size_t i : lignes_nommant(partie)) cles.push_back(&cles_[i]);
    return cles;
}

std::vector<Partie> Partenaires::noms() const
{
    std::vector<Partie> noms;
    for (std::size_t i = 0; i < cles_.size(); ++i) {
        // Named where its first line is.
        if (lignes_nommant(cles_[i].partie).front() == i) noms.push_back(cles_[i].partie);
    }
    return noms;
}

std::optional<Jour> Partenaires::fin_de_validite(const Partie& partenaire, Jour jour) const
{
    Jour fin = jour - 1;
    for (const ClePartenaire* cle : cles_de(partenaire)) {
        if (cle->au && *cle->au < jour) continue;
        if (!cle->au) return std::nullopt;
        fin = std::max(fin, *cle->au);
    }
    return fin;
}

namespace {

// The first day any of the partner's lines gives the key: a key renewed
// by a later line was already its partner's before that line's window.
std::optional<Jour> premier_jour_de_la_cle(const std::vector<const ClePartenaire*>& cles, std::string_view cle_lue)
{
    std::optional<Jour> premier;
    for (const ClePartenaire* cle : cles) {
        if (!cle->cle || cle->cle->base64 != cle_lue) continue;
        if (!cle->du) return std::nullopt;
        premier = premier ? std::min(*premier, *cle->du) : *cle->du;
    }
    return premier;
}

// The key of the line trusted, with the accounts of every line that trusts
// the same key for the same sender that day, and the first day any line
// gives that key.
CleRetenue retenue(const ClePartenaire& ligne, const std::vector<const ClePartenaire*>& cles, Jour jour)
{
    CleRetenue cle{texte_partie(ligne.partie),
                   ligne.cle->empreinte,
                   ligne.du,
                   ligne.au,
                   {},
                   ligne.ligne,
                   premier_jour_de_la_cle(cles, ligne.cle->base64)};
    for (const ClePartenaire* autre : cles) {
        if (!autre->cle || autre->cle->base64 != ligne.cle->base64 || !autre->valide_le(jour)) continue;
        for (const std::string& compte : autre->comptes) {
            if (std::find(cle.comptes.begin(), cle.comptes.end(), compte) == cle.comptes.end())
                cle.comptes.push_back(compte);
        }
    }
    return cle;
}

void ajouter_cle(Echec& echec, const ClePartenaire& cle)
{
    echec.texte(MSG_DEBUT_CLE).exterieur(cle.cle->empreinte).texte(" ");
    echec.exterieur(texte_fenetre(cle.du, cle.au)).texte(" (").exterieur(cle.fichier).texte(MSG_PARTENAIRES_LIGNE);
    echec.texte(std::to_string(cle.ligne).c_str()).texte(")\n");
}

} // namespace

Resultat<std::vector<const ClePartenaire*>> Partenaires::cles_de_l_emetteur(const EnTetes& en_tetes) const
{
    if (!partenaire_nomme_) return Echec(MSG_PARTENAIRES_VIDE_DEBUT, chemin_, MSG_PARTENAIRES_VIDE_FIN);
    const Parties& du_groupe = en_tetes.groupe;
    if (!du_groupe.entieres || du_groupe.emetteur.identification.empty()) return Echec(MSG_UNG_ILLISIBLE);
    const Partie& emetteur = du_groupe.emetteur;
    std::vector<const ClePartenaire*> cles = cles_de(emetteur);
    if (cles.empty())
        return std::move(Echec(MSG_PARTENAIRE_INCONNU_DEBUT, texte_partie(emetteur), MSG_PARTENAIRE_INCONNU_MILIEU)
                             .exterieur(chemin_)
                             .texte(MSG_FIN_LIGNE));
    // A UNB that does not name both parties is unreadable: the answers
    // would take the group's instead, which it did not agree with.
    if (en_tetes.interchange && !nomme_les_parties(*en_tetes.interchange)) return Echec(MSG_UNB_ILLISIBLE);
    // The interchange's sender names the same partner: a line that gives a
    // qualifier is that partner alone, never another line's of the same
    // identification.
    const Partie& expediteur = parties_de_l_echange(en_tetes).emetteur;
    std::erase_if(cles, [&](const ClePartenaire* cle) { return !correspond(cle->partie, expediteur); });
    if (expediteur.identification != emetteur.identification || cles.empty())
        return std::move(Echec(MSG_UNB_AUTRE_DEBUT, texte_partie(expediteur), MSG_UNB_AUTRE_MILIEU)
                             .exterieur(texte_partie(emetteur))
                             .texte(MSG_FIN_GUILLEMET));
    return cles;
}

Resultat<CleRetenue> Partenaires::retenir(const EnTetes& en_tetes, std::string_view cle_lue, Jour jour) const
{
    auto de_l_emetteur = cles_de_l_emetteur(en_tetes);
    if (!de_l_emetteur) return std::move(de_l_emetteur.echec());
    const std::vector<const ClePartenaire*>& cles = *de_l_emetteur;
    const Parties& du_groupe = en_tetes.groupe;
    const Partie& emetteur = du_groupe.emetteur;
    // The group's recipient, and the interchange's: a relay that
    // re-addresses a genuine interchange is refused.
    const auto etranger = [&](const Partie& destinataire, const char* debut) -> std::optional<Echec> {
        const bool notre = std::any_of(destinataires_.begin(), destinataires_.end(),
                                       [&](const Partie& nous) { return correspond(nous, destinataire); });
        if (destinataires_.empty() || notre) return std::nullopt;
        return std::move(
            Echec(debut, texte_partie(destinataire), MSG_DESTINATAIRE_MILIEU).exterieur(chemin_).texte(MSG_FIN_LIGNE));
    };
    if (auto refus = etranger(du_groupe.destinataire, MSG_DESTINATAIRE_DEBUT)) return std::move(*refus);
    if (en_tetes.interchange) {
        if (auto refus = etranger(en_tetes.interchange->destinataire, MSG_DESTINATAIRE_UNB_DEBUT))
            return std::move(*refus);
    }
    const ClePartenaire* meme_cle = nullptr;
    for (const ClePartenaire* cle : cles) {
        // Every key of the lines read was read with them.
        assert(cle->cle);
        if (!cle->cle || cle->cle->base64 != cle_lue) continue;
        if (cle->valide_le(jour)) return retenue(*cle, cles, jour);
        meme_cle = cle;
    }
    Echec echec(MSG_CLE_NON_VALIDE_DEBUT, emetteur.identification, MSG_CLE_NON_VALIDE_MILIEU);
    echec.texte(texte_jour(jour).c_str()).texte(MSG_CLE_NON_VALIDE_FIN);
    const std::string empreinte = empreinte_cle(cle_lue);
    echec.texte(MSG_EMPREINTE_LUE).exterieur(empreinte.empty() ? "?" : empreinte).texte(MSG_FIN_LIGNE);
    if (meme_cle != nullptr && meme_cle->au && *meme_cle->au < jour)
        echec.texte(MSG_CLE_EXPIREE).texte(texte_jour(*meme_cle->au).c_str()).texte(MSG_FIN_LIGNE);
    else if (meme_cle != nullptr && meme_cle->du)
        echec.texte(MSG_CLE_PAS_ENCORE).texte(texte_jour(*meme_cle->du).c_str()).texte(MSG_FIN_LIGNE);
    echec.texte(MSG_CLES_VALIDES);
    bool aucune = true;
    for (const ClePartenaire* cle : cles) {
        if (!cle->valide_le(jour)) continue;
        if (aucune) echec.texte(MSG_FIN_LIGNE);
        aucune = false;
        ajouter_cle(echec, *cle);
    }
    if (aucune) echec.texte(MSG_AUCUNE);
    return echec;
}

bool Partenaires::emetteur_connu(const EnTetes& en_tetes, std::optional<std::string_view> compte) const
{
    const auto cles = cles_de_l_emetteur(en_tetes);
    if (!cles) return false;
    if (!compte) return true;
    return std::any_of(cles->begin(), cles->end(), [&](const ClePartenaire* cle) {
        return std::find(cle->comptes.begin(), cle->comptes.end(), *compte) != cle->comptes.end();
    });
}

bool nom_de_compte_valide(std::string_view nom)
{
    constexpr std::size_t LONGUEUR_MAXIMALE = 32;
    if (nom.empty() || nom.size() > LONGUEUR_MAXIMALE || nom.front() == '.' || nom.front() == '-') return false;
    return std::all_of(nom.begin(), nom.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

Resultat<> verifier_compte(const CleRetenue& cle, std::string_view compte)
{
    if (std::find(cle.comptes.begin(), cle.comptes.end(), compte) != cle.comptes.end()) return {};
    Echec echec(MSG_COMPTE_REFUSE_DEBUT, compte, MSG_COMPTE_REFUSE_MILIEU);
    echec.exterieur(cle.partenaire).texte(MSG_COMPTE_REFUSE_LIGNE).texte(std::to_string(cle.ligne).c_str());
    if (cle.comptes.empty()) return std::move(echec.texte(MSG_COMPTE_REFUSE_AUCUN));
    echec.texte(MSG_COMPTE_REFUSE_AUTRES);
    for (std::size_t i = 0; i < cle.comptes.size(); ++i) echec.texte(i == 0 ? "" : ", ").exterieur(cle.comptes[i]);
    return std::move(echec.texte(MSG_FIN_GUILLEMET_PARENTHESE));
}

const char* fichier_des_partenaires_installe()
{
    return FICHIER_PARTENAIRES_INSTALLE;
}

Resultat<std::optional<std::string>> fichier_des_partenaires(const char* donne)
{
    if (donne != nullptr) return std::optional<std::string>(donne);
    struct stat etat {};
    if (::stat(FICHIER_PARTENAIRES_INSTALLE, &etat) == 0)
        return std::optional<std::string>(FICHIER_PARTENAIRES_INSTALLE);
    if (errno == ENOENT) return std::optional<std::string>();
    return echec_fichier(MSG_INSTALLE_ILLISIBLE, FICHIER_PARTENAIRES_INSTALLE, MSG_FIN_LIGNE);
}
