#!/bin/sh
# paquet_debian.sh REPERTOIRE_DE_CONSTRUCTION DEMO ASSEMBLEUR CLE_PRIVEE_PARTENAIRE
# Builds the Debian package (from a build for the prefix /usr, with no
# compiled key), checks it with lintian, checks its metadata and contents,
# extracts it to a temporary directory, checks the hardening of the
# programs there, and runs them: nothing trusted until a partner is added
# to the partner file; then sign with the partner key, assemble, verify;
# the demo key refused, even named in the partner file.
set -eu
construction=$1 demo=$2 assembleur=$3 cle_privee=$4
sources=$(cd "$(dirname "$0")/.." && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

(cd "$construction" && cpack -G DEB -B "$travail/paquet" >/dev/null)
paquet=$(ls "$travail"/paquet/*.deb)
echo "paquet : $(basename "$paquet")"
# Debian's own checker: no error, no warning (informational notes, such as
# French words it takes for English typos, are shown).
statut=0
rapport=$(lintian --fail-on error,warning "$paquet" 2>&1) || statut=$?
printf '%s\n' "$rapport" | grep -v '^running with root privileges' || true
[ "$statut" -eq 0 ] || echouer "lintian signale des erreurs ou des avertissements"
echo "lintian : ni erreur ni avertissement"

infos=$(dpkg-deb -I "$paquet")
printf '%s\n' "$infos" | grep -q '^ Package: signature-edifact$' || echouer "nom du paquet"
printf '%s\n' "$infos" | grep -Eq '^ Depends:.*libssl3' || echouer "dépendance à libssl3 absente"
printf '%s\n' "$infos" | grep -Eq '^ Depends:.*libstdc\+\+' && echouer "dépendance à libstdc++ inattendue"

contenu=$(dpkg-deb -c "$paquet")
for fichier in ./usr/bin/controler_signature ./usr/bin/calculer_signature ./usr/bin/signer_interchange \
    ./usr/bin/recevoir_interchanges ./usr/bin/controler_accuse ./usr/share/man/man1/controler_signature.1.gz \
    ./usr/share/man/man1/controler_accuse.1.gz \
    ./usr/share/man/man1/calculer_signature.1.gz ./usr/share/man/man1/recevoir_interchanges.1.gz \
    ./usr/share/man/man1/signer_interchange.1.gz ./usr/share/doc/signature-edifact/copyright \
    ./usr/share/doc/signature-edifact/changelog.gz ./etc/signature-edifact/partenaires; do
    printf '%s\n' "$contenu" | grep -q " $fichier\$" || echouer "$fichier absent du paquet"
done
printf '%s\n' "$contenu" | grep -Eq '\.pem$|PRIVATE' && echouer "le paquet contient une clé"
dpkg-deb -I "$paquet" conffiles | grep -qx /etc/signature-edifact/partenaires ||
    echouer "le fichier des partenaires n'est pas un conffile"
dpkg -x "$paquet" "$travail/racine"
grep -rlq -e "PRIVATE KEY-----" "$travail/racine" && echouer "le paquet contient une clé privée"

bin="$travail/racine/usr/bin"
"$sources/tests/durcissement.sh" "$sources" "$(cd "$construction" && pwd)" "$bin/controler_signature" \
    "$bin/calculer_signature" "$bin/signer_interchange" "$bin/recevoir_interchanges" "$bin/controler_accuse" ||
    echouer "durcissement des programmes du paquet"
strings "$bin/calculer_signature" | grep -q '^/etc/calculer_signature/cle_privee.pem$' ||
    echouer "clé privée par défaut attendue dans /etc/calculer_signature"

openssl pkey -in "$cle_privee" -pubout -out "$travail/cle_publique.pem"
sortie=$("$bin/calculer_signature" "$demo/groupe_demo.edi" "$cle_privee")
date_heure=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '1s/.* : //p')
signature=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '2s/.* : //p')
"$assembleur" "$demo/groupe_demo.edi" "$date_heure" "$travail/cle_publique.pem" "$signature" \
    "UNB+UNOA:1+EURPROD:UPS+ROTH-DE-IFTSTA:02+160714:1243+1'" >"$travail/interchange.edi"

# A fresh install trusts nobody, and says so: without a partner file, and
# with the example the package installs.
exemple="$travail/racine/etc/signature-edifact/partenaires"
if [ ! -e /etc/signature-edifact/partenaires ]; then
    if erreurs=$("$bin/controler_signature" "$travail/interchange.edi" 2>&1); then
        echouer "vérifié sans fichier des partenaires ni clé compilée"
    fi
    printf '%s\n' "$erreurs" | grep -q "aucune cl. de confiance" || echouer "sans confiance : $erreurs"
fi
if erreurs=$("$bin/controler_signature" --partenaires "$exemple" "$travail/interchange.edi" 2>&1); then
    echouer "vérifié avec le fichier des partenaires d'exemple"
fi
printf '%s\n' "$erreurs" | grep -q "aucun partenaire dans le fichier des partenaires" ||
    echouer "fichier d'exemple : $erreurs"
"$bin/controler_signature" --version | grep -q "le fichier des partenaires d" || echouer "--version sans clé"

# The partner added (by the administrator: files no one else can write).
mkdir -p "$travail/conf/cles"
cp "$exemple" "$travail/conf/partenaires"
cp "$travail/cle_publique.pem" "$travail/conf/cles/partenaire.pem"
echo "partenaire EURPROD cles/partenaire.pem du 2026-01-01" >>"$travail/conf/partenaires"
chmod 644 "$travail/conf/partenaires" "$travail/conf/cles/partenaire.pem"
partenaires="--partenaires=$travail/conf/partenaires"
"$bin/controler_signature" "$partenaires" --examiner-partenaires | grep -q "^Partenaire EURPROD" ||
    echouer "examen du fichier des partenaires"
verdict=$("$bin/controler_signature" "$partenaires" "$travail/interchange.edi")
[ "$verdict" = "Signature OK !" ] || echouer "verdict du paquet : $verdict"
"$bin/signer_interchange" "$sources/tests/donnees/iftsta_1.edi" "$travail/signe.edi" "$cle_privee"
verdict=$("$bin/controler_signature" "$partenaires" "$travail/signe.edi")
[ "$verdict" = "Signature OK !" ] || echouer "verdict après signer_interchange : $verdict"
# The receiving program of the package: the partner's interchange accepted,
# the demo one refused.
mkdir -p "$travail/depot/arrivee"
cp "$travail/signe.edi" "$travail/depot/arrivee/partenaire.edi"
cp "$demo/interchange_demo.edi" "$travail/depot/arrivee/demo.edi"
"$bin/recevoir_interchanges" "$partenaires" --une-fois --stabilite 0 "$travail/depot" 2>/dev/null ||
    echouer "recevoir_interchanges du paquet"
cmp -s "$travail/signe.edi" "$travail/depot/acceptes/partenaire.edi" || echouer "réception de l'interchange signé"
[ -f "$travail/depot/refuses/demo.edi" ] || echouer "réception de l'interchange de démonstration"
echo "ok : rien d'accepté sans partenaire ; signé et vérifié depuis le paquet extrait, partenaire ajouté"

# The installed verifier trusts the partner key only: an interchange signed
# with the demo key is refused, before any signature work; the demo key
# named in the partner file refuses the file.
if "$bin/controler_signature" "$partenaires" "$demo/interchange_demo.edi" >/dev/null 2>&1; then
    echouer "le vérificateur du paquet accepte la clé de démonstration"
fi
cp "$demo/cle_publique_demo.pem" "$travail/conf/cles/demo.pem"
chmod 644 "$travail/conf/cles/demo.pem"
echo "partenaire EURPROD cles/demo.pem" >>"$travail/conf/partenaires"
if erreurs=$("$bin/controler_signature" "$partenaires" "$demo/interchange_demo.edi" 2>&1); then
    echouer "clé de démonstration acceptée dans le fichier des partenaires"
fi
printf '%s\n' "$erreurs" | grep -q "cl. de d.monstration, dont la cl. priv.e est publique" ||
    echouer "clé de démonstration : $erreurs"
echo "ok : clé de démonstration refusée, même nommée dans le fichier des partenaires"
