#!/bin/sh
# Installs what is missing, builds, then runs the whole path on the demo
# data: sign the demo group with the demo key, assemble the interchange with
# its AUTACK, and verify it. The programs write ISO-8859-1; the display here
# is converted for a UTF-8 terminal.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
"$racine/scripts/construire.sh" >/dev/null
build="$racine/build"
demo="$racine/demo"
interchange="$build/interchange_demo_signe.edi"

afficher() { iconv -f ISO-8859-1 -t UTF-8; }

echo "\$ calculer_signature demo/groupe_demo.edi demo/cle_privee_demo.pem"
sortie=$("$build/calculer_signature/calculer_signature" "$demo/groupe_demo.edi" "$demo/cle_privee_demo.pem")
printf '%s\n' "$sortie" | afficher
date_heure=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '1s/.* : //p')
signature=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '2s/.* : //p')

"$build/outils/assembler_interchange" "$demo/groupe_demo.edi" "$date_heure" "$demo/cle_publique_demo.pem" \
    "$signature" "UNB+UNOA:1+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+00000000044975++IFTSTA'" >"$interchange"
echo "(interchange assemblé : build/interchange_demo_signe.edi)"

echo "\$ controler_signature build/interchange_demo_signe.edi"
"$build/controler_signature/controler_signature" "$interchange" 2>&1 | afficher
