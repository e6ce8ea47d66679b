#!/bin/sh
# guide_des_cles.sh README VERIFICATEUR CALCULER DEMO
# Runs the README's key commands (the blocks marked "essai : les_cles"), as
# written there, in a fresh directory: the key pair made, the private key
# encrypted, the fingerprint given as the verifier's --version gives it, and
# a signature made with that key, its pass phrase read without a terminal.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
absolu() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
readme=$(absolu "$1") verificateur=$(absolu "$2") calculer=$(absolu "$3") demo=$(absolu "$4")
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

sh "$aides/bloc_du_readme.sh" "$readme" les_cles >"$travail/guide.sh"
[ "$(grep -c openssl "$travail/guide.sh")" -ge 4 ] || echouer "blocs du guide introuvables"
cd "$travail"
sh -eu guide.sh >empreinte.txt

head -n 1 cle_privee.pem | grep -qx -- '-----BEGIN ENCRYPTED PRIVATE KEY-----' || echouer "clé privée non chiffrée"
[ "$(stat -c %a cle_privee.pem)" = 600 ] || echouer "clé privée lisible par d'autres"
openssl pkey -pubin -in cle_publique.pem -noout -text | grep -q 'Public-Key: (2048 bit)' || echouer "pas 2048 bits"
empreinte=$(sed -n 's/^SHA2-256(stdin)= //p' empreinte.txt)
[ ${#empreinte} -eq 64 ] || echouer "empreinte : $(cat empreinte.txt)"

# The same command on the demo key gives what the demo verifier's --version
# shows.
attendue=$(openssl pkey -pubin -in "$demo/cle_publique_demo.pem" -outform DER | openssl dgst -sha256 |
    sed 's/^SHA2-256(stdin)= //')
"$verificateur" --version | grep -qx "$attendue" || echouer "--version ne montre pas l'empreinte $attendue"

# The encrypted key signs, its pass phrase read from standard input.
cp "$demo/groupe_demo.edi" groupe.edi
setsid "$calculer" groupe.edi cle_privee.pem <phrase_secrete.txt >resultat.txt 2>/dev/null ||
    echouer "signature avec la clé du guide"
LC_ALL=C sed -n '2s/.* : //p' resultat.txt | perl -ne 'print pack("H*", $_ =~ s/\s//gr)' >signature.bin
openssl pkeyutl -verifyrecover -pubin -inkey cle_publique.pem -pkeyopt rsa_padding_mode:pkcs1 \
    -in signature.bin | head -c 32 | od -An -tx1 | tr -d ' \n' >recupere.txt
[ "$(cat recupere.txt)" = "$(openssl dgst -sha256 groupe.edi | sed 's/.*= //')" ] || echouer "signature"
echo "guide des clés : conforme"
