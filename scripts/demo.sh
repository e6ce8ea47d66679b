#!/bin/sh
# Installs what is missing, builds, and verifies the demo interchange.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/scripts/construire.sh" >/dev/null
echo "\$ controler_signature demo/interchange_demo.edi"
"$racine/build/controler_signature/controler_signature" "$racine/demo/interchange_demo.edi"
