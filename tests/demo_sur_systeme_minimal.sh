#!/bin/sh
# demo_sur_systeme_minimal.sh
# Runs scripts/demo.sh as a fresh Debian 12 would, with a PATH that holds
# only the commands of a minimal system (the packages of priority
# "required") and of the packages scripts/installer_dependances.sh
# installs, with everything they depend on. A command the demo uses that
# none of them provides is "not found" here, as on a fresh system: the demo
# fails, and so does this test.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

# The names a Depends or Pre-Depends field gives (versions, architecture
# qualifiers and alternatives' bars removed), one per line.
noms_des_dependances() {
    tr ',|' '\n\n' | sed -e 's/([^)]*)//g' -e 's/:[a-z0-9]*//' -e 's/[[:space:]]//g' | sed '/^$/d'
}

installe() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

dpkg-query -W -f='${Package} ${Priority}\n' | awk '$2 == "required" { print $1 }' >"$travail/a_voir"
sh "$racine/scripts/installer_dependances.sh" --liste >>"$travail/a_voir"
: >"$travail/paquets"
# The closure of the dependencies, as apt would have installed it (a
# virtual name, provided by an installed package, is already in the set
# by that package's own name or is not needed).
while [ -s "$travail/a_voir" ]; do
    sort -u "$travail/a_voir" | comm -23 - "$travail/paquets" >"$travail/nouveaux"
    [ -s "$travail/nouveaux" ] || break
    sort -u "$travail/paquets" "$travail/nouveaux" -o "$travail/paquets"
    : >"$travail/a_voir"
    while read -r paquet; do
        installe "$paquet" || continue
        dpkg-query -W -f='${Depends},${Pre-Depends}\n' "$paquet" | noms_des_dependances >>"$travail/a_voir"
    done <"$travail/nouveaux"
done
for paquet in $(sh "$racine/scripts/installer_dependances.sh" --liste); do
    installe "$paquet" || echouer "le paquet $paquet, que l'installation demande, n'est pas installé ici"
done

# Their commands, and the alternatives (cc, awk...) that lead to one of
# them.
mkdir "$travail/bin"
while read -r paquet; do
    installe "$paquet" || continue
    dpkg-query -L "$paquet" 2>/dev/null | grep -E '^/(usr/)?s?bin/[^/]+$' || true
done <"$travail/paquets" | sort -u >"$travail/commandes"
while read -r commande; do
    [ -x "$commande" ] && [ ! -d "$commande" ] && ln -sf "$commande" "$travail/bin/$(basename "$commande")"
done <"$travail/commandes"
for lien in /usr/bin/* /usr/sbin/*; do
    case $(readlink "$lien" 2>/dev/null) in
    /etc/alternatives/*)
        cible=$(readlink -f "$lien")
        grep -qxF "$cible" "$travail/commandes" && ln -sf "$cible" "$travail/bin/$(basename "$lien")"
        ;;
    esac
done
[ -x "$travail/bin/sh" ] && [ -x "$travail/bin/cmake" ] || echouer "commandes de base introuvables"
echo "$(wc -l <"$travail/paquets") paquets, $(ls "$travail/bin" | wc -l) commandes sur le PATH"

# No locale, as on a minimal system: what the demo shows is UTF-8 all the
# same.
if ! env -i HOME="$travail" PATH="$travail/bin" sh "$racine/scripts/demo.sh" >"$travail/sortie" 2>&1; then
    cat "$travail/sortie" >&2
    echouer "la démonstration échoue avec les seules commandes des paquets installés"
fi
grep -q "^Réception prouvée : " "$travail/sortie" || { cat "$travail/sortie" >&2; echouer "pas de verdict de l'accusé"; }
[ "$(grep -c '^Signature OK !$' "$travail/sortie")" -eq 2 ] || { cat "$travail/sortie" >&2; echouer "verdicts"; }
iconv -f UTF-8 -t UTF-8 "$travail/sortie" >/dev/null 2>&1 || { cat "$travail/sortie" >&2; echouer "sortie qui n'est pas en UTF-8"; }
echo "démonstration jusqu'à son verdict avec les seules commandes des paquets installés"
