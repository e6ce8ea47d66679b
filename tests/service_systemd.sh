#!/bin/sh
# service_systemd.sh README SIGNATAIRE RECEPTEUR
# The README's systemd units, as written there (the programs' paths put in
# for /usr/bin/...), are ones that systemd-analyze verify accepts without a
# word: the signing unit, which passes the pass phrase through a file, the
# receiving one, and the timer with its one-pass unit.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
readme=$1 signataire=$2 recepteur=$3
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

# extraire MARQUE : the ini block that follows the marker in the README.
extraire() {
    sh "$aides/bloc_du_readme.sh" "$readme" "$1" ini |
        sed -e "s|/usr/bin/signer_interchange|$signataire|" -e "s|/usr/bin/recevoir_interchanges|$recepteur|"
}

verifier() {
    rapport=$(systemd-analyze verify --man=no "$1" 2>&1) || { echo "$rapport" >&2; exit 1; }
    [ -z "$rapport" ] || echouer "systemd-analyze verify : $rapport"
}

signature="$travail/signer-edi@IFTSTA_0001.edi.service"
extraire service_systemd >"$signature"
grep -q '^LoadCredentialEncrypted=' "$signature" || echouer "unité de signature introuvable dans le README"
grep -q -- '--phrase-secrete file:${CREDENTIALS_DIRECTORY}/' "$signature" ||
    echouer "l'unité ne passe pas la phrase secrète par un fichier"
verifier "$signature"
echo "unité de signature du README : acceptée par systemd-analyze verify"

# The receiving units take the site's options from its one file, as the
# cron line does; the service is never restarted on a PIN the token
# refused (status 3).
options='^EnvironmentFile=/etc/recevoir-edi/options$'
reception="$travail/recevoir-edi.service"
extraire service_reception >"$reception"
grep -qx "ExecStart=$recepteur \$OPTIONS_RECEPTION \${DEPOT}" "$reception" ||
    echouer "unité de réception introuvable dans le guide, ou sans les options du site"
grep -q "$options" "$reception" || echouer "unité de réception sans EnvironmentFile"
grep -qx 'RestartPreventExitStatus=3' "$reception" || echouer "unité de réception relancée sur un PIN refusé"
verifier "$reception"
echo "unité de réception du README : acceptée par systemd-analyze verify"

# The timer and the one-pass unit it starts, side by side as systemd finds
# them.
extraire passage_reception >"$travail/recevoir-edi-passage.service"
extraire minuteur_reception >"$travail/recevoir-edi-passage.timer"
grep -qx "ExecStart=$recepteur --une-fois \$OPTIONS_RECEPTION \${DEPOT}" "$travail/recevoir-edi-passage.service" ||
    echouer "unité d'un passage introuvable dans le guide, ou sans les options du site"
grep -q "$options" "$travail/recevoir-edi-passage.service" || echouer "unité d'un passage sans EnvironmentFile"
grep -q '^OnCalendar=' "$travail/recevoir-edi-passage.timer" || echouer "minuteur introuvable dans le README"
verifier "$travail/recevoir-edi-passage.service"
verifier "$travail/recevoir-edi-passage.timer"
echo "minuteur de réception du README et son unité : acceptés par systemd-analyze verify"
