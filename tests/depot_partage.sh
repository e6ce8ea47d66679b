#!/bin/sh
# depot_partage.sh README RECEPTEUR DEMO
# The receiving guide's deployment, run as written (its /srv/edi,
# /etc/recevoir-edi and /etc/ssh/cles_partenaires put in a temporary
# folder) with real accounts: a lane per partner account, the site key
# and the options file, then the cron line as written, under edi. Two
# partners drop files into their own lanes, one of them a file the other
# signed; each lane gets its own acknowledgements and no other's. A file
# sent under umask 077 stays claimed, its cause said, until its rights are
# mended; root is refused on the deposit; a lane added between two passes
# is served at the next one. sshd accepts the guide's block, and the
# lanes are what its ChrootDirectory asks for. Then, as each account (two
# partners, the translator, an unrelated one), a table of what it can
# list, stat, read, create and remove, against the guide's table. Needs
# root (the accounts are made, and removed at the end when the test made
# them): skipped otherwise.
set -eu
aides=$(cd "$(dirname "$0")/aides" && pwd)
readme=$1 recepteur=$2 demo=$3
[ "$(id -u)" -eq 0 ] || { echo "sauté : demande root (comptes edi, partenaires, traducteur)"; exit 77; }
for outil in useradd usermod userdel groupadd groupdel runuser getent openssl ssh-keygen; do
    command -v "$outil" >/dev/null || { echo "sauté : $outil absent"; exit 77; }
done
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || { echo "sauté : sshd absent (openssh-server)"; exit 77; }
comptes="edi eurprod nordfret sudfret traducteur intrus"
groupes="edi-depot edi-traduction"
travail=$(mktemp -d)
comptes_crees="" groupes_crees="" run_sshd_cree=non
for compte in $comptes; do id "$compte" >/dev/null 2>&1 || comptes_crees="$comptes_crees $compte"; done
for groupe in $groupes; do getent group "$groupe" >/dev/null || groupes_crees="$groupes_crees $groupe"; done
[ -d /run/sshd ] || run_sshd_cree=oui
nettoyer() {
    rm -rf "$travail"
    [ "$run_sshd_cree" = non ] || rmdir /run/sshd 2>/dev/null || true
    # edi last; each account's own group with it.
    for compte in $comptes_crees; do
        [ "$compte" = edi ] && continue
        userdel "$compte" 2>/dev/null || true
        groupdel "$compte" 2>/dev/null || true
    done
    case " $comptes_crees " in *" edi "*) userdel edi 2>/dev/null || true; groupdel edi 2>/dev/null || true ;; esac
    for groupe in $groupes_crees; do groupdel "$groupe" 2>/dev/null || true; done
}
trap nettoyer EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
chmod 0755 "$travail"
racine="$travail/srv/edi" site="$travail/etc/recevoir-edi" cles_ssh="$travail/etc/ssh/cles_partenaires"
depot="$racine/depot" entree="$racine/entree"
# The program and the files, where the accounts can reach them (the build
# may be in a home of 0700).
cp "$recepteur" "$travail/recevoir_interchanges"
recepteur="$travail/recevoir_interchanges"

# bloc NOM [LANGAGE] : the guide's block marked NOM, for this machine.
bloc() {
    sh "$aides/bloc_du_readme.sh" "$readme" "$1" "${2:-sh}" |
        sed -e "s#/srv/edi#$racine#g" -e "s#/etc/recevoir-edi#$site#g" -e "s#/etc/ssh/cles_partenaires#$cles_ssh#g" \
            -e "s#/usr/bin/recevoir_interchanges#$recepteur#g"
}
# lancer NOM : runs the block NOM, from the test's folder.
lancer() {
    bloc "$1" >"$travail/$1.sh"
    [ -s "$travail/$1.sh" ] || echouer "bloc « $1 » introuvable"
    (cd "$travail" && sh -eu "$travail/$1.sh" </dev/null >"$travail/$1.sortie" 2>&1) ||
        { cat "$travail/$1.sortie" >&2; echouer "bloc « $1 »"; }
}
for nom in depot_compte depot_partage cle_site options_reception; do lancer "$nom"; done
id intrus >/dev/null 2>&1 || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin intrus

# The partners: the demo key signs for all three, so that only the
# accounts tell them apart.
cp "$demo/cle_publique_demo.pem" "$travail/cle_demo.pem"
chmod 0644 "$travail/cle_demo.pem"
partenaires="$travail/partenaires"
printf '%s\n' "partenaire EURPROD:UPS cle_demo.pem compte eurprod" "partenaire NORDFRET cle_demo.pem compte nordfret" \
    >"$partenaires"
