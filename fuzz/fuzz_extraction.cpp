// The extraction, exactly as the verifier runs it, on arbitrary interchanges.
#include <cstdint>
#include <cstring>

#include "fuzz/commun_fuzz.hpp"
#include "verification/extraction.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    taire_sorties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string entree = repertoire_prive() + "interchange";
    ecrire_fichier(entree, {reinterpret_cast<const char*>(donnees), taille});

    ElementsSignature elements;
    const bool reussie = static_cast<bool>(recuperer_elements_signature(entree.c_str(), elements));

    // A success leaves three terminated texts.
    if (reussie && (elements.date_heure.back() != '\0' || elements.cle_hexa.back() != '\0' ||
                    elements.signature_hexa.back() != '\0'))
        __builtin_trap();
    return 0;
}
