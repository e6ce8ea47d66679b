#!/bin/sh
# cle_site.sh README
# The acknowledgements guide's site key block, run as written (its
# /etc/recevoir-edi put in a temporary folder) in a session without a
# terminal: the folder, the pass phrase file, the key encrypted under it
# and its public part. Checks each one's owner and mode, that the key is
# encrypted and that edi opens it with the pass phrase file alone. Needs
# root (the files are given to edi, an account made, and removed at the
# end, when absent): skipped otherwise.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
absolu() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
readme=$(absolu "$1")
[ "$(id -u)" -eq 0 ] || { echo "sauté : demande root (la clé et sa phrase sont données au compte edi)"; exit 77; }
for outil in useradd userdel runuser setsid openssl; do
    command -v "$outil" >/dev/null || { echo "sauté : $outil absent"; exit 77; }
done
travail=$(mktemp -d)
edi_cree=non
id edi >/dev/null 2>&1 || edi_cree=oui
nettoyer() {
    rm -rf "$travail"
    if [ "$edi_cree" = oui ]; then userdel edi 2>/dev/null || true; groupdel edi 2>/dev/null || true; fi
}
trap nettoyer EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
# edi reaches the site's folder as it would under /etc.
chmod 0755 "$travail"
site="$travail/etc/recevoir-edi"

sh "$aides/bloc_du_readme.sh" "$readme" cle_site | sed "s#/etc/recevoir-edi#$site#g" >"$travail/cle_site.sh"
[ -s "$travail/cle_site.sh" ] || echouer "bloc « cle_site » introuvable"
mkdir "$travail/courant"
# No terminal to ask a pass phrase on, nothing on standard input.
(cd "$travail/courant" && setsid -w sh -eu "$travail/cle_site.sh" </dev/null >"$travail/sortie" 2>&1) ||
    { cat "$travail/sortie" >&2; echouer "bloc « cle_site »"; }

# droits CHEMIN ATTENDU : owner, group and mode as stat shows them.
droits() {
    obtenu=$(stat -c '%U:%G %a' "$1")
    [ "$obtenu" = "$2" ] || echouer "$1 : $obtenu, $2 attendu"
}
droits "$site" "root:edi 750"
droits "$site/phrase_site" "edi:edi 400"
droits "$site/cle_site.pem" "edi:edi 400"

phrase=$(cat "$site/phrase_site")
[ "$(wc -l <"$site/phrase_site")" -eq 1 ] && [ ${#phrase} -ge 32 ] || echouer "phrase secrète : « $phrase »"
head -n 1 "$site/cle_site.pem" | grep -qx -- '-----BEGIN ENCRYPTED PRIVATE KEY-----' || echouer "clé du site non chiffrée"
if openssl pkey -in "$site/cle_site.pem" -passin pass: -noout 2>/dev/null; then
    echouer "la clé du site s'ouvre sans sa phrase secrète"
fi
# The receiver's account opens it with the file alone; its public part is
# the one left for the partners.
runuser -u edi -- openssl pkey -in "$site/cle_site.pem" -passin "file:$site/phrase_site" -pubout \
    >"$travail/publique_tiree.pem" || echouer "edi n'ouvre pas la clé du site avec sa phrase"
cmp -s "$travail/publique_tiree.pem" "$travail/courant/cle_site_publique.pem" ||
    echouer "cle_site_publique.pem n'est pas la partie publique de la clé du site"
openssl pkey -pubin -in "$travail/courant/cle_site_publique.pem" -noout -text | grep -q 'Public-Key: (2048 bit)' ||
    echouer "clé du site : pas RSA 2048"
echo "clé du site : faite sans terminal ; dossier root:edi 750, phrase et clé edi:edi 400 ; clé chiffrée, ouverte par edi avec sa phrase"
