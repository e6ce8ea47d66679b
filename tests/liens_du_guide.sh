#!/bin/sh
# liens_du_guide.sh README
# Every link of the README and of the guides beside it (doc/*.md) to
# another page or one of its sections leads somewhere: the file exists,
# and the section is one of its headings, named as the page shows it (lower
# case, punctuation dropped, spaces as hyphens).
set -eu
LC_ALL=C.UTF-8
export LC_ALL
racine=$(cd "$(dirname "$1")" && pwd)
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

# ancres PAGE : the anchors of its headings, outside fenced blocks.
ancres() {
    awk '/^```/ { dedans = !dedans; next } !dedans && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
        sed 's/.*/\L&/; s/[^[:alnum:]_ -]//g; s/ /-/g'
}

fautes=0 liens=0
for page in "$racine/README.md" "$racine"/doc/*.md; do
    dossier=$(dirname "$page")
    # Links outside fenced blocks, one a line: the target between ( and ).
    cibles=$(awk '/^```/ { dedans = !dedans; next } !dedans' "$page" |
        grep -o '\]([^) ]*)' | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)
    for cible in $cibles; do
        liens=$((liens + 1))
        fichier=${cible%%#*} ancre=
        case $cible in *'#'*) ancre=${cible#*#} ;; esac
        if [ -z "$fichier" ]; then fichier=$page; else fichier=$dossier/$fichier; fi
        if [ ! -f "$fichier" ]; then
            echo "ÉCHEC : ${page#"$racine"/} : $cible : page absente" >&2
            fautes=$((fautes + 1))
        elif [ -n "$ancre" ] && ! ancres "$fichier" | grep -qxF -- "$ancre"; then
            echo "ÉCHEC : ${page#"$racine"/} : $cible : section absente" >&2
            fautes=$((fautes + 1))
        fi
    done
done
[ "$liens" -gt 0 ] || echouer "aucun lien trouvé"
[ "$fautes" -eq 0 ] || echouer "$fautes lien(s) qui ne mènent nulle part"
echo "liens du guide : $liens, tous menant à leur page et à leur section"
