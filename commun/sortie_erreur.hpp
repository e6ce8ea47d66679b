// The programs' own texts on standard error, in the encoding of the user's
// locale: standard error is read by people, standard output by programs.
#pragma once

// Reads the character locale from the environment (LC_ALL, else LC_CTYPE,
// else LANG): under a UTF-8 locale (C.UTF-8, fr_FR.UTF-8, en_US.utf8...),
// the texts passed to ecrire_message() are written in UTF-8; under any other
// (unset, C, POSIX, ISO-8859-1...), or before this is called, as the
// ISO-8859-1 bytes they are.
void adopter_codage_des_messages();

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Where the messages go: standard error, or, while dire_d_un_seul_appel()
// runs, the text it gathers.
std::FILE* flux_des_messages();

// An ISO-8859-1 text in UTF-8: each byte above 0x7F becomes two.
std::string latin1_vers_utf8(std::string_view latin1);
// One of the programs' own texts kept in UTF-8 (a journal's), as the
// messages are written: as it is under a UTF-8 locale, else each character
// of ISO-8859-1 back to its byte; any other byte is left as it is.
std::string texte_utf8_des_messages(std::string_view utf8);

// Writes one of the programs' own texts, given in ISO-8859-1, to the
// messages' stream (standard error), in UTF-8 under a UTF-8 locale and as
// the bytes it is under any other. What comes from outside (paths, key
// text, the library's reports) is written with fputs as it is, never
// converted.
void ecrire_message(const char* texte_latin1);
// The system's cause of a failure, on a line of its own after the message
// it explains: "Cause : <what errno says> (<its name>)"; nothing for 0.
void ecrire_cause(int erreur);
// That line, in ISO-8859-1; empty for 0.
std::string ligne_de_cause(int erreur);

// The same to another stream: standard output, for what only people read
// there (--help, --version), never for what programs parse (a verdict).
void ecrire_texte(std::FILE* flux, const char* texte_latin1);

// Writes text that comes from outside (a path, bytes of the input) to
// standard error with its control bytes (below 0x20, and 0x7F) shown as
// \xNN, so that it can neither forge a line of the log nor drive the
// terminal of whoever reads it; any other byte is written as it is.
void ecrire_texte_echappe(std::string_view texte);
// The same on another stream: standard output, for what only people read
// there.
void ecrire_texte_echappe(std::FILE* flux, std::string_view texte);
// The text as ecrire_texte_echappe() writes it.
std::string texte_echappe(std::string_view texte);

// Runs ecrire with the messages gathered, then writes them to standard
// error in one call (under systemd, one line of the journal each); gives
// what was written.
std::string dire_d_un_seul_appel(const std::function<void()>& ecrire);

// Writes prefixe, then chemin, then suffixe to standard error: the shape of
// every message that names a file. The path is written as
// ecrire_texte_echappe() writes it; the two texts around it as
// ecrire_message() writes them.
void ecrire_message_fichier(const char* prefixe, const char* chemin, const char* suffixe);
