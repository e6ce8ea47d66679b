#!/bin/sh
# paquet_debian.sh REPERTOIRE_DE_CONSTRUCTION DEMO ASSEMBLEUR
# Builds the Debian package (from a build for the prefix /usr), checks its
# metadata and contents, extracts it to a temporary directory, checks the
# hardening of the programs there, and runs them on the demo data: sign,
# assemble, verify.
set -eu
construction=$1 demo=$2 assembleur=$3
sources=$(cd "$(dirname "$0")/.." && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

(cd "$construction" && cpack -G DEB -B "$travail/paquet" >/dev/null)
paquet=$(ls "$travail"/paquet/*.deb)
echo "paquet : $(basename "$paquet")"

infos=$(dpkg-deb -I "$paquet")
printf '%s\n' "$infos" | grep -q '^ Package: signature-edifact$' || echouer "nom du paquet"
printf '%s\n' "$infos" | grep -Eq '^ Depends:.*libssl3' || echouer "dépendance à libssl3 absente"
printf '%s\n' "$infos" | grep -Eq '^ Depends:.*libstdc\+\+' && echouer "dépendance à libstdc++ inattendue"

contenu=$(dpkg-deb -c "$paquet")
for fichier in ./usr/bin/controler_signature ./usr/bin/calculer_signature ./usr/bin/signer_interchange \
    ./usr/share/man/man1/controler_signature.1 ./usr/share/man/man1/calculer_signature.1 \
    ./usr/share/man/man1/signer_interchange.1; do
    printf '%s\n' "$contenu" | grep -q " $fichier\$" || echouer "$fichier absent du paquet"
done
printf '%s\n' "$contenu" | grep -Eq '\.pem$|PRIVATE' && echouer "le paquet contient une clé"
dpkg -x "$paquet" "$travail/racine"
grep -rlq -e "PRIVATE KEY-----" "$travail/racine" && echouer "le paquet contient une clé privée"

bin="$travail/racine/usr/bin"
"$sources/tests/durcissement.sh" "$sources" "$(cd "$construction" && pwd)" "$bin/controler_signature" \
    "$bin/calculer_signature" "$bin/signer_interchange" || echouer "durcissement des programmes du paquet"
strings "$bin/calculer_signature" | grep -q '^/etc/calculer_signature/cle_privee.pem$' ||
    echouer "clé privée par défaut attendue dans /etc/calculer_signature"

sortie=$("$bin/calculer_signature" "$demo/groupe_demo.edi" "$demo/cle_privee_demo.pem")
date_heure=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '1s/.* : //p')
signature=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '2s/.* : //p')
"$assembleur" "$demo/groupe_demo.edi" "$date_heure" "$demo/cle_publique_demo.pem" "$signature" \
    >"$travail/interchange.edi"
verdict=$("$bin/controler_signature" "$travail/interchange.edi")
[ "$verdict" = "Signature OK !" ] || echouer "verdict du paquet : $verdict"
"$bin/signer_interchange" "$sources/tests/donnees/iftsta_1.edi" "$travail/signe.edi" "$demo/cle_privee_demo.pem"
verdict=$("$bin/controler_signature" "$travail/signe.edi")
[ "$verdict" = "Signature OK !" ] || echouer "verdict après signer_interchange : $verdict"
echo "ok : signé et vérifié depuis le paquet extrait"
