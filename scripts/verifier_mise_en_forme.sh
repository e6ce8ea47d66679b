#!/bin/sh
# verifier_mise_en_forme.sh
# Checks that every tracked C++ file (every one under the sources, outside
# a git checkout) is formatted as .clang-format says; lists those that are
# not, and fails. clang-format -i on them puts them right.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
liste=$(mktemp)
if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.hpp' '*.h' >"$liste"
else
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print >"$liste"
fi
erreurs=$(mktemp)
trap 'rm -f "$liste" "$erreurs"' EXIT
# One run for all: the files it finds wrong are those its errors name.
if ! tr '\n' '\0' <"$liste" | xargs -0 clang-format --dry-run --Werror 2>"$erreurs"; then
    echo "Fichiers mal mis en forme (clang-format -i pour les corriger) :" >&2
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' "$erreurs" | sort -u >&2
    [ -s "$erreurs" ] || echo "(clang-format n'a rien dit : est-il installé ?)" >&2
    exit 1
fi
echo "mise en forme : $(wc -l <"$liste") fichiers conformes à .clang-format"
