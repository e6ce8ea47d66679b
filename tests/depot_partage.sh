#!/bin/sh
# depot_partage.sh README RECEPTEUR DEMO
# The README's shared deposit, run as written (its path put in for
# /srv/edi/depot) with real accounts: the partner drops files, the program
# runs under edi, the translator takes what was accepted. A file the
# partner sent under umask 077 stays claimed, its cause said, until its
# rights are mended; root is refused on the deposit. Needs root (to make
# the accounts, which are removed at the end when the test made them):
# skipped otherwise.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
readme=$1 recepteur=$2 demo=$3
[ "$(id -u)" -eq 0 ] || { echo "sauté : demande root (comptes edi, partenaire, traducteur)"; exit 77; }
for outil in useradd usermod userdel runuser; do
    command -v "$outil" >/dev/null || { echo "sauté : $outil absent"; exit 77; }
done
travail=$(mktemp -d)
crees=""
nettoyer() {
    rm -rf "$travail"
    # The group edi goes last: the other accounts are its members.
    for compte in $crees; do
        [ "$compte" = edi ] || userdel "$compte" 2>/dev/null || true
    done
    case " $crees " in *" edi "*) userdel edi 2>/dev/null || true; groupdel edi 2>/dev/null || true ;; esac
}
trap nettoyer EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
chmod 0755 "$travail"
depot="$travail/depot"
# The program and the files, where the accounts can reach them (the build
# may be in a home of 0700).
cp "$recepteur" "$travail/recevoir_interchanges"
recepteur="$travail/recevoir_interchanges"

# bloc NOM : the commands of the README block marked NOM, for this deposit.
bloc() {
    sh "$aides/bloc_du_readme.sh" "$readme" "$1" | sed "s#/srv/edi/depot#$depot#g" >"$travail/$1.sh"
    [ -s "$travail/$1.sh" ] || echouer "bloc « $1 » introuvable"
}

for compte in edi partenaire traducteur; do
    id "$compte" >/dev/null 2>&1 && continue
    [ "$compte" = edi ] || useradd --system --no-create-home --shell /usr/sbin/nologin "$compte"
    crees="$crees $compte"
done
bloc depot_compte
bloc depot_partage
sh -eu "$travail/depot_compte.sh" || echouer "bloc « depot_compte »"
sh -eu "$travail/depot_partage.sh" || echouer "bloc « depot_partage »"

# The partner drops two interchanges: one as OpenSSH's -u 0007 leaves it,
# one under umask 077. Files sorted: the private one is met first.
cp "$demo/interchange_demo.edi" "$travail/source.edi"
chmod 0644 "$travail/source.edi"
runuser -u partenaire -- sh -c "umask 077 && cp '$travail/source.edi' '$depot/arrivee/a_prive.edi'"
runuser -u partenaire -- sh -c "umask 0007 && cp '$travail/source.edi' '$depot/arrivee/b_lisible.edi'"

# Root is refused on the deposit of edi, before anything is made.
if "$recepteur" --une-fois --stabilite 0 "$depot" 2>"$travail/root"; then echouer "root accepté sur le dépôt d'edi"; fi
grep -q "runuser -u edi" "$travail/root" || { cat "$travail/root" >&2; echouer "refus de root"; }

statut=0
runuser -u edi -- "$recepteur" --une-fois --stabilite 0 "$depot" 2>"$travail/passage1" || statut=$?
[ "$statut" -eq 1 ] || { cat "$travail/passage1" >&2; echouer "premier passage : code $statut, 1 attendu"; }
grep -q "^a_prive.edi : non trait" "$travail/passage1" && grep -q "(EACCES)" "$travail/passage1" ||
    { cat "$travail/passage1" >&2; echouer "le fichier illisible n'est pas dit, avec sa cause"; }
[ -f "$depot/acceptes/b_lisible.edi" ] || { cat "$travail/passage1" >&2; echouer "b_lisible.edi non accepté"; }
[ -z "$(ls -A "$depot/erreurs")" ] || echouer "un fichier illisible rangé dans erreurs/"
ls "$depot/en_cours" | grep -q "_a_prive.edi$" || echouer "a_prive.edi n'est plus dans en_cours/"

# The translator reads what was accepted, then takes it away.
runuser -u traducteur -- sh -c "cmp -s '$travail/source.edi' '$depot/acceptes/b_lisible.edi' &&
    rm '$depot/acceptes/b_lisible.edi'" || echouer "le traducteur ne peut pas prendre acceptes/b_lisible.edi"

# Its rights mended, the private file passes at the next pass, once.
chmod g+r "$depot"/en_cours/*_a_prive.edi
runuser -u edi -- "$recepteur" --une-fois --stabilite 0 "$depot" 2>"$travail/passage2" ||
    { cat "$travail/passage2" >&2; echouer "second passage"; }
[ -f "$depot/doublons/a_prive.edi" ] || { cat "$travail/passage2" >&2; echouer "a_prive.edi non rangé"; }
[ -z "$(ls -A "$depot/en_cours")" ] || echouer "en_cours/ non vide"
[ "$(wc -l <"$depot/journal.jsonl")" -eq 2 ] || echouer "deux enregistrements attendus"
echo "dépôt partagé : partenaire, programme sous edi, traducteur ; root refusé ; fichier illisible gardé puis rangé"
