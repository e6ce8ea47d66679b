#include "verification/extraction.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "verification/messages_verification.hpp"
#include "commun/openssl.hpp"

namespace {

// The interchange being read, for the messages.
struct Interchange {
    LecteurFichier& lecteur;
    const char* chemin;
};

Echec echouer(const Interchange& interchange, const char* message)
{
    return echec_de_recherche(interchange.lecteur, interchange.chemin, message);
}

// A text that starts at a fixed distance from the tag of the next segment
// that has it, and the messages for each way of not reading it.
struct ChampSegment {
    std::string_view etiquette;
    std::uint64_t decalage;
    const char* absent;
    const char* position;
    const char* lecture;
};

// Reads a field of up to n characters (a line at most) at the position;
// the cursor follows what it took. Gives how many.
std::size_t lire_champ(LecteurFichier& lecteur, CurseurSegments& curseur, char* destination, std::size_t n)
{
    const std::size_t lus = lecteur.lire_ligne(destination, n);
    suivre_octets(curseur, {reinterpret_cast<const unsigned char*>(destination), lus});
    return lus;
}

// Reads up to the destination's size less one characters (a line at most).
// From the group's end to the signature, the cursor follows every byte, the
// ones skipped and the ones read alike, so that each segment is looked for
// where a reader would see it start: a field that ends with a release
// character releases the byte after it, one that ends on a terminator
// leaves the next segment starting there.
Resultat<> lire_champ_apres_segment(const Interchange& interchange, CurseurSegments& curseur, const ChampSegment& champ,
                                    std::span<char> destination)
{
    LecteurFichier& lecteur = interchange.lecteur;
    std::uint64_t segment = 0;
    if (!trouver_segment(lecteur, curseur, champ.etiquette, segment)) return echouer(interchange, champ.absent);
    if (!passer_octets(lecteur, curseur, champ.decalage)) return echouer(interchange, champ.position);
    if (lire_champ(lecteur, curseur, destination.data(), destination.size() - 1) == 0)
        return echouer(interchange, champ.lecture);
    return {};
}

// AUTACK date and time: "20", then AAMMJJ, a separator skipped, then hhmm.
// The reader stands just after the group's end.
Resultat<> lire_date_heure(const Interchange& interchange, CurseurSegments& curseur, ElementsSignature& elements)
{
    LecteurFichier& lecteur = interchange.lecteur;
    char* const date_heure = elements.date_heure.data();
    date_heure[0] = '2';
    date_heure[1] = '0';
    if (!passer_octets(lecteur, curseur, DECALAGE_DATE - 1)) return echouer(interchange, MSG_POSITION_DATE);
    if (lire_champ(lecteur, curseur, date_heure + 2, TAILLE_DATE_AUTACK) == 0)
        return echouer(interchange, MSG_LECTURE_DATE);
    if (!passer_octets(lecteur, curseur, 1)) return echouer(interchange, MSG_POSITION_HEURE);
    if (lire_champ(lecteur, curseur, date_heure + 2 + TAILLE_DATE_AUTACK, TAILLE_HEURE_AUTACK) == 0)
        return echouer(interchange, MSG_LECTURE_HEURE);
    return {};
}

constexpr ChampSegment ACCREDITATION{"USR", DECALAGE_CLE, MSG_USR_ABSENT, MSG_POSITION_CLE, MSG_LECTURE_CLE};
constexpr ChampSegment SIGNATURE{"USY", DECALAGE_SIGNATURE, MSG_USY_ABSENT, MSG_POSITION_SIGNATURE,
                                 MSG_LECTURE_SIGNATURE};

// The steps from just after the group's end, where a segment starts.
Resultat<> lire_champs(const Interchange& interchange, CurseurSegments& curseur, ElementsSignature& elements)
{
    curseur = CurseurSegments::en_debut_de_segment();
    if (auto lu = lire_date_heure(interchange, curseur, elements); !lu) return lu;
    if (auto lu = lire_champ_apres_segment(interchange, curseur, ACCREDITATION, elements.cle_hexa); !lu) return lu;
    return lire_champ_apres_segment(interchange, curseur, SIGNATURE, elements.signature_hexa);
}

// The group, from the tag of UNG through the terminator of UNE, digested as
// the searches for its end read it: nothing reads it twice, and nothing of
// it is written anywhere but into the copy of the whole interchange, when
// there is one. A digest that cannot be taken is only said after the key
// checks.
Resultat<> lire_groupe(const Interchange& interchange, CurseurSegments& curseur, ElementsSignature& elements)
{
    LecteurFichier& lecteur = interchange.lecteur;
    PtrContexteEmpreinte empreinte(EVP_MD_CTX_new());
    const bool empreinte_prete = empreinte && EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) == 1;
    if (!empreinte_prete) elements.echec_empreinte = echec_openssl(MSG_INIT_EMPREINTE);
    std::optional<SuiviEmpreinte> suivi;
    if (empreinte_prete) suivi.emplace(lecteur.suivre_empreinte(empreinte.get()));
    auto fin = trouver_fin_du_groupe(lecteur, curseur, interchange.chemin);
    const bool empreinte_nourrie = !suivi || suivi->terminer();
    if (!fin) return fin;
    if (empreinte_prete) {
        if (!empreinte_nourrie) {
            elements.echec_empreinte = echec_openssl(MSG_MAJ_EMPREINTE);
        } else if (EVP_DigestFinal_ex(empreinte.get(), elements.empreinte_groupe.data(), nullptr) != 1) {
            elements.echec_empreinte = echec_openssl(MSG_FIN_EMPREINTE);
        }
    }
    return {};
}

