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

CXX=${CXX:-clang++} cmake -S "$racine" -B "$build" -DSIGNATURE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

mkdir -p "$build/artefacts"
# One target: its own working corpus (so that the seeds in the repository
# stay as they are), its log; non-zero when it finds a fault.
fuzzer() { # CIBLE
    cible=$1
    corpus="$build/corpus/$cible"
    mkdir -p "$corpus"
    journal="$build/fuzz_$cible.log"
    if ! "$build/fuzz/fuzz_$cible" -max_total_time="$secondes" -print_final_stats=1 \
        -artifact_prefix="$build/artefacts/${cible}_" "$corpus" "$racine/fuzz/corpus/$cible" \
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
for cible in extraction hexa verification aller_retour; do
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
