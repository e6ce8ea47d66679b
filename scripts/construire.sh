#!/bin/sh
# Configures and builds in build/.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
scripts/installer_dependances.sh
cmake --preset defaut >/dev/null
cmake --build --preset defaut -j "$(nproc)"
