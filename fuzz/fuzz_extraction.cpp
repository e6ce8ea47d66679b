// The extraction, exactly as the verifier runs it, on arbitrary interchanges.
#include <cstdint>
#include <cstring>

#include "commun_fuzz.hpp"
#include "extraction.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    taire_sorties();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string entree = repertoire_prive() + "interchange";
    ecrire_fichier(entree, {reinterpret_cast<const char*>(donnees), taille});

    FichierDeTravail travail(repertoire_prive(), "fuzz_extraction", ::getpid());
    ElementsSignature elements;
    const bool reussie = recuperer_elements_signature(entree.c_str(), travail, elements);

    // A failure leaves no work file; a success leaves one no larger than
    // the input, and three terminated texts.
    if (reussie != existe(travail.chemin())) __builtin_trap();
    if (reussie) {
        if (lire_fichier(travail.chemin()).size() > taille) __builtin_trap();
        if (elements.date_heure.back() != '\0' || elements.cle_hexa.back() != '\0' ||
            elements.signature_hexa.back() != '\0')
            __builtin_trap();
    }
    travail.supprimer();
    if (existe(travail.chemin())) __builtin_trap();
    return 0;
}
