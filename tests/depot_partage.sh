#!/bin/sh
# depot_partage.sh README RECEPTEUR DEMO
# The README's shared deposit, run as written (its /srv/edi put in a
# temporary folder) with real accounts: two partners drop files into their
# entry, the program runs under edi with the unit's command line and umask,
# the translator takes what was accepted. A file a partner sent under umask
# 077 stays claimed, its cause said, until its rights are mended; root is
# refused on the deposit. Then, as each account, a table of what it can
# read, list, create and remove in each folder, against what the README
# promises. Needs root (to make the accounts, removed at the end when the
# test made them): skipped otherwise.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
readme=$1 recepteur=$2 demo=$3
[ "$(id -u)" -eq 0 ] || { echo "sauté : demande root (comptes edi, partenaires, traducteur)"; exit 77; }
for outil in useradd usermod userdel groupadd groupdel runuser getent; do
    command -v "$outil" >/dev/null || { echo "sauté : $outil absent"; exit 77; }
done
comptes="edi eurprod rothde traducteur"
groupes="edi-depot edi-traduction"
travail=$(mktemp -d)
comptes_crees="" groupes_crees=""
for compte in $comptes; do id "$compte" >/dev/null 2>&1 || comptes_crees="$comptes_crees $compte"; done
for groupe in $groupes; do getent group "$groupe" >/dev/null || groupes_crees="$groupes_crees $groupe"; done
nettoyer() {
    rm -rf "$travail"
    # edi last: its group goes with it, once no account has it.
    for compte in $comptes_crees; do [ "$compte" = edi ] || userdel "$compte" 2>/dev/null || true; done
    case " $comptes_crees " in *" edi "*) userdel edi 2>/dev/null || true; groupdel edi 2>/dev/null || true ;; esac
    for groupe in $groupes_crees; do groupdel "$groupe" 2>/dev/null || true; done
}
trap nettoyer EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
chmod 0755 "$travail"
racine="$travail/srv/edi"
depot="$racine/depot" arrivee="$racine/entree/arrivee"
# The program and the files, where the accounts can reach them (the build
# may be in a home of 0700).
cp "$recepteur" "$travail/recevoir_interchanges"
recepteur="$travail/recevoir_interchanges"

# bloc NOM [LANGAGE] : the README block marked NOM, for this deposit.
bloc() {
    sh "$aides/bloc_du_readme.sh" "$readme" "$1" "${2:-sh}" | sed "s#/srv/edi#$racine#g"
}
bloc depot_compte >"$travail/depot_compte.sh"
bloc depot_partage >"$travail/depot_partage.sh"
for nom in depot_compte depot_partage; do
    [ -s "$travail/$nom.sh" ] || echouer "bloc « $nom » introuvable"
    sh -eu "$travail/$nom.sh" || echouer "bloc « $nom »"
done
# The command line and umask of the README's unit.
arguments=$(bloc service_reception ini | sed -n "s#^ExecStart=/usr/bin/recevoir_interchanges ##p")
masque=$(bloc service_reception ini | sed -n "s#^UMask=##p")
[ -n "$arguments" ] && [ -n "$masque" ] || echouer "unité de réception sans ExecStart ou UMask"
# recevoir NOM : one pass as the unit runs it, its messages in $travail/NOM.
recevoir() {
    # shellcheck disable=SC2086 # the unit's words, split as systemd does
    runuser -u edi -- sh -c "umask $masque && exec '$recepteur' --une-fois --stabilite 0 $arguments" 2>"$travail/$1"
}

# A partner drops a file: deposer COMPTE UMASK NOM.
cp "$demo/interchange_demo.edi" "$travail/source.edi"
chmod 0644 "$travail/source.edi"
deposer() { runuser -u "$1" -- sh -c "umask $2 && cp '$travail/source.edi' '$arrivee/$3'"; }
# Sorted, the private one is met first; the second partner's is the same
# interchange, a duplicate.
deposer eurprod 077 a_prive.edi
deposer eurprod 0027 b_lisible.edi
deposer rothde 0027 c_rothde.edi

# Root is refused on the deposit of edi, before anything is made.
if "$recepteur" --une-fois --stabilite 0 --arrivee "$arrivee" "$depot" 2>"$travail/root"; then
    echouer "root accepté sur le dépôt d'edi"
fi
grep -q "runuser -u edi" "$travail/root" || { cat "$travail/root" >&2; echouer "refus de root"; }

statut=0
recevoir passage1 || statut=$?
[ "$statut" -eq 1 ] || { cat "$travail/passage1" >&2; echouer "premier passage : code $statut, 1 attendu"; }
grep -q "^a_prive.edi : non trait" "$travail/passage1" && grep -q "(EACCES)" "$travail/passage1" ||
    { cat "$travail/passage1" >&2; echouer "le fichier illisible n'est pas dit, avec sa cause"; }
[ -f "$depot/acceptes/b_lisible.edi" ] && [ -f "$depot/doublons/c_rothde.edi" ] ||
    { cat "$travail/passage1" >&2; echouer "b_lisible.edi non accepté, ou c_rothde.edi non doublon"; }
