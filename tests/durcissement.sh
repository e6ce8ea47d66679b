#!/bin/sh
# durcissement.sh SOURCES CONSTRUCTION PROGRAMME...
# Checks each program for Debian's hardening (PIE, full RELRO, stack
# protector, fortified calls) and for the absence of any path of the build
# machine inside it.
set -u
sources=$1 construction=$2
shift 2
echecs=0
echouer() { echo "ÉCHEC $1 : $2" >&2; echecs=$((echecs + 1)); }

for programme in "$@"; do
    nom=$(basename "$programme")
    LC_ALL=C readelf -hW "$programme" | grep -q 'Type:.*DYN' || echouer "$nom" "pas un exécutable PIE"
    LC_ALL=C readelf -lW "$programme" | grep -q 'GNU_RELRO' || echouer "$nom" "pas de RELRO"
    LC_ALL=C readelf -dW "$programme" | grep -Eq 'BIND_NOW|Flags:.* NOW' || echouer "$nom" "pas de liaison immédiate (-z now)"
    symboles=$(LC_ALL=C readelf --dyn-syms -W "$programme")
    printf '%s\n' "$symboles" | grep -q '__stack_chk_fail' || echouer "$nom" "pas de protection de pile"
    printf '%s\n' "$symboles" | grep -Eq '__[a-z]+_chk' || echouer "$nom" "aucun appel fortifié (_FORTIFY_SOURCE)"
    for chemin in "$sources" "$construction"; do
        grep -q -F -- "$chemin" "$programme" && echouer "$nom" "contient le chemin $chemin"
    done
done
[ "$echecs" -eq 0 ] && echo "durcissement vérifié : $*"
[ "$echecs" -eq 0 ]
