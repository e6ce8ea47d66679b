#!/bin/sh
# inclusions_relatives.sh SCRIPT
# The build's check of includes: one whose path climbs through ".." is
# refused, whatever its spelling, with the file and the line; one that
# only looks like it passes; a build tree's files are not the project's.
set -eu
script=$1
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
# CMake wraps its messages: words are looked for whatever the line breaks.
contient() { printf '%s\n' "$1" | tr -s ' \n' '  ' | grep -qF -- "$(printf '%s' "$2" | tr -s ' ')"; }
verifier() {
    cmake -DSOURCES="$travail/projet" -DCONSTRUCTION="$travail/projet/construction" \
        -DTEMOIN="$travail/temoin" -P "$script" 2>&1
}

mkdir -p "$travail/projet/commun" "$travail/projet/edifact" "$travail/projet/construction" "$travail/projet/ancien"
touch "$travail/projet/ancien/CMakeCache.txt"
# Included from the root, or names with dots that climb nowhere.
printf '#include "commun/fichier.hpp"\n#include "commun/a..b.hpp"\n#include <vector>\n' >"$travail/projet/edifact/bon.cpp"
# What belongs to a build tree, this one or another.
printf '#include "../x.hpp"\n' >"$travail/projet/construction/genere.hpp"
printf '#include "../x.hpp"\n' >"$travail/projet/ancien/genere.hpp"
sortie=$(verifier) || echouer "sources sans « .. » refusées : $sortie"
[ -f "$travail/temoin" ] || echouer "témoin non écrit"

for inclusion in '#include "../commun/fichier.hpp"' '#  include <../fichier.hpp>' \
    '	#include "commun/../edifact/segments.hpp"' '#include ".."'; do
    printf '// commentaire\n%s\n' "$inclusion" >"$travail/projet/edifact/segments.in"
    if sortie=$(verifier); then
        echouer "« $inclusion » accepté"
    fi
    contient "$sortie" "edifact/segments.in : $(printf '%s' "$inclusion" | sed 's/^[[:space:]]*//')" ||
        echouer "« $inclusion » : le refus ne nomme ni le fichier ni la ligne : $sortie"
done
echo "inclusions par « .. » refusées, fichier et ligne nommés ; arbres de construction ignorés"
