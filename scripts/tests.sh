#!/bin/sh
# Installs what is missing, then builds and runs every test: the suite
# (with the valgrind check and the manual pages), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package built
# and run from a build for /usr, and a short run of each fuzz target
# (FUZZ_SECONDES seconds each, 60 by default).
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
scripts/installer_dependances.sh tests

echo "== Construction et tests" >&2
cmake --preset defaut >/dev/null
cmake --build --preset defaut -j "$(nproc)"
ctest --preset defaut -j "$(nproc)"

echo "== Tests sous AddressSanitizer et UndefinedBehaviorSanitizer" >&2
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j "$(nproc)"
ctest --preset sanitizers -j "$(nproc)"

echo "== Paquet Debian" >&2
cmake --preset paquet >/dev/null
cmake --build --preset paquet -j "$(nproc)"
ctest --preset paquet

echo "== Fuzzing" >&2
fuzz/lancer.sh "${FUZZ_SECONDES:-60}"
