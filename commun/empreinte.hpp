// SHA-256 digest of a whole file, streamed through a fixed buffer.
#pragma once

#include <optional>

#include "signature.hpp"

// A message that names a file: prefixe, the path, suffixe.
struct MessageFichier {
    const char* prefixe;
    const char* suffixe;
};

struct MessagesEmpreinte {
    MessageFichier ouverture;
    MessageFichier lecture;
};

// Digests the file at chemin. On failure writes its message (and the
// library's report for a digest failure) to standard error and returns
// nothing.
std::optional<Empreinte> calculer_empreinte_fichier(const char* chemin, const MessagesEmpreinte& messages);
