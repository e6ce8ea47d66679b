#!/bin/sh
# commandes_du_readme.sh README VERIFICATEUR CALCULER SIGNATAIRE DEMO
# Runs the README's usage examples (the blocks marked "essai : NOM") as
# written there, each in a fresh directory holding the files it names, the
# programs on the PATH. Only the paths of an installed system's key and
# pass phrase (/etc/...) are replaced by the demo's.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
absolu() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
readme=$(absolu "$1") demo=$(absolu "$5")
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

mkdir "$travail/bin"
ln -s "$(absolu "$2")" "$travail/bin/controler_signature"
ln -s "$(absolu "$3")" "$travail/bin/calculer_signature"
ln -s "$(absolu "$4")" "$travail/bin/signer_interchange"
PATH="$travail/bin:$PATH"
export PATH

# bloc NOM [CLE]: the commands of the block marked NOM, the demo key (CLE,
# by default the plain one) and pass phrase in place of the installed ones.
bloc() {
    sh "$aides/bloc_du_readme.sh" "$readme" "$1" |
        sed -e "s#/etc/calculer_signature/cle_privee.pem#$demo/${2:-cle_privee_demo.pem}#g" \
            -e "s#/etc/edi/phrase#$demo/phrase_secrete_demo.txt#g" >"$travail/$1.sh"
    [ -s "$travail/$1.sh" ] || echouer "bloc « $1 » introuvable"
}

# executer NOM: runs the block in a directory of its own, already
# prepared; its standard output in NOM.sortie.
executer() {
    (cd "$travail/$1" && sh -eu "$travail/$1.sh" >"$travail/$1.sortie") || echouer "bloc « $1 »"
}

# Recovers the signature (hexadecimal) with the demo public key: the
# digest, then the date and time, as the signer made the block.
bloc_signe() {
    printf '%s' "$1" | perl -ne 'print pack("H*", $_)' |
        openssl pkeyutl -verifyrecover -pubin -inkey "$demo/cle_publique_demo.pem" -pkeyopt rsa_padding_mode:pkcs1
}

# One interchange signed, then verified.
bloc un_interchange
mkdir -p "$travail/un_interchange/depart"
cp "$demo/interchange_a_signer.edi" "$travail/un_interchange/depart/IFTSTA_0001.edi"
cp "$demo/cle_privee_demo.pem" "$travail/un_interchange/cle.pem"
executer un_interchange
[ "$(cat "$travail/un_interchange.sortie")" = "Signature OK !" ] || echouer "un interchange : $(cat "$travail/un_interchange.sortie")"

# A batch under the encrypted key, its pass phrase from a file.
bloc lot cle_privee_demo_chiffree.pem
mkdir -p "$travail/lot/depart"
for n in 1 2 3; do cp "$demo/interchange_a_signer.edi" "$travail/lot/depart/IFTSTA_000$n.edi"; done
executer lot
# Standard output is ISO-8859-1.
[ "$(iconv -f ISO-8859-1 -t UTF-8 "$travail/lot.sortie")" = "Interchanges signés : 3 ; refusés : 0" ] ||
    echouer "lot : $(cat "$travail/lot.sortie")"
for n in 1 2 3; do
    [ "$(controler_signature "$travail/lot/signes/IFTSTA_000$n.edi")" = "Signature OK !" ] || echouer "lot : $n"
done

# Through a pipe, compressed or not.
bloc tube
mkdir "$travail/tube"
cp "$demo/interchange_demo.edi" "$travail/tube/recu.edi"
gzip -c "$travail/tube/recu.edi" >"$travail/tube/recu.edi.gz"
executer tube
[ "$(cat "$travail/tube.sortie")" = "Signature OK !
Signature OK !" ] || echouer "tube : $(cat "$travail/tube.sortie")"

# The script's loop over groups, under the encrypted key with its pass
# phrase file: one line each, whose date and signature are those the block
# signed holds.
bloc script cle_privee_demo_chiffree.pem
mkdir -p "$travail/script/a_signer"
cp "$demo/groupe_demo.edi" "$travail/script/a_signer/demo.ung"
printf "UNG+ESSAI+EMETTEUR+DESTINATAIRE+260101:1200+1+UN+D:07B'UNE+0+1'" >"$travail/script/a_signer/essai.ung"
executer script
[ "$(wc -l <"$travail/script/signatures.txt")" -eq 2 ] || echouer "script : $(cat "$travail/script/signatures.txt")"
while read -r groupe date_heure signature; do
    [ ${#date_heure} -eq 12 ] && [ ${#signature} -eq 512 ] || echouer "script : $groupe $date_heure"
    attendu="$(openssl dgst -sha256 -binary "$travail/script/$groupe" | od -An -tx1 | tr -d ' \n')$(printf '%s' "$date_heure" | od -An -tx1 | tr -d ' \n')"
    [ "$(bloc_signe "$signature" | od -An -tx1 | tr -d ' \n')" = "$attendu" ] || echouer "script : signature de $groupe"
done <"$travail/script/signatures.txt"

# The independent check with openssl, on the demo group and the signature
# the script wrote for it.
bloc verification_manuelle
mkdir "$travail/verification_manuelle"
cp "$demo/groupe_demo.edi" "$travail/verification_manuelle/groupe.edi"
cp "$demo/cle_publique_demo.pem" "$travail/verification_manuelle/cle_publique.pem"
sed -n 's#^a_signer/demo.ung [0-9]* ##p' "$travail/script/signatures.txt" >"$travail/verification_manuelle/signature.hex"
executer verification_manuelle
recupere=$(sed -n 1p "$travail/verification_manuelle.sortie")
calcule=$(sed -n 's/^SHA2-256(groupe.edi)= //p' "$travail/verification_manuelle.sortie")
[ ${#recupere} -eq 64 ] && [ "$recupere" = "$calcule" ] ||
    echouer "vérification manuelle : $(cat "$travail/verification_manuelle.sortie")"

# A partner added to the partner file, the copy examined beside the real
# one, put in place and examined there; the installed folder replaced by
# one of the test's. The file in place then decides for the demo
# interchange, which EURPROD:UPS signed.
bloc partenaires
mkdir -p "$travail/partenaires/etc"
sed -i "s#/etc/signature-edifact#$travail/partenaires/etc#g" "$travail/partenaires.sh"
cp "$demo/cle_publique_demo.pem" "$travail/partenaires/cle_publique_partenaire.pem"
executer partenaires
[ "$(grep -c "^Partenaire EURPROD:UPS$" "$travail/partenaires.sortie")" -eq 2 ] &&
    grep -q "^Fichier des partenaires : $travail/partenaires/etc/partenaires (" "$travail/partenaires.sortie" ||
    echouer "partenaires : $(cat "$travail/partenaires.sortie")"
[ ! -e "$travail/partenaires/etc/partenaires.nouveau" ] || echouer "partenaires : la copie n'est pas mise en place"
[ "$(controler_signature --partenaires "$travail/partenaires/etc/partenaires" "$demo/interchange_demo.edi")" = "Signature OK !" ] ||
    echouer "partenaires : l'interchange de démonstration n'est pas vérifié sous le fichier mis en place"

echo "commandes du guide : un_interchange, lot, tube, script, verification_manuelle, partenaires conformes"
