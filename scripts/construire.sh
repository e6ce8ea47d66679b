#!/bin/sh
# Configures and builds in build/ (options passed on to cmake).
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/scripts/installer_dependances.sh"
cmake -S "$racine" -B "$racine/build" "$@" >/dev/null
cmake --build "$racine/build" -j "$(nproc)"
