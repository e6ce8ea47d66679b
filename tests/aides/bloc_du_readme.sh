#!/bin/sh
# bloc_du_readme.sh README NOM [LANGAGE]
# Prints the README's code blocks marked "<!-- essai : NOM -->" (each the
# fenced block of LANGAGE, sh by default, right after its marker), in
# order, as they are written there.
set -eu
awk -v marque="<!-- essai : $2 -->" -v debut="\`\`\`${3:-sh}" '
    $0 == marque { marque_vue = 1; next }
    marque_vue && $0 == debut { dedans = 1; marque_vue = 0; next }
    dedans && /^```$/ { dedans = 0; next }
    dedans { print }' "$1"
