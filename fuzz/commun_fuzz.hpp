// What the fuzz targets share: a private directory for their files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

// A directory of the fuzzing process's own, removed when it exits.
inline const std::string& repertoire_prive()
{
    static const std::string repertoire = [] {
        std::string modele = (std::filesystem::temp_directory_path() / "fuzz_signature_XXXXXX").string();
        if (::mkdtemp(modele.data()) == nullptr) std::abort();
        static const std::string a_supprimer = modele;
        std::atexit([] {
            std::error_code ignoree;
            std::filesystem::remove_all(a_supprimer, ignoree);
        });
        return modele + "/";
    }();
    return repertoire;
}

inline void ecrire_fichier(const std::string& chemin, std::string_view contenu)
{
    std::ofstream fichier(chemin, std::ios::binary | std::ios::trunc);
    fichier.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    if (!fichier) std::abort();
}

inline std::string lire_fichier(const std::string& chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(fichier), {});
}

// The Base64 body of a PEM block, on one line.
inline std::string base64_de(const std::string& pem)
{
    std::string base64;
    const std::size_t debut = pem.find('\n') + 1;
    const std::size_t fin = pem.find("-----END");
    for (std::size_t i = debut; i < fin; ++i) {
        if (pem[i] != '\n' && pem[i] != '\r') base64 += pem[i];
    }
    return base64;
}

inline bool existe(const char* chemin)
{
    return ::access(chemin, F_OK) == 0;
}

// Verdicts and messages are not what is being examined.
inline void taire_sorties()
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}
