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

# The receiver's acknowledgement of receipt of the demo interchange, under
# the receiving site's key (tests/donnees/autre_cle_privee.pem), decided on
# the same day and minute: its SECACK names the interchange received and
# carries the SHA-256 of its signed group and of its signature's 256 bytes;
# its control reference is the first 14 hexadecimal digits of the SHA-256
# of the latter's text followed by the date and time.
cle_site="$ici/../autre_cle_privee.pem"
hexa() { od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'; }
hexa_vers_octets() { # hexadecimal text -> the bytes, through printf's octal escapes
    printf "$(awk '{ h = "0123456789ABCDEF"
        for (i = 1; i < length($0); i += 2)
            printf "\\%03o", (index(h, substr($0, i, 1)) - 1) * 16 + index(h, substr($0, i + 1, 1)) - 1 }')"
}
recu="$demo/interchange_demo.edi"
debut_ung=$(grep -abo "'UNG+" "$recu" | head -n 1 | cut -d: -f1)
fin_une=$(grep -abo "'UNE+[^']*'" "$recu" | head -n 1 | awk -F: '{ print $1 + length($2) }')
head -c "$fin_une" "$recu" | tail -c "+$((debut_ung + 2))" >"$travail/groupe_recu"
empreinte_groupe=$(openssl dgst -sha256 -binary "$travail/groupe_recu" | hexa)
signature_recue=$(grep -o "USY+1+1:[0-9A-F]*'" "$recu" | cut -c9- | tr -d "'")
empreinte_signature=$(printf '%s' "$signature_recue" | hexa_vers_octets | openssl dgst -sha256 -binary | hexa)
reference=$(printf '%s%s' "$empreinte_signature" "$date_heure" | openssl dgst -sha256 -binary | hexa | cut -c1-14)
{
    printf "UNG+AUTACK+ROTH-DE-IFTSTA:02+EURPROD:UPS+260714:1243+%s+UN+4:1'" "$reference"
    printf "UNH+1+AUTACK:4:1:UN:SECACK'"
    printf "USH+5+1+3+1+2+1++++1:20260714:1243'"
    printf "USB+1+1:20260714:1243+ROTH-DE-IFTSTA:02+EURPROD:UPS'"
    printf "USX+00000000044975+EURPROD:UPS+ROTH-DE-IFTSTA:02+00000000044975+EURPROD:UPS+ROTH-DE-IFTSTA:02++1:20260714:1243'"
    printf "USY+1+1:%s+2:%s'" "$empreinte_groupe" "$empreinte_signature"
    printf "UST+1+5'UNT+7+1'UNE+1+%s'" "$reference"
} >"$travail/groupe_accuse"
{ openssl dgst -sha256 -binary "$travail/groupe_accuse"; printf '%s' "$date_heure"; } >"$travail/bloc_accuse"
signature=$(openssl pkeyutl -sign -inkey "$cle_site" -pkeyopt rsa_padding_mode:pkcs1 -in "$travail/bloc_accuse" | hexa)
cle=$(openssl pkey -in "$cle_site" -pubout -outform DER | openssl base64 -A | hexa)
{
    printf "UNB+UNOA:1+ROTH-DE-IFTSTA:02+EURPROD:UPS+260714:1243+%s'" "$reference"
    cat "$travail/groupe_accuse"
    printf "UNH+01+AUTACK:4:1:UN'"
    printf "USB+1+260714:1243+1:ROTH-DE-IFTSTA+2:EURPROD'"
    printf "USH+7+1+3+1+2+1++++1:%s00'" "$date_heure"
    printf "USR+3:KESTA:PARTENAIRE EDI+1:RSA:2048:65537+1:20260101:20301231+0000000000000+%s'" "$cle"
    printf "USY+1+1:%s'" "$signature"
    printf "UNT+6+01'"
    printf "UNZ+2+%s'" "$reference"
} >"$ici/accuse_demo.edi"
