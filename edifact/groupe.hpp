// Finding the first functional group of an interchange, as any EDIFACT
// reader finds it, for the verifier and the interchange signer alike.
#pragma once

#include <cstdint>
#include <string>

#include "commun/echec.hpp"
#include "lecture_interchange/lecteur_fichier.hpp"
#include "edifact/segments.hpp"

// From the start of the file, reads the interchange's header and finds the
// first group right after it. Only this may come before the UNG segment, in
// this order: line breaks, a UNA that declares the ordinary separators,
// line breaks, one UNB segment, line breaks. An interchange holds groups or
// messages, never both, so anything else there (a blank, a byte-order mark,
// a message, a second UNB) would be a group or a segment that some reader
// takes first while this one would verify the group behind it.
//
// Found: the reader then stands on the UNG tag. Otherwise fails with the
// UNA's separators, the bytes found instead of the group and where, or,
// when no group follows at all, that there is none. Looking for one
// abandons the reader's copy, which is then of no use. With unb, the first
// bytes of the UNB segment, when there is one, are kept there (enough for
// its first data elements); with ung, those of the UNG.
Resultat<> trouver_debut_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin,
                                   std::string* unb = nullptr, std::string* ung = nullptr);

// From the reader's position (the tag of UNG), finds the first UNE segment,
// then the unreleased terminator that ends it; fails saying which is
// missing.
Resultat<> trouver_fin_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin);

// The failure of a step that read the file: its message, unless what
// failed was reading the file itself (a directory, an I/O error): that is
// said instead, as echec_lecture_fichier() says it.
Echec echec_de_recherche(const LecteurFichier& lecteur, const char* chemin, const char* message);

// The file itself could not be read: its path and the system's cause.
Echec echec_lecture_fichier(const LecteurFichier& lecteur, const char* chemin);