// What follows the signature, read into the copy of the whole interchange.
// The tag of the segment that starts at the position, line breaks passed;
// empty at the end of the file.
std::string_view etiquette_ici(LecteurFichier& lecteur)
{
    constexpr std::size_t LONGUEUR_MAXIMALE = 16;
    while (lecteur.assurer(1) && est_saut_de_ligne(lecteur.disponibles()[0])) lecteur.consommer(1);
    lecteur.assurer(LONGUEUR_MAXIMALE);
    const auto fenetre = lecteur.disponibles();
    return etiquette_de({reinterpret_cast<const char*>(fenetre.data()), std::min(fenetre.size(), LONGUEUR_MAXIMALE)});
}

// The segment at the position, split into its elements; nothing when its
// unreleased terminator does not come within the first LONGUEUR_MAXIMALE
// bytes. Consumes nothing.
std::optional<SegmentDecoupe> segment_ici(LecteurFichier& lecteur)
{
    constexpr std::size_t LONGUEUR_MAXIMALE = 256;
    lecteur.assurer(LONGUEUR_MAXIMALE);
    const auto fenetre = lecteur.disponibles();
    SegmentDecoupe segment =
        decouper_segment({reinterpret_cast<const char*>(fenetre.data()), std::min(fenetre.size(), LONGUEUR_MAXIMALE)});
    if (!segment.entier) return std::nullopt;
    return segment;
}

// Whether the segment at the position holds a control byte, released or
// not, before its unreleased terminator (looked for within its first
// LONGUEUR_MAXIMALE bytes). Consumes nothing.
bool controle_dans_le_segment(LecteurFichier& lecteur)
{
    constexpr std::size_t LONGUEUR_MAXIMALE = 64 * 1024;
    lecteur.assurer(LONGUEUR_MAXIMALE);
    const auto fenetre = lecteur.disponibles();
    const std::string_view segment =
        segment_en_tete({reinterpret_cast<const char*>(fenetre.data()), std::min(fenetre.size(), LONGUEUR_MAXIMALE)});
    return std::any_of(segment.begin(), segment.end(),
                       [](char c) { return est_controle(static_cast<unsigned char>(c)); });
}

