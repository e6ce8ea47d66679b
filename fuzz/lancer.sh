#!/bin/bash
# lancer.sh SECONDES
# Builds every fuzz target (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, the code's asserts kept) and runs each for
# SECONDES seconds from the seed corpus. Exits non-zero as soon as a target finds a fault; the input
# that caused it is kept in build-fuzz/artefacts/.
set -eu
secondes=${1:?usage : lancer.sh SECONDES}
racine=$(cd "$(dirname "$0")/.." && pwd)
build="$racine/build-fuzz"

. "$racine/scripts/etape.sh"

etape_discrete "configuration des cibles de fuzzing" env CXX="${CXX:-clang++}" cmake -S "$racine" -B "$build" \
    -DSIGNATURE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only"
# The targets, and only them: the programs are built and tested elsewhere.
cibles="extraction hexa verification aller_retour"
# shellcheck disable=SC2046
etape_discrete "construction des cibles de fuzzing" cmake --build "$build" -j "$(nproc)" \
    --target $(printf 'fuzz_%s ' $cibles)

mkdir -p "$build/artefacts"

# The seeds too large to keep in the repository, made here: interchanges
# whose segments start or end at the reader's buffer edge (128 KiB), and a
# group larger than the buffer, so that the reader's second thread and its
# buffer switches are fuzzed too. The small, hand-made seeds stay in
# fuzz/corpus/.
graines="$build/graines"
CAPACITE=131072
des_a() { head -c "$1" /dev/zero | tr '\0' A; }
# bourrer SOURCE MOTIF CIBLE SORTIE [SEGMENT]: puts filler just before the
# first MOTIF so that it starts at offset CIBLE: a segment of its own
# ('FTX+AAA...) or, without SEGMENT, bare A's (inside the UNB, before UNG).
bourrer() {
    contenu=$(cat "$1")
    position=$(grep -abo -- "$2" "$1" | head -n 1 | cut -d: -f1)
    if [ -n "${5:-}" ]; then
        bourre="'FTX+$(des_a $(($3 - position - 5)))"
    else
        bourre=$(des_a $(($3 - position)))
    fi
    printf '%s%s%s' "${contenu:0:position}" "$bourre" "${contenu:position}" >"$4"
}
preparer_graines() {
    rm -rf "$graines"
    mkdir -p "$graines/extraction" "$graines/aller_retour"
    demo="$racine/demo/interchange_demo.edi"
    cp "$demo" "$graines/extraction/demo.edi"
    cp "$racine/tests/donnees/iftsta_1.edi" "$graines/extraction/iftsta_1_sans_autack.edi"
    cp "$racine/tests/donnees/iftsta_2.edi" "$graines/extraction/iftsta_2_sans_autack.edi"
    bourrer "$demo" "'UNG+" $((CAPACITE - 4)) "$graines/extraction/bord_ung"
    bourrer "$demo" "'UNE+" $((CAPACITE - 4)) "$graines/extraction/bord_une" segment
    bourrer "$demo" "'UNE+" $((CAPACITE - 25)) "$graines/extraction/bord_fin_une" segment
    bourrer "$demo" "'USR+" $((CAPACITE - 4)) "$graines/extraction/bord_usr" segment
    bourrer "$demo" "'USY+" $((CAPACITE - 4)) "$graines/extraction/bord_usy" segment
    bourrer "$demo" "'UNE+" 200000 "$graines/extraction/grand_groupe" segment
    # The round trip's input: the UNB's last element, FF FE, the group's
    # content, FF FE, what follows the group.
    separateur=$(printf '\377\376')
    printf '%s%s%s%s%s' "$(des_a $((CAPACITE - 80)))" "$separateur" "UNH+1+X'FTX+A'UNT+2+1'" "$separateur" \
        "UNZ+1+1'" >"$graines/aller_retour/bord_ung"
    for bord in une:120 fin_une:100 unz:60; do
        printf '%s%s%s%s%s' "X" "$separateur" "UNH+1+X'FTX+$(des_a $((CAPACITE - ${bord#*:})))'UNT+2+1'" \
            "$separateur" "UNZ+1+1'" >"$graines/aller_retour/bord_${bord%:*}"
    done
    printf '%s%s%s%s%s' "X" "$separateur" "FTX+$(des_a 200000)'" "$separateur" "UNZ+1+1'" \
        >"$graines/aller_retour/grand_groupe"
}
preparer_graines
# One target: its own working corpus (so that the seeds in the repository
# stay as they are), its log; non-zero when it finds a fault.
fuzzer() { # CIBLE
    cible=$1
    corpus="$build/corpus/$cible"
    mkdir -p "$corpus"
    journal="$build/fuzz_$cible.log"
    if ! "$build/fuzz/fuzz_$cible" -max_total_time="$secondes" -print_final_stats=1 \
        -artifact_prefix="$build/artefacts/${cible}_" "$corpus" "$racine/fuzz/corpus/$cible" \
        $([ -d "$graines/$cible" ] && echo "$graines/$cible") \
        >"$journal" 2>&1; then
        tail -n 60 "$journal" >&2
        echo "fuzz_$cible : défaut trouvé (journal : $journal)" >&2
        return 1
    fi
    echo "fuzz_$cible : $secondes s" >&2
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$journal" >&2 || true
}

# Each target is one thread: as many run at once as there are processors.
paralleles=$(nproc)
echec=0
en_cours=0
for cible in $cibles; do
    fuzzer "$cible" &
    en_cours=$((en_cours + 1))
    if [ "$en_cours" -ge "$paralleles" ]; then
        wait -n || echec=1
        en_cours=$((en_cours - 1))
    fi
done
while [ "$en_cours" -gt 0 ]; do
    wait -n || echec=1
    en_cours=$((en_cours - 1))
done
exit "$echec"
