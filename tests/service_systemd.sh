#!/bin/sh
# service_systemd.sh README SIGNATAIRE
# The README's systemd unit, as written there (the program's path put in
# for /usr/bin/signer_interchange), is one that systemd-analyze verify
# accepts without a word.
set -eu
readme=$1 signataire=$2
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
unite="$travail/signer-edi@IFTSTA_0001.edi.service"
awk '/^<!-- essai : service_systemd -->$/ { marque = 1; next }
     marque && /^```ini$/ { dedans = 1; marque = 0; next }
     dedans && /^```$/ { exit }
     dedans { print }' "$readme" | sed "s|/usr/bin/signer_interchange|$signataire|" >"$unite"
grep -q '^LoadCredentialEncrypted=' "$unite" || { echo "ÉCHEC : unité introuvable dans le README" >&2; exit 1; }
grep -q -- '--phrase-secrete file:${CREDENTIALS_DIRECTORY}/' "$unite" ||
    { echo "ÉCHEC : l'unité ne passe pas la phrase secrète par un fichier" >&2; exit 1; }
rapport=$(systemd-analyze verify --man=no "$unite" 2>&1) || { echo "$rapport" >&2; exit 1; }
[ -z "$rapport" ] || { echo "ÉCHEC : systemd-analyze verify : $rapport" >&2; exit 1; }
echo "unité systemd du README : acceptée par systemd-analyze verify"
