#!/bin/sh
# bloc_du_readme.sh README NOM [LANGAGE]
# Prints the code blocks marked "<!-- essai : NOM -->" (each the fenced
# block of LANGAGE, sh by default, right after its marker), in order, as
# they are written. Given a README.md, reads it and then every guide of
# the doc/ folder beside it, in the byte order of their names; given
# another file, reads that file alone.
set -eu
# The order of the guides, and the matching, the same in every locale.
LC_ALL=C
export LC_ALL
readme=$1 nom=$2 langage=${3:-sh}
set -- "$readme"
case $readme in
README.md | */README.md)
    for guide in "$(dirname "$readme")"/doc/*.md; do
        [ -f "$guide" ] && set -- "$@" "$guide"
    done
    ;;
esac
awk -v marque="<!-- essai : $nom -->" -v debut="\`\`\`$langage" '
    FNR == 1 { marque_vue = 0; dedans = 0 }
    $0 == marque { marque_vue = 1; next }
    marque_vue && $0 == debut { dedans = 1; marque_vue = 0; next }
    dedans && /^```$/ { dedans = 0; next }
    dedans { print }' "$@"