chmod 0644 "$partenaires"
# The site's options as the guide writes them, and the test's own: its
# partner file (the installed one is the machine's), no settle time.
grep -q '^OPTIONS_RECEPTION="--entrees ' "$site/options" || echouer "options du site : $(cat "$site/options")"
sed -i "s#^OPTIONS_RECEPTION=\"#OPTIONS_RECEPTION=\"--stabilite 0 --partenaires $partenaires #" "$site/options"

# The cron line as written, run as edi by sh as cron does; its messages in
# $travail/NOM.
ligne_cron=$(bloc cron_reception text | sed -n 's#^\* \* \* \* \* ##p')
case $ligne_cron in ". $site/options && exec $recepteur --une-fois "*) ;; *) echouer "ligne de cron : $ligne_cron" ;; esac
passer() { runuser -u edi -- sh -c "$ligne_cron" 2>"$travail/$1"; }

# A partner drops a file as sftp -u 0027 would: deposer COMPTE UMASK FICHIER NOM.
deposer() {
    runuser -u "$1" -- sh -c "umask $2 && cat >'$entree/$1/arrivee/$4'" <"$3"
}
sed 's/EURPROD:UPS/NORDFRET/g' "$demo/interchange_demo.edi" >"$travail/nordfret_ko.edi"
sed 's/EURPROD:UPS/SUDFRET/g' "$demo/interchange_demo.edi" >"$travail/sudfret_ko.edi"
deposer eurprod 077 "$demo/interchange_demo.edi" a_prive.edi
deposer eurprod 0027 "$demo/interchange_demo.edi" b_eurprod.edi
# What EURPROD signed, through nordfret's lane; and NORDFRET's own, whose
# group was changed after signing (a KO, answered).
deposer nordfret 0027 "$demo/interchange_demo.edi" c_de_eurprod.edi
deposer nordfret 0027 "$travail/nordfret_ko.edi" d_nordfret.edi

# Root is refused on the deposit of edi, before anything is made.
if "$recepteur" --une-fois --stabilite 0 --partenaires "$partenaires" --entrees "$entree" "$depot" 2>"$travail/root"; then
    echouer "root accepté sur le dépôt d'edi"
fi
grep -q "runuser -u edi" "$travail/root" || { cat "$travail/root" >&2; echouer "refus de root"; }

statut=0
passer passage1 || statut=$?
[ "$statut" -eq 1 ] || { cat "$travail/passage1" >&2; echouer "premier passage : code $statut, 1 attendu"; }
grep -q "^a_prive.edi : non trait" "$travail/passage1" && grep -q "(EACCES)" "$travail/passage1" ||
    { cat "$travail/passage1" >&2; echouer "le fichier illisible n'est pas dit, avec sa cause"; }
[ -f "$depot/acceptes/b_eurprod.edi" ] || { cat "$travail/passage1" >&2; echouer "b_eurprod.edi non accepté"; }
[ -f "$depot/refuses/c_de_eurprod.edi" ] && [ -f "$depot/refuses/d_nordfret.edi" ] ||
    { cat "$travail/passage1" >&2; echouer "c_de_eurprod.edi ou d_nordfret.edi non refusé"; }
grep -q '"nom":"c_de_eurprod.edi".*"message":"Refusé : arrivé par la voie du compte « nordfret », que ne nomme pas la ligne de la clé de l.émetteur « EURPROD:UPS »' \
    "$depot/journal.jsonl" || echouer "refus de c_de_eurprod.edi sans sa cause"
grep -q '"nom":"c_de_eurprod.edi".*"accuse":null' "$depot/journal.jsonl" || echouer "accusé pour c_de_eurprod.edi"
grep -q '"nom":"c_de_eurprod.edi".*"compte":"nordfret"' "$depot/journal.jsonl" || echouer "compte de c_de_eurprod.edi"
# The options reached the program: each lane has its own answers.
[ "$(ls "$entree/eurprod/accuses")" = b_eurprod.edi.accuse.edi ] || echouer "accusés d'eurprod : $(ls "$entree/eurprod/accuses")"
[ "$(ls "$entree/nordfret/accuses")" = d_nordfret.edi.accuse.edi ] ||
    echouer "accusés de nordfret : $(ls "$entree/nordfret/accuses")"
[ -z "$(ls -A "$depot/erreurs")" ] || echouer "un fichier illisible rangé dans erreurs/"
ls "$depot/en_cours" | grep -q "_a_prive.edi$" || echouer "a_prive.edi n'est plus dans en_cours/"

