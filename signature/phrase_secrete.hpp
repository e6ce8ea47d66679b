// The pass phrase of an encrypted private key, taken from where the
// command line says (openssl's forms file:, fd:, env:) instead of the
// library's prompt, for a signer that runs with no one at a terminal.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "commun/echec.hpp"

// The option that names the source.
inline constexpr std::string_view OPTION_PHRASE_SECRETE = "--phrase-secrete";

// Whether the source is one the command line cannot take as written: an
// fd: that names no descriptor (fd:abc, fd:-1), a usage error rather than
// a source that could not be read.
bool source_mal_formee(std::string_view source);

// Held in a fixed buffer, wiped when it goes.
class PhraseSecrete {
public:
    PhraseSecrete() = default;
    ~PhraseSecrete();
    PhraseSecrete(const PhraseSecrete&) = delete;
    PhraseSecrete& operator=(const PhraseSecrete&) = delete;

    // Reads the pass phrase from source: file:CHEMIN (its first line),
    // fd:N (the first line read from descriptor N) or env:VARIABLE. The
    // form pass:, which would put it where any user sees it (ps), is
    // refused. Fails when the source is refused, unknown or unreadable,
    // or has not given its whole line within 5 seconds (a pipe).
    Resultat<> lire(std::string_view source);
    // Takes the text itself, where the user chose to write it (a PIN in a
    // token's URI); fails when it is too long.
    Resultat<> lire_texte(std::string_view texte);

    std::string_view texte() const { return {texte_.data(), taille_}; }
    // Wipes the buffer, as soon as the key is unlocked.
    void effacer();

private:
    using Horloge = std::chrono::steady_clock;
    // False, with errno when a read failed (0 when the line is too long,
    // ETIMEDOUT when the deadline came first).
    bool lire_ligne(int fd, Horloge::time_point echeance);

    std::array<char, 1024> texte_{};
    std::size_t taille_ = 0;
};
