#!/bin/sh
# fabriquer.sh
# Makes the expected outputs of both signers for the demo's inputs, signed
# with the demo key on 2026-07-14 at 12:43 (UTC), with nothing but the
# openssl command and printf: the test that compares the programs' outputs
# with these files does not check the programs against themselves.
# The signed block is the group's SHA-256 followed by the date and time
# (AAAAMMJJhhmm), under PKCS #1 v1.5 type 1 padding, without DigestInfo.
set -eu
ici=$(cd "$(dirname "$0")" && pwd)
demo=$(cd "$ici/../../../demo" && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
date_heure=202607141243

signer_groupe() { # GROUPE -> signature in upper-case hexadecimal
    { openssl dgst -sha256 -binary "$1"; printf '%s' "$date_heure"; } >"$travail/bloc"
    openssl pkeyutl -sign -inkey "$demo/cle_privee_demo.pem" -pkeyopt rsa_padding_mode:pkcs1 \
        -in "$travail/bloc" | od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'
}

# calculer_signature's two lines, in ISO-8859-1.
signature=$(signer_groupe "$demo/groupe_demo.edi")
printf 'Date et heure de signature (AAAAMMJJhhmm) : %s\nSignature calcul\351e : %s\n' "$date_heure" "$signature" \
    >"$ici/calculer_signature_demo.txt"

# signer_interchange: the input through the apostrophe that ends the first
# UNE, the AUTACK, then the trailer with one message more.
entree="$demo/interchange_a_signer.edi"
debut_ung=$(grep -abo "'UNG+" "$entree" | head -n 1 | cut -d: -f1)
fin_une=$(grep -abo "'UNE+[^']*'" "$entree" | head -n 1 | awk -F: '{ print $1 + length($2) }')
head -c "$fin_une" "$entree" | tail -c "+$((debut_ung + 2))" >"$travail/groupe"
signature=$(signer_groupe "$travail/groupe")
cle=$(openssl pkey -in "$demo/cle_privee_demo.pem" -pubout -outform DER | openssl base64 -A | od -An -v -tx1 |
    tr -d ' \n' | tr 'a-f' 'A-F')
{
    head -c "$fin_une" "$entree"
    printf "UNH+01+AUTACK:4:1:UN'"
    printf "USB+1+260714:1243+1:EURPROD+2:ROTH-DE-IFTSTA'"
    printf "USH+7+1+3+1+2+1++++1:%s00'" "$date_heure"
    printf "USR+3:KESTA:PARTENAIRE EDI+1:RSA:2048:65537+1:20260101:20301231+0000000000000+%s'" "$cle"
    printf "USY+1+1:%s'" "$signature"
    printf "UNT+6+01'"
    printf "UNZ+2+00000000044975'"
} >"$ici/signer_interchange_demo.edi"
tail -c 30 "$entree" | grep -q "UNZ+1+00000000044975'$" || { echo "fin de l'entrée inattendue" >&2; exit 1; }
