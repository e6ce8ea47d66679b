#!/bin/sh
# Installs what is missing, builds, then runs the whole path on the demo
# data: sign the demo group with the demo key, assemble the interchange with
# its AUTACK, and verify it; then sign the whole demo interchange in one
# command, and verify it. Each stage says what it does; the output of
# apt and of the compiler is shown only when a stage fails. The programs'
# standard output is ISO-8859-1: it is converted here for a UTF-8 terminal.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
build="$racine/build"
demo="$racine/demo"
interchange="$build/interchange_demo_signe.edi"
journal=$(mktemp)
trap 'rm -f "$journal"' EXIT

# etape MESSAGE COMMANDE... : runs the command quietly, or shows its output
# and stops when it fails.
etape() {
    message=$1
    shift
    printf '%s... ' "$message"
    if "$@" >"$journal" 2>&1; then
        echo "fait."
    else
        echo "échec :"
        cat "$journal"
        exit 1
    fi
}

afficher() { iconv -f ISO-8859-1 -t UTF-8; }

etape "Installation des paquets nécessaires (s'il en manque)" scripts/installer_dependances.sh
etape "Configuration de la construction" cmake --preset defaut
etape "Construction des programmes" cmake --build --preset defaut -j "$(nproc)" \
    --target controler_signature calculer_signature signer_interchange assembler_interchange

echo
echo "Signature du groupe de démonstration avec la clé de démonstration :"
echo "\$ calculer_signature demo/groupe_demo.edi demo/cle_privee_demo.pem"
sortie=$("$build/calculer_signature/calculer_signature" "$demo/groupe_demo.edi" "$demo/cle_privee_demo.pem")
printf '%s\n' "$sortie" | afficher
date_heure=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '1s/.* : //p')
signature=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '2s/.* : //p')

echo
echo "Assemblage de l'interchange : UNB, le groupe, puis l'AUTACK qui porte la date, la clé publique et la signature."
"$build/outils/assembler_interchange" "$demo/groupe_demo.edi" "$date_heure" "$demo/cle_publique_demo.pem" \
    "$signature" "UNB+UNOA:1+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+00000000044975++IFTSTA'" >"$interchange"
echo "(interchange assemblé : build/interchange_demo_signe.edi)"

echo
echo "Vérification de l'interchange :"
echo "\$ controler_signature build/interchange_demo_signe.edi"
"$build/controler_signature/controler_signature" "$interchange" | afficher

echo
echo "Signature d'un interchange entier en une commande (groupe trouvé, AUTACK écrit, UNZ mis à jour) :"
echo "\$ signer_interchange demo/interchange_a_signer.edi build/interchange_signe_en_une_fois.edi demo/cle_privee_demo.pem"
"$build/signer_interchange/signer_interchange" "$demo/interchange_a_signer.edi" \
    "$build/interchange_signe_en_une_fois.edi" "$demo/cle_privee_demo.pem"
echo "\$ controler_signature build/interchange_signe_en_une_fois.edi"
"$build/controler_signature/controler_signature" "$build/interchange_signe_en_une_fois.edi" | afficher
