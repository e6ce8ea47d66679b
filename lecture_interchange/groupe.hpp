// Finding the first functional group of an interchange, as any EDIFACT
// reader finds it, for the verifier and the interchange signer alike.
#pragma once

#include <cstdint>

#include "lecteur_fichier.hpp"
#include "segments.hpp"

// From the start of the file, passes a UNA that declares the ordinary
// separators and finds the first UNG segment: g receives the offset of its
// tag, where the reader then stands. Gives false, having written the
// message, when the UNA declares others or when there is no UNG.
bool trouver_debut_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, const char* chemin, std::uint64_t& g);

// From the reader's position (the tag of UNG), finds the first UNE segment,
// then the unreleased terminator that ends it, whose offset e receives.
// Gives nothing when found, else the message that says which is missing.
const char* trouver_fin_du_groupe(LecteurFichier& lecteur, CurseurSegments& curseur, std::uint64_t& e);

// Writes the message of a step that failed, unless what failed was reading
// the file itself (a directory, an I/O error): that is said instead, with
// its path. Returns false.
bool signaler_echec(const LecteurFichier& lecteur, const char* chemin, const char* message);
