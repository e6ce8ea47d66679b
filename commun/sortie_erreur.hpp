// The programs' own texts on standard error, in the encoding of the user's
// locale: standard error is read by people, standard output by programs.
#pragma once

// Reads the character locale from the environment (LC_ALL, else LC_CTYPE,
// else LANG): under a UTF-8 locale (C.UTF-8, fr_FR.UTF-8, en_US.utf8...),
// the texts passed to ecrire_message() are written in UTF-8; under any other
// (unset, C, POSIX, ISO-8859-1...), or before this is called, as the
// ISO-8859-1 bytes they are.
void adopter_codage_des_messages();

// Writes one of the programs' own texts, given in ISO-8859-1, to standard
// error. What comes from outside (paths, key text, the library's reports)
// is written with fputs as it is, never converted.
void ecrire_message(const char* texte_latin1);