# Its rights mended, the private file passes at the next pass, once.
chmod g+r "$depot"/en_cours/*_a_prive.edi
passer passage2 || { cat "$travail/passage2" >&2; echouer "second passage"; }
[ -f "$depot/doublons/a_prive.edi" ] || { cat "$travail/passage2" >&2; echouer "a_prive.edi non rangé"; }
[ -z "$(ls -A "$depot/en_cours")" ] || echouer "en_cours/ non vide"
[ "$(grep -c '"issue"' "$depot/journal.jsonl")" -eq 4 ] || echouer "quatre enregistrements attendus"

# A lane added between two passes (the guide's block for one more
# account, and its line): served at the next one.
bloc depot_partage | sed 's/^for compte in eurprod nordfret; do$/for compte in sudfret; do/' >"$travail/ajout.sh"
grep -q "^for compte in sudfret; do" "$travail/ajout.sh" || echouer "boucle des comptes introuvable"
sh -eu "$travail/ajout.sh" >/dev/null
echo "partenaire SUDFRET cle_demo.pem compte sudfret" >>"$partenaires"
deposer sudfret 0027 "$travail/sudfret_ko.edi" e_sudfret.edi
passer passage3 || { cat "$travail/passage3" >&2; echouer "passage après l'ajout d'une voie"; }
[ -f "$entree/sudfret/accuses/e_sudfret.edi.accuse.edi" ] || { cat "$travail/passage3" >&2; echouer "voie ajoutée non servie"; }

# sshd takes the guide's block, and, for a partner, gives its lane as its
# root and its keys' file under root's folder; each folder from the root
# of the machine down to a lane is root's and writable by nobody else.
ssh-keygen -q -t ed25519 -N '' -f "$travail/cle_hote" >/dev/null
{
    echo "HostKey $travail/cle_hote"
    bloc sshd_partenaires text
} >"$travail/sshd_config"
grep -q "^Match Group edi-depot" "$travail/sshd_config" || echouer "bloc « sshd_partenaires » introuvable"
mkdir -p /run/sshd
"$sshd" -t -f "$travail/sshd_config" || echouer "sshd -t refuse le bloc du guide"
reglages=$("$sshd" -T -f "$travail/sshd_config" -C user=eurprod,host=partenaire,addr=192.0.2.1)
for reglage in "chrootdirectory $entree/%u" "authorizedkeysfile $cles_ssh/%u" \
    "forcecommand internal-sftp -d /arrivee -u 0027" "passwordauthentication no"; do
    printf '%s\n' "$reglages" | grep -qixF "$reglage" || echouer "sshd pour eurprod : pas de « $reglage »"
done
chemin="$entree/eurprod"
while [ "$chemin" != "$travail" ]; do
    droits=$(stat -c '%u %a' "$chemin")
    case $droits in 0\ [0-7][0145][0145]) ;; *) echouer "$chemin : $droits, pas à root ou modifiable par d'autres" ;; esac
    chemin=$(dirname "$chemin")
done
[ "$(stat -c '%U %a' "$cles_ssh/eurprod")" = "root 644" ] || echouer "fichier de clés SSH d'eurprod"

# What each account can do.
# essai COMPTE ACTION CHEMIN : whether the account can do it.
essai() {
    case $2 in
    lire) runuser -u "$1" -- sh -c "cat '$3' >/dev/null" 2>/dev/null ;;
    lister) runuser -u "$1" -- sh -c "ls '$3' >/dev/null" 2>/dev/null ;;
    stat) runuser -u "$1" -- stat "$3" >/dev/null 2>&1 ;;
    creer) runuser -u "$1" -- sh -c ": >'$3/essai_$1'" 2>/dev/null && rm -f "$3/essai_$1" ;;
    retirer) runuser -u "$1" -- sh -c "rm '$3'" 2>/dev/null ;;
    esac
}
deposer eurprod 0027 "$demo/interchange_demo.edi" de_eurprod.edi
deposer nordfret 0027 "$demo/interchange_demo.edi" de_nordfret.edi
for dossier in refuses erreurs en_cours; do
    runuser -u edi -- sh -c "umask 0027 && : >'$depot/$dossier/temoin'"
done
fautes=0
while read -r compte action chemin attendu; do
    case $compte in "" | "#"*) continue ;; esac
    chemin=$(echo "$chemin" | sed -e "s#^ENTREE#$entree#" -e "s#^DEPOT#$depot#")
    if essai "$compte" "$action" "$chemin"; then obtenu=oui; else obtenu=non; fi
    if [ "$obtenu" != "$attendu" ]; then
        echo "ÉCHEC : $compte $action $chemin : $obtenu, $attendu attendu" >&2
        fautes=$((fautes + 1))
    fi
done <<EOF
# A partner, in its own lane: creates, lists, reads and removes in
# arrivee/; lists and reads its answers, and creates nothing there.
eurprod     lister   ENTREE/eurprod                                    oui
eurprod     creer    ENTREE/eurprod/arrivee                            oui
eurprod     lister   ENTREE/eurprod/arrivee                            oui
eurprod     lire     ENTREE/eurprod/arrivee/de_eurprod.edi             oui
eurprod     lister   ENTREE/eurprod/accuses                            oui
eurprod     lire     ENTREE/eurprod/accuses/b_eurprod.edi.accuse.edi   oui
eurprod     creer    ENTREE/eurprod/accuses                            non
eurprod     retirer  ENTREE/eurprod/accuses/b_eurprod.edi.accuse.edi   non
eurprod     creer    ENTREE/eurprod                                    non
nordfret    lire     ENTREE/nordfret/accuses/d_nordfret.edi.accuse.edi oui
# Nothing of another's lane, nor the names of the lanes.
eurprod     lister   ENTREE                                            non
eurprod     lister   ENTREE/nordfret                                   non
eurprod     stat     ENTREE/nordfret/arrivee                           non
eurprod     stat     ENTREE/nordfret/arrivee/de_nordfret.edi           non
eurprod     lire     ENTREE/nordfret/arrivee/de_nordfret.edi           non
eurprod     retirer  ENTREE/nordfret/arrivee/de_nordfret.edi           non
eurprod     creer    ENTREE/nordfret/arrivee                           non
eurprod     stat     ENTREE/nordfret/accuses/d_nordfret.edi.accuse.edi non
eurprod     lire     ENTREE/nordfret/accuses/d_nordfret.edi.accuse.edi non
nordfret    lister   ENTREE/eurprod/arrivee                            non
nordfret    stat     ENTREE/eurprod/arrivee/de_eurprod.edi             non
nordfret    lire     ENTREE/eurprod/accuses/b_eurprod.edi.accuse.edi   non
nordfret    retirer  ENTREE/eurprod/arrivee/de_eurprod.edi             non
# Nothing of the deposit.
eurprod     lister   DEPOT                                             non
eurprod     lire     DEPOT/journal.jsonl                               non
eurprod     lire     DEPOT/journal.index                               non
eurprod     lister   DEPOT/acceptes                                    non
eurprod     lire     DEPOT/acceptes/b_eurprod.edi                      non
eurprod     creer    DEPOT/acceptes                                    non
eurprod     lire     DEPOT/doublons/a_prive.edi                        non
eurprod     lire     DEPOT/refuses/temoin                              non
eurprod     lister   DEPOT/en_cours                                    non
eurprod     creer    DEPOT/en_cours                                    non
eurprod     retirer  DEPOT/erreurs/temoin                              non
# The translator: nothing of the lanes, of the journal, of the other
# folders; in acceptes/, lists, reads and removes, and can create.
traducteur  lister   ENTREE/eurprod                                    non
traducteur  stat     ENTREE/eurprod/arrivee/de_eurprod.edi             non
traducteur  lire     ENTREE/eurprod/accuses/b_eurprod.edi.accuse.edi   non
traducteur  lister   DEPOT                                             non
traducteur  lire     DEPOT/journal.jsonl                               non
traducteur  lire     DEPOT/journal.index                               non
traducteur  lister   DEPOT/en_cours                                    non
traducteur  lire     DEPOT/en_cours/temoin                             non
traducteur  lister   DEPOT/refuses                                     non
traducteur  lire     DEPOT/refuses/temoin                              non
traducteur  lire     DEPOT/doublons/a_prive.edi                        non
traducteur  retirer  DEPOT/erreurs/temoin                              non
traducteur  lister   DEPOT/acceptes                                    oui
traducteur  lire     DEPOT/acceptes/b_eurprod.edi                      oui
traducteur  creer    DEPOT/acceptes                                    oui
traducteur  retirer  DEPOT/acceptes/b_eurprod.edi                      oui
# An account that is none of these: nothing anywhere.
intrus      lister   ENTREE                                            non
intrus      stat     ENTREE/eurprod/arrivee                            non
intrus      lire     ENTREE/eurprod/accuses/b_eurprod.edi.accuse.edi   non
intrus      creer    ENTREE/eurprod/arrivee                            non
intrus      lister   DEPOT                                             non
intrus      lire     DEPOT/journal.jsonl                               non
# A partner removes its own.
eurprod     retirer  ENTREE/eurprod/arrivee/de_eurprod.edi             oui
EOF
[ "$fautes" -eq 0 ] || echouer "$fautes droit(s) autre(s) que ceux que le guide promet"
echo "voies par compte : deux partenaires, chacun sa voie et ses accusés, un envoi de l'autre refusé ; ligne de cron et options du site ; voie ajoutée servie au passage suivant ; sshd -t ; programme sous edi, traducteur, compte tiers ; root refusé ; fichier illisible gardé puis rangé"
