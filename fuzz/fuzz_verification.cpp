// Everything after the extraction (key check, decoding, recovery, verdict)
// on elements built around those of a valid interchange.
//
// Input: up to four parts separated by the two bytes FF FE: the date and
// time, the key text, the signature text, the group (whose digest goes with
// it). A missing part keeps the valid value.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "fuzz/commun_fuzz.hpp"
#include "verification/verification.hpp"

namespace {

struct Reference {
    ElementsSignature elements;
    std::string cle_attendue;
};

const Reference& reference()
{
    static const Reference valeurs = [] {
        Reference r;
        if (!recuperer_elements_signature(INTERCHANGE_DEMO, r.elements)) std::abort();
        r.cle_attendue = base64_de(lire_fichier(CLE_PUBLIQUE_DEMO));
        return r;
    }();
    return valeurs;
}

std::vector<std::string_view> decouper(std::string_view donnees)
{
    std::vector<std::string_view> parties;
    for (std::size_t debut = 0;;) {
        const std::size_t fin = donnees.find("\xFF\xFE", debut);
        parties.push_back(donnees.substr(debut, fin == std::string_view::npos ? fin : fin - debut));
        if (fin == std::string_view::npos || parties.size() == 4) break;
        debut = fin + 2;
    }
    return parties;
}

template <std::size_t N> void remplacer(std::array<char, N>& champ, std::string_view texte)
{
    champ.fill('\0');
    std::memcpy(champ.data(), texte.data(), std::min(texte.size(), N - 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    taire_sorties();
    reference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const Reference& valide = reference();
    ElementsSignature elements = valide.elements;
    const auto parties = decouper({reinterpret_cast<const char*>(donnees), taille});
    if (parties.size() > 0) remplacer(elements.date_heure, parties[0]);
    if (parties.size() > 1) remplacer(elements.cle_hexa, parties[1]);
    if (parties.size() > 2) remplacer(elements.signature_hexa, parties[2]);
    if (parties.size() > 3) {
        const std::string_view groupe = parties[3];
        if (EVP_Digest(groupe.data(), groupe.size(), elements.empreinte_groupe.data(), nullptr, EVP_sha256(),
                       nullptr) != 1)
            std::abort();
    }

    Confiance confiance{valide.cle_attendue};
    const int statut = statut_de_sortie(rendre_verdict(elements, confiance));
    if (statut != 0 && statut != 1) __builtin_trap();
    return 0;
}
