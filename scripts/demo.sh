#!/bin/sh
# Installs what is missing, builds, then runs the whole path on the demo
# data: sign the demo group with the demo key, assemble the interchange with
# its AUTACK, and verify it; then sign the whole demo interchange in one
# command, and verify it; then receive it into a deposit that answers with
# a signed acknowledgement of receipt, under a site key made for the demo,
# and check that acknowledgement as the sender would. Each stage says what
# it does; the output of
# apt and of the compiler is shown only when a stage fails. Every failure
# says which step failed and shows what the failing command wrote, and the
# script ends with status 1. The programs' standard output is ISO-8859-1:
# it is converted here for a UTF-8 terminal.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
build="$racine/build"
demo="$racine/demo"
interchange="$build/interchange_demo_signe.edi"
journal=$(mktemp)
sortie=$(mktemp)
trap 'rm -f "$journal" "$sortie"' EXIT

# echouer MESSAGE CODE: says which step failed, with its status and what the
# command wrote (both outputs), then stops.
echouer() {
    echo "échec (code $2) de l'étape « $1 » :"
    cat "$journal"
    echo "Démonstration arrêtée : l'étape « $1 » a échoué." >&2
    exit 1
}

# etape MESSAGE COMMANDE... : runs the command quietly, or shows its output
# and stops when it fails.
etape() {
    message=$1
    shift
    printf '%s... ' "$message"
    statut=0
    "$@" >"$journal" 2>&1 || statut=$?
    [ "$statut" -eq 0 ] || echouer "$message" "$statut"
    echo "fait."
}

# executer MESSAGE COMMANDE... : runs a command of the demonstration; its
# standard output is kept in $sortie, its standard error in $journal; a
# failure says which step failed, with everything the command wrote, and
# stops.
executer() {
    message=$1
    shift
    statut=0
    "$@" >"$sortie" 2>"$journal" || statut=$?
    if [ "$statut" -ne 0 ]; then
        cat "$sortie" >>"$journal"
        echouer "$message" "$statut"
    fi
}

# montrer MESSAGE COMMANDE... : the same, then shows what the command wrote
# (its standard output, ISO-8859-1, converted for a UTF-8 terminal; its
# standard error too, when no UTF-8 locale made it UTF-8 already).
montrer() {
    executer "$@"
    afficher <"$sortie"
    if [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then cat "$journal"; else afficher <"$journal"; fi
}

afficher() { iconv -f ISO-8859-1 -t UTF-8; }

etape "Installation des paquets nécessaires (s'il en manque)" scripts/installer_dependances.sh
etape "Configuration de la construction" cmake --preset defaut
etape "Construction des programmes" cmake --build --preset defaut -j "$(nproc)" \
    --target controler_signature calculer_signature signer_interchange assembler_interchange \
    recevoir_interchanges controler_accuse

echo
echo "Signature du groupe de démonstration avec la clé de démonstration :"
echo "\$ calculer_signature demo/groupe_demo.edi demo/cle_privee_demo.pem"
montrer "signature du groupe" "$build/calculer_signature/calculer_signature" "$demo/groupe_demo.edi" \
    "$demo/cle_privee_demo.pem"
date_heure=$(LC_ALL=C sed -n '1s/.* : //p' "$sortie")
signature=$(LC_ALL=C sed -n '2s/.* : //p' "$sortie")

echo
echo "Assemblage de l'interchange : UNB, le groupe, puis l'AUTACK qui porte la date, la clé publique et la signature."
executer "assemblage de l'interchange" "$build/outils/assembler_interchange" "$demo/groupe_demo.edi" "$date_heure" \
    "$demo/cle_publique_demo.pem" "$signature" \
    "UNB+UNOA:1+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+00000000044975++IFTSTA'"
cp "$sortie" "$interchange"
echo "(interchange assemblé : build/interchange_demo_signe.edi)"

echo
echo "Vérification de l'interchange :"
echo "\$ controler_signature build/interchange_demo_signe.edi"
montrer "vérification de l'interchange assemblé" "$build/controler_signature/controler_signature" "$interchange"

echo
echo "Signature d'un interchange entier en une commande (groupe trouvé, AUTACK écrit, UNZ mis à jour) :"
echo "\$ signer_interchange demo/interchange_a_signer.edi build/interchange_signe_en_une_fois.edi demo/cle_privee_demo.pem"
montrer "signature de l'interchange entier" "$build/signer_interchange/signer_interchange" \
    "$demo/interchange_a_signer.edi" "$build/interchange_signe_en_une_fois.edi" "$demo/cle_privee_demo.pem"
echo "\$ controler_signature build/interchange_signe_en_une_fois.edi"
montrer "vérification de l'interchange signé" "$build/controler_signature/controler_signature" \
    "$build/interchange_signe_en_une_fois.edi"

echo
echo "Réception avec accusé de réception : le site récepteur (ROTH-DE-IFTSTA) a sa propre clé, faite ici,"
echo "et répond à l'émetteur (EURPROD) par un accusé signé ; l'émetteur vérifie ce qu'il prouve."
site="$build/demo_reception"
etape "Préparation du dépôt de démonstration" rm -rf "$site"
etape "Création du dépôt" mkdir -p "$site/depot/arrivee"
etape "Création de la clé du site" openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 \
    -out "$site/cle_site.pem"
etape "Extraction de sa clé publique" openssl pkey -in "$site/cle_site.pem" -pubout -out "$site/cle_site_publique.pem"
printf 'partenaire EURPROD %s\n' "$demo/cle_publique_demo.pem" >"$site/partenaires_du_site"
printf 'partenaire ROTH-DE-IFTSTA %s\n' "$site/cle_site_publique.pem" >"$site/partenaires_de_l_emetteur"
etape "Dépôt de l'interchange signé" cp "$build/interchange_signe_en_une_fois.edi" "$site/depot/arrivee/commande.edi"
echo "\$ recevoir_interchanges --une-fois --partenaires partenaires_du_site --accuser-reception cle_site.pem depot"
montrer "réception de l'interchange" "$build/recevoir_interchanges/recevoir_interchanges" --une-fois --stabilite 0 \
    --partenaires "$site/partenaires_du_site" --accuser-reception "$site/cle_site.pem" "$site/depot"
echo "\$ controler_accuse --partenaires partenaires_de_l_emetteur interchange_signe_en_une_fois.edi depot/accuses/commande.edi.accuse.edi"
montrer "contrôle de l'accusé de réception" "$build/controler_accuse/controler_accuse" \
    --partenaires "$site/partenaires_de_l_emetteur" \
    "$build/interchange_signe_en_une_fois.edi" "$site/depot/accuses/commande.edi.accuse.edi"
echo "(dépôt de la démonstration : build/demo_reception/depot)"
