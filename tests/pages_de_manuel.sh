#!/bin/sh
# pages_de_manuel.sh PAGE...
# Each manual page renders with groff without a single warning, and shows
# its sections.
set -u
echecs=0
for page in "$@"; do
    avertissements=$(groff -man -Tutf8 -k -ww -z "$page" 2>&1)
    rendu=$(groff -man -Tutf8 -k -P-cbou "$page" 2>/dev/null)
    if [ -n "$avertissements" ]; then
        echo "ÉCHEC $page :" >&2
        echo "$avertissements" >&2
        echecs=$((echecs + 1))
    fi
    for section in NOM SYNOPSIS DESCRIPTION MESSAGES "CODE DE SORTIE" EXEMPLES; do
        if ! printf '%s\n' "$rendu" | grep -q "^$section"; then
            echo "ÉCHEC $page : section $section absente" >&2
            echecs=$((echecs + 1))
        fi
    done
done
[ "$echecs" -eq 0 ]