// Reads what follows the signed group, segment by segment, as a translator
// would: it must be exactly one AUTACK (UNH of type AUTACK, security
// segments US* only, then the UNT whose segment count and reference are
// the UNH's), then the interchange's trailer (UNZ). Everything else is
// counted as content the signature does not cover: groups, messages
// outside a group, and every such segment, wherever it stands, the AUTACK
// itself when it is not whole.
class LectureDeLaSuite {
public:
    explicit LectureDeLaSuite(ContenuNonCouvert& non_couvert) : non_couvert_(non_couvert) {}

    // The segment whose tag is at the position. One of the AUTACK's that
    // holds a control byte breaks it: a line-oriented reader would find
    // other segments in it.
    void segment(LecteurFichier& lecteur, const std::string& etiquette)
    {
        const bool controle = etat_ != Etat::apres_autack && controle_dans_le_segment(lecteur);
        switch (etat_) {
        case Etat::avant_autack:
            if (etiquette == "UNH" && !controle) {
                const auto unh = segment_ici(lecteur);
                if (unh && est_unh_d_autack(*unh)) {
                    etat_ = Etat::dans_autack;
                    reference_ = unh->elements[1];
                    segments_autack_ = 1;
                    return;
                }
            }
            etat_ = Etat::apres_autack;
            break;
        case Etat::dans_autack:
            if (controle) {
                rompre_l_autack();
                break;
            }
            if (etiquette.size() == 3 && etiquette.starts_with("US")) {
                ++segments_autack_;
                return;
            }
            if (etiquette == "UNT" && fin_de_l_autack(lecteur)) {
                etat_ = Etat::apres_autack;
                return;
            }
            rompre_l_autack();
            break;
        case Etat::apres_autack:
            break;
        }
        hors_autack(etiquette);
    }

    // The file has ended.
    void fin()
    {
        if (etat_ == Etat::dans_autack) rompre_l_autack();
    }

private:
    enum class Etat { avant_autack, dans_autack, apres_autack };

    bool fin_de_l_autack(LecteurFichier& lecteur) const
    {
        const auto unt = segment_ici(lecteur);
        return unt && unt->elements.size() == 3 &&
               unt->elements[1] == std::vector<std::string>{std::to_string(segments_autack_ + 1)} &&
               unt->elements[2] == reference_;
    }

    // An AUTACK that is not whole is itself a message the signature does
    // not cover; what breaks it, and all that follows, too.
    void rompre_l_autack()
    {
        ++non_couvert_.messages;
        non_couvert_.segments += segments_autack_;
        etat_ = Etat::apres_autack;
    }

    void hors_autack(const std::string& etiquette)
    {
        if (etiquette == "UNZ" && !unz_vu_ && !dans_groupe_) {
            unz_vu_ = true;
            return;
        }
        ++non_couvert_.segments;
        if (etiquette == "UNG") {
            ++non_couvert_.groupes;
            dans_groupe_ = true;
        } else if (etiquette == "UNE") {
            dans_groupe_ = false;
        } else if (etiquette == "UNH" && !dans_groupe_) {
            ++non_couvert_.messages;
        }
    }

    ContenuNonCouvert& non_couvert_;
    Etat etat_ = Etat::avant_autack;
    std::vector<std::string> reference_; // the UNH's message reference, as UNT must repeat it
    unsigned long segments_autack_ = 0;
    bool dans_groupe_ = false, unz_vu_ = false;
};

Resultat<> copier_la_suite(const Interchange& interchange, SortieAtomique& copie)
{
    LecteurFichier& lecteur = interchange.lecteur;
    if (!lecteur.lire_jusqu_a_la_fin()) return echec_lecture_fichier(lecteur, interchange.chemin);
    if (!lecteur.terminer_copie())
        return std::move(
            Echec(MSG_ECRITURE_SORTIE_DEBUT, copie.chemin(), MSG_FIN_LIGNE).cause(lecteur.cause_erreur_copie()));
    return {};
}

