#!/bin/sh
# Installs what is missing, then builds and runs every test: the suite
# (with the valgrind check and the manual pages), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package built
# and run from a build for /usr (hardened, and the same to the bit when built
# from two directories), a plain build with g++ and the sanitizer flags
# (warnings are not errors there), and a short run of each fuzz target
# (FUZZ_SECONDES seconds each, 40 by default).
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
tests/paquet_debian.sh build-paquet demo build/outils/assembler_interchange
scripts/paquet_reproductible.sh

echo "== Construction ordinaire avec g++ et les sanitizers (sans -Werror)" >&2
cmake -S . -B build-gxx-sanitizers -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS='-fsanitize=address,undefined' >/dev/null
cmake --build build-gxx-sanitizers -j "$(nproc)"

echo "== Fuzzing" >&2
fuzz/lancer.sh "${FUZZ_SECONDES:-40}"
