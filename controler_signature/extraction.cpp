/*
 * Takes from a signed interchange what its verification needs: the signed bytes, copied to a work
 * file, and the date, key and signature texts, stored in the elements. Segments are found by their
 * tags, each search starting where the reader stands, so the order of the calls follows the order
 * of the segments. The bounds of the group are found before the work file is created; the copy
 * comes next, then the fields. A failure writes its message to stderr and gives false.
 */
#include "extraction.hpp"

#include <cstring>
#include <fcntl.h>

#include "messages.hpp"

// On success the reader stands just after the match, ready for the next search. The pattern must
// not be empty, since its first byte drives the scan.
bool trouver_chaine_dans_fichier(LecteurFichier& lecteur, std::string_view motif, std::uint64_t& position)
{
    const std::size_t taille = motif.size();
    const auto premier = static_cast<unsigned char>(motif.front());
    // The byte before the window; none before the first byte examined.
    int precedent = -1;

    while (lecteur.assurer(taille)) {
        // At least taille bytes are available here, so the subtraction below cannot wrap: a window
        // of 10 bytes and a pattern of 5 give 6 candidates, 0 to 5.
        const std::span<const unsigned char> fenetre = lecteur.disponibles();
        // Candidates that fit whole in the window.
        const std::size_t candidats = fenetre.size() - taille + 1;
        const unsigned char* const octets = fenetre.data();
        for (std::size_t i = 0; i < candidats; ++i) {
            const void* trouve = std::memchr(octets + i, premier, candidats - i);
            if (trouve == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(trouve) - octets);
            // A match preceded by the release character is data, not a segment boundary, and is
            // passed over. At the window's start that byte is already consumed, hence precedent.
            const int avant = i == 0 ? precedent : octets[i - 1];
            if (avant != CARACTERE_LIBERATION && std::memcmp(octets + i, motif.data(), taille) == 0) {
                position = lecteur.position() + i;
                lecteur.consommer(i + taille);
                return true;
            }
        }
        // The last taille - 1 bytes stay unconsumed, so that a pattern straddling two windows is
        // still found. The byte kept is the one just before the next window.
        precedent = octets[candidats - 1];
        lecteur.consommer(candidats);
    }
    return false;
}