[ -z "$(ls -A "$depot/erreurs")" ] || echouer "un fichier illisible rangé dans erreurs/"
ls "$depot/en_cours" | grep -q "_a_prive.edi$" || echouer "a_prive.edi n'est plus dans en_cours/"

# Its rights mended, the private file passes at the next pass, once.
chmod g+r "$depot"/en_cours/*_a_prive.edi
recevoir passage2 || { cat "$travail/passage2" >&2; echouer "second passage"; }
[ -f "$depot/doublons/a_prive.edi" ] || { cat "$travail/passage2" >&2; echouer "a_prive.edi non rangé"; }
[ -z "$(ls -A "$depot/en_cours")" ] || echouer "en_cours/ non vide"
[ "$(wc -l <"$depot/journal.jsonl")" -eq 3 ] || echouer "trois enregistrements attendus"

# What each account can do. Two files waiting in the entry, one of each
# partner; one in each folder of the program's.
deposer eurprod 0027 de_eurprod.edi
deposer rothde 0027 de_rothde.edi
for dossier in refuses erreurs en_cours; do
    runuser -u edi -- sh -c "umask $masque && : >'$depot/$dossier/temoin'"
done
# essai COMPTE ACTION CHEMIN : whether the account can do it.
essai() {
    case $2 in
    lire) runuser -u "$1" -- sh -c "cat '$3' >/dev/null" 2>/dev/null ;;
    lister) runuser -u "$1" -- sh -c "ls '$3' >/dev/null" 2>/dev/null ;;
    creer) runuser -u "$1" -- sh -c ": >'$3/essai_$1'" 2>/dev/null && rm -f "$3/essai_$1" ;;
    retirer) runuser -u "$1" -- sh -c "rm '$3'" 2>/dev/null ;;
    esac
}
fautes=0
while read -r compte action chemin attendu; do
    case $compte in "" | "#"*) continue ;; esac
    chemin=$(echo "$chemin" | sed -e "s#^ARRIVEE#$arrivee#" -e "s#^DEPOT#$depot#")
    if essai "$compte" "$action" "$chemin"; then obtenu=oui; else obtenu=non; fi
    if [ "$obtenu" != "$attendu" ]; then
        echo "ÉCHEC : $compte $action $chemin : $obtenu, $attendu attendu" >&2
        fautes=$((fautes + 1))
    fi
done <<EOF
# A partner: creates in the entry, never lists it, never reads nor removes
# another's; nothing anywhere else.
eurprod     creer    ARRIVEE                        oui
eurprod     lister   ARRIVEE                        non
rothde      lire     ARRIVEE/de_eurprod.edi         non
rothde      retirer  ARRIVEE/de_eurprod.edi         non
eurprod     lire     ARRIVEE/de_rothde.edi          non
eurprod     retirer  ARRIVEE/de_rothde.edi          non
eurprod     lister   DEPOT                          non
eurprod     lire     DEPOT/journal.jsonl            non
eurprod     lire     DEPOT/journal.index            non
eurprod     lister   DEPOT/acceptes                 non
eurprod     lire     DEPOT/acceptes/b_lisible.edi   non
eurprod     creer    DEPOT/acceptes                 non
eurprod     retirer  DEPOT/acceptes/b_lisible.edi   non
eurprod     lire     DEPOT/doublons/c_rothde.edi    non
rothde      lire     DEPOT/doublons/c_rothde.edi    non
eurprod     creer    DEPOT/doublons                 non
eurprod     lire     DEPOT/refuses/temoin           non
eurprod     lister   DEPOT/en_cours                 non
eurprod     creer    DEPOT/en_cours                 non
eurprod     retirer  DEPOT/erreurs/temoin           non
# The translator: nothing of the entry, of the journal, of the other
# folders; in acceptes/, lists, reads and removes.
traducteur  lister   ARRIVEE                        non
traducteur  creer    ARRIVEE                        non
traducteur  lire     ARRIVEE/de_eurprod.edi         non
traducteur  lister   DEPOT                          non
traducteur  lire     DEPOT/journal.jsonl            non
traducteur  lire     DEPOT/journal.index            non
traducteur  lister   DEPOT/en_cours                 non
traducteur  lire     DEPOT/en_cours/temoin          non
traducteur  lister   DEPOT/refuses                  non
traducteur  lire     DEPOT/refuses/temoin           non
traducteur  lire     DEPOT/doublons/c_rothde.edi    non
traducteur  retirer  DEPOT/erreurs/temoin           non
traducteur  lister   DEPOT/acceptes                 oui
traducteur  lire     DEPOT/acceptes/b_lisible.edi   oui
traducteur  retirer  DEPOT/acceptes/b_lisible.edi   oui
# A partner removes its own.
eurprod     retirer  ARRIVEE/de_eurprod.edi         oui
EOF
[ "$fautes" -eq 0 ] || echouer "$fautes droit(s) autre(s) que ceux que le README promet"
echo "dépôt partagé : deux partenaires, programme sous edi, traducteur ; chacun ne peut que sa part ; root refusé ; fichier illisible gardé puis rangé"
