#!/bin/sh
# pages_de_manuel.sh PAGE...
# Each manual page renders with groff without a single warning, in UTF-8
# and in Latin-1, and shows its sections.
set -u
echecs=0
for page in "$@"; do
    # Silent in UTF-8, and under a non-UTF-8 locale, where man renders the
    # page in Latin-1: a character outside it would draw a warning there.
    avertissements=$(groff -man -Tutf8 -k -ww -z "$page" 2>&1
        preconv -e utf-8 "$page" | LC_ALL=C groff -man -Tlatin1 -ww -z 2>&1)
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
