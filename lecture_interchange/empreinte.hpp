// SHA-256 digests: of a whole file, read by the interchange reader (the
// reading and the digest overlap, one on each processor), and of bytes
// held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "commun/echec.hpp"

// A SHA-256 digest.
inline constexpr std::size_t TAILLE_EMPREINTE = 32;
using Empreinte = std::array<unsigned char, TAILLE_EMPREINTE>;

// The digest of bytes in memory; nothing when the library fails.
std::optional<Empreinte> empreinte_sha256(std::span<const unsigned char> octets);
std::optional<Empreinte> empreinte_sha256(std::string_view octets);

// A message that names a file: prefixe, the path, suffixe.
struct MessageFichier {
    const char* prefixe;
    const char* suffixe;
};

struct MessagesEmpreinte {
    MessageFichier ouverture;
    MessageFichier lecture;
};

// Digests the file at chemin; fails with the message that says what could
// not be done: opening, reading (each with its cause), or the digest (with
// the library's report).
Resultat<Empreinte> calculer_empreinte_fichier(const char* chemin, const MessagesEmpreinte& messages);
