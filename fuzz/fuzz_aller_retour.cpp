// The round trip: an interchange built around the input is signed by
// signer_interchange, then checked by the verifier, both in this process.
// Whatever the input, a signed interchange verifies, and no longer does
// once a byte of its group is changed; a refused one leaves no output.
//
// Input: three parts separated by the two bytes FF FE: the UNB's last
// element (apostrophes and release characters taken out, so that the UNB
// stays whole and the group first), the group's content, and what follows the
// group. Apostrophes, release characters, line feeds and zero bytes come as
// they are; a group longer than the reader's buffer needs -max_len above it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz/commun_fuzz.hpp"
#include "signer_interchange/signature_interchange.hpp"
#include "verification/verification.hpp"

namespace {

constexpr std::string_view ENTETE_GROUPE = "UNG+IFTSTA+EMETTEUR+DESTINATAIRE+261215:1200+1+UN+D:07B'";

const std::string& cle_attendue()
{
    static const std::string cle = base64_de(lire_fichier(CLE_PUBLIQUE_DEMO));
    return cle;
}

std::string sortie_standard()
{
    static const std::string chemin = repertoire_prive() + "sortie_standard";
    return chemin;
}

// The verifier's standard output for the interchange at chemin.
std::string verdict(const std::string& chemin)
{
    if (std::freopen(sortie_standard().c_str(), "w", stdout) == nullptr) std::abort();
    ElementsSignature elements;
    Confiance confiance{cle_attendue()};
    if (recuperer_elements_signature(chemin.c_str(), elements)) statut_de_sortie(rendre_verdict(elements, confiance));
    std::fflush(stdout);
    return lire_fichier(sortie_standard());
}

std::string_view partie(std::string_view& donnees)
{
    const std::size_t fin = donnees.find("\xFF\xFE");
    const std::string_view resultat = donnees.substr(0, fin);
    donnees.remove_prefix(fin == std::string_view::npos ? donnees.size() : fin + 2);
    return resultat;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    taire_sorties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view reste(reinterpret_cast<const char*>(donnees), taille);
    std::string avant(partie(reste));
    for (char& c : avant) {
        if (c == '\'' || c == '?') c = 'x';
    }
    const std::string_view contenu = partie(reste);
    // Only the header may precede the group: what comes first goes into the
    // UNB's last element.
    const std::string interchange = "UNB+UNOA:1+EMETTEUR+DESTINATAIRE+" + avant + "'" + std::string(ENTETE_GROUPE) +
                                    std::string(contenu) + "'UNE+1+1'" + std::string(reste);

    const std::string entree = repertoire_prive() + "interchange";
    const std::string signe = repertoire_prive() + "signe";
    ecrire_fichier(entree, interchange);
    std::remove(signe.c_str());
    std::string nom = "fuzz_signature", argument_entree = entree, argument_sortie = signe, cle = CLE_PRIVEE_DEMO;
    char* argv[] = {nom.data(), argument_entree.data(), argument_sortie.data(), cle.data(), nullptr};
    if (statut_de_sortie(signer_interchange(4, argv, "")) != 0) {
        if (existe(signe.c_str())) __builtin_trap();
        return 0;
    }

    if (verdict(signe) != "Signature OK !\n") __builtin_trap();
    // One byte of the group's header changed: the group's digest changes.
    std::string modifie = lire_fichier(signe);
    const std::size_t g = modifie.find(ENTETE_GROUPE);
    if (g == std::string::npos) __builtin_trap();
    modifie[g + 4] = 'J';
    ecrire_fichier(signe, modifie);
    if (verdict(signe) != "Signature KO !\n") __builtin_trap();
    return 0;
}