// The elements, from the start of the interchange through its signature.
Resultat<> extraire(const Interchange& interchange, ElementsSignature& elements)
{
    LecteurFichier& lecteur = interchange.lecteur;
    CurseurSegments curseur = CurseurSegments::en_debut_de_segment();
    if (auto lu = trouver_debut_du_groupe(lecteur, curseur, interchange.chemin, &elements.unb, &elements.ung); !lu)
        return lu;
    elements.en_tetes = lire_en_tetes(elements.unb, elements.ung);
    elements.debut_du_groupe = lecteur.position();
    if (auto lu = lire_groupe(interchange, curseur, elements); !lu) return lu;
    elements.fin_du_groupe = lecteur.position();
    return lire_champs(interchange, curseur, elements);
}

} // namespace

Resultat<> recuperer_elements_signature(const char* chemin_interchange, ElementsSignature& elements,
                                        SortieAtomique* copie_integrale, EVP_MD_CTX* empreinte_integrale)
{
    Descripteur fichier(::open(chemin_interchange, O_RDONLY | O_CLOEXEC));
    if (!fichier.valide()) return echec_fichier(MSG_OUVERTURE_DEBUT, chemin_interchange, MSG_FIN_LIGNE);
    LecteurFichier lecteur(std::move(fichier));
    const Interchange interchange{lecteur, chemin_interchange};
    if (copie_integrale != nullptr)
        lecteur.copier_vers(copie_integrale->descripteur(), LecteurFichier::EcritureDisque::lancee_au_fil,
                            empreinte_integrale);
    if (auto extraits = extraire(interchange, elements); !extraits) return extraits;
    if (copie_integrale == nullptr) return {};
    return copier_la_suite(interchange, *copie_integrale);
}

Resultat<> recuperer_elements_du_fichier(Descripteur fichier, const char* chemin, ElementsSignature& elements)
{
    LecteurFichier lecteur(std::move(fichier));
    return extraire({lecteur, chemin}, elements);
}

CopieExtraite lire_copier_et_extraire(Descripteur fichier, const char* chemin, int copie,
                                      EVP_MD_CTX* empreinte_integrale, ElementsSignature& elements,
                                      std::optional<std::uint64_t> limite)
{
    LecteurFichier lecteur(std::move(fichier));
    if (limite) lecteur.limiter_a(*limite);
    lecteur.copier_en_entier(copie, LecteurFichier::EcritureDisque::lancee_au_fil, empreinte_integrale);
    CopieExtraite lue{extraire({lecteur, chemin}, elements), std::nullopt, 0};
    // Whatever the elements gave, the copy holds the whole file.
    if (!lecteur.erreur_lecture()) lecteur.lire_jusqu_a_la_fin();
    if (lecteur.erreur_lecture()) {
        lue.arret = ArretDeCopie::lecture;
        lue.cause = lecteur.cause_erreur_lecture();
    } else if (!lecteur.terminer_copie()) {
        lue.cause = lecteur.cause_erreur_copie();
        lue.arret = lue.cause != 0 ? ArretDeCopie::ecriture : ArretDeCopie::empreinte;
    }
    lue.taille = lecteur.position();
    lue.limite_depassee = lecteur.limite_depassee();
    return lue;
}

bool compter_contenu_non_couvert(Descripteur fichier, std::uint64_t debut, ContenuNonCouvert& non_couvert)
{
    non_couvert = {};
    const auto origine = static_cast<off_t>(debut);
    if (!fichier.valide() || ::lseek(fichier.get(), origine, SEEK_SET) != origine) return false;
    LecteurFichier lecteur(std::move(fichier));
    CurseurSegments curseur = CurseurSegments::en_debut_de_segment();
    LectureDeLaSuite suite(non_couvert);
    std::uint64_t fin = 0;
    do {
        const std::string etiquette(etiquette_ici(lecteur));
        if (etiquette.empty() && !lecteur.assurer(1)) break;
        suite.segment(lecteur, etiquette);
    } while (trouver_fin_de_segment(lecteur, curseur, fin));
    suite.fin();
    return !lecteur.erreur_lecture();
}