namespace {

// A text that starts at a fixed distance from the next occurrence of a
// segment tag, and the messages for each way of not reading it.
struct ChampSegment {
    std::string_view motif;
    // Counted from the apostrophe that opens the pattern, not from the end of the tag.
    std::uint64_t decalage;
    const char* absent;
    const char* position;
    const char* lecture;
};

// Reads up to the destination's size less one characters (a line at most).
bool lire_champ_apres_segment(LecteurFichier& lecteur, const ChampSegment& champ, std::span<char> destination)
{
    std::uint64_t segment = 0;
    if (!trouver_chaine_dans_fichier(lecteur, champ.motif, segment)) {
        std::fputs(champ.absent, stderr);
        return false;
    }
    if (!lecteur.positionner(segment + champ.decalage)) {
        std::fputs(champ.position, stderr);
        return false;
    }
    // The last place of the destination is kept out of the read, so the destination must hold at
    // least one character. An empty field counts as a failure.
    if (lecteur.lire_ligne(destination.data(), destination.size() - 1) == 0) {
        std::fputs(champ.lecture, stderr);
        return false;
    }
    return true;
}

// The steps after the work file is created: each failure writes its message
// and the caller removes the file.
bool copier_groupe_et_lire_champs(LecteurFichier& lecteur, const char* chemin_interchange,
                                  FichierDeTravail& travail, std::uint64_t g, std::uint64_t e,
                                  ElementsSignature& elements)
{
    if (!lecteur.positionner(g + 1)) {
        std::fputs(MSG_POSITION_UNG, stderr);
        return false;
    }
    // Copies from the U of UNG to the apostrophe closing UNE, included: with g = 100 and e = 180,
    // the 80 bytes 101 to 180. One byte more or less would change what the signature is checked
    // against.
    switch (lecteur.copier_vers(travail.descripteur(), e - g)) {
    case LecteurFichier::ResultatCopie::reussie:
        break;
    case LecteurFichier::ResultatCopie::erreur_lecture:
        // The interchange shrank, or failed, since the search read it.
        ecrire_message_fichier(MSG_LECTURE_FICHIER_DEBUT, chemin_interchange, MSG_FIN_LIGNE);
        return false;
    case LecteurFichier::ResultatCopie::erreur_ecriture:
        ecrire_message_fichier(MSG_ECRITURE_DEBUT, travail.chemin(), MSG_FIN_LIGNE);
        return false;
    }
    // A write error may show up only at closing, so its result counts as much as that of the copy.
    if (!travail.fermer()) {
        ecrire_message_fichier(MSG_ECRITURE_DEBUT, travail.chemin(), MSG_FIN_LIGNE);
        return false;
    }

    // AUTACK date: "20" then AAMMJJ, a separator, then hhmm.
    char* const date_heure = elements.date_heure.data();
    date_heure[0] = '2';
    date_heure[1] = '0';
    if (!lecteur.positionner(e + DECALAGE_DATE)) {
        std::fputs(MSG_POSITION_DATE, stderr);
        return false;
    }
    if (lecteur.lire_ligne(date_heure + 2, TAILLE_DATE_AUTACK) == 0) {
        std::fputs(MSG_LECTURE_DATE, stderr);
        return false;
    }
    // Steps over the separator, so that the time lands directly after the date: 240315, a
    // separator, then 1430 give 202403151430.
    if (!lecteur.positionner(lecteur.position() + 1)) {
        std::fputs(MSG_POSITION_HEURE, stderr);
        return false;
    }
    if (lecteur.lire_ligne(date_heure + 2 + TAILLE_DATE_AUTACK, TAILLE_HEURE_AUTACK) == 0) {
        std::fputs(MSG_LECTURE_HEURE, stderr);
        return false;
    }

    static constexpr ChampSegment accreditation{"'USR+", DECALAGE_CLE, MSG_USR_ABSENT, MSG_POSITION_CLE,
                                                MSG_LECTURE_CLE};
    static constexpr ChampSegment signature{"'USY+", DECALAGE_SIGNATURE, MSG_USY_ABSENT, MSG_POSITION_SIGNATURE,
                                            MSG_LECTURE_SIGNATURE};
    // The key is read first because the search for USY goes on from there: a USY placed before USR
    // would not be found.
    return lire_champ_apres_segment(lecteur, accreditation, elements.cle_hexa) &&
           lire_champ_apres_segment(lecteur, signature, elements.signature_hexa);
}

} // namespace

bool recuperer_elements_signature(const char* chemin_interchange, FichierDeTravail& travail,
                                  ElementsSignature& elements)
{
    Descripteur fichier(::open(chemin_interchange, O_RDONLY | O_CLOEXEC));
    if (!fichier.valide()) {
        ecrire_message_fichier(MSG_OUVERTURE_DEBUT, chemin_interchange, MSG_FIN_LIGNE);
        return false;
    }
    LecteurFichier lecteur(std::move(fichier));

    std::uint64_t g = 0;
    if (!trouver_chaine_dans_fichier(lecteur, "'UNG+", g)) {
        std::fputs(MSG_UNG_ABSENT, stderr);
        return false;
    }
    std::uint64_t u = 0;
    // The search for UNE restarts inside the group, past the apostrophe before UNG. A failed move
    // is reported like a missing UNE.
    if (!lecteur.positionner(g + 1) || !trouver_chaine_dans_fichier(lecteur, "'UNE+", u)) {
        std::fputs(MSG_UNE_ABSENT, stderr);
        return false;
    }
    std::uint64_t e = 0;
    // The reader is already past "'UNE+", so the next unreleased apostrophe is the one that ends
    // this segment, not the one that opens it.
    if (!trouver_chaine_dans_fichier(lecteur, "'", e)) {
        std::fputs(MSG_FIN_UNE_ABSENTE, stderr);
        return false;
    }

    if (!travail.creer()) {
        ecrire_message_fichier(MSG_CREATION_DEBUT, travail.chemin(), MSG_FIN_LIGNE);
        return false;
    }
    if (!copier_groupe_et_lire_champs(lecteur, chemin_interchange, travail, g, e, elements)) {
        // From creation on, a failure must remove the work file; elements may then be partly
        // filled and are not to be used. On success the file stays, closed, for the caller.
        lecteur.fermer();
        travail.supprimer();
        return false;
    }
    lecteur.fermer();
    return true;
}
