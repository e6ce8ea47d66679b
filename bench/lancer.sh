#!/bin/bash
# lancer.sh [TAILLES_MIO...]   (par défaut : 1 64 256)
#
# Builds in Release, generates groups of the given sizes (printable bytes
# without an apostrophe, so the searches scan everything), signs and
# assembles them, and measures side by side, alternating the commands:
#   - controler_signature on the interchange vs openssl dgst -sha256 on it;
#   - the SHA-256 compute floor for each size (openssl speed on 128 KiB
#     pieces), and each program's time against it;
#   - controler_signature --sortie (the verified copy written and synced)
#     vs openssl dgst -sha256 and vs cp then sync of the file and its
#     directory (the same durability);
#   - calculer_signature on the group vs openssl dgst -sha256 on the group;
#   - signer_interchange on the unsigned interchange (UNB, the group, UNZ)
#     vs openssl dgst -sha256 on it;
#   - signer_interchange on the unsigned interchange, synced, vs cp then
#     sync of the same file and its directory;
#   - 1,000 interchanges of the demo's size signed by one signer_interchange
#     --repertoire run vs 1,000 single runs, and the batch's peak memory at
#     10 and at 1,000 files;
#   - that batch, and one calculer_signature run, with the demo key in a
#     SoftHSM token vs the same key from its file;
#   - recevoir_interchanges --une-fois on a deposit holding the interchange
#     vs controler_signature --sortie on it, and vs --sortie then rm of the
#     input (the receiver removes the file it took);
#   - 1,000 interchanges of the demo's size received by one
#     recevoir_interchanges --une-fois run vs the shell loop that the
#     README used to give (controler_signature --sortie for each, mv): the
#     time, the files per second, the flushes per file (strace), and what
#     one flush costs on this disk;
#   - those 1,000 received with acknowledgements of receipt vs without (the
#     time, the files per second, the flushes per file), beside the cost of
#     one RSA-2048 signature measured in the same run;
#   - controler_accuse --en-attente over 10,000 sent interchanges;
#   - start-up: a tiny interchange verified vs openssl dgst of a tiny file,
#     and vs a bare process that loads libcrypto and fetches SHA-256, and
#     under a partner file of 1,000 partners vs the key fixed at the build;
#   - a hub's partner file of 1,000, 10,000 and 40,000 lines read whole: the
#     receiver's start and --examiner-partenaires, each size against the
#     one before (linear: ratios near 10 and 4);
#   - peak resident memory of each.
# Each time is the median of RUNS runs (7 by default). The generated files
# are removed at the end; the duration is said.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
build="$racine/build-bench"
donnees="$build/donnees"
runs=${RUNS:-7}
tailles=("$@")
[ ${#tailles[@]} -gt 0 ] || tailles=(1 64 256)

debut_bench=$(date +%s)
# The generated files (over a gigabyte with the default sizes) go at the
# end, whatever happens; the build stays for the next run.
trap 'rm -rf "$donnees" "$build/partenaires_1000"' EXIT

. "$racine/scripts/etape.sh"
manquants=""
for outil in hyperfine jq time bc strace; do dpkg-query -W -f='${Status}' "$outil" 2>/dev/null | grep -q "ok installed" || manquants="$manquants $outil"; done
if [ -n "$manquants" ]; then
    echo "Installation de :$manquants" >&2
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    etape_discrete "mise à jour de la liste des paquets" $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    etape_discrete "installation de :$manquants" \
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $manquants
fi
etape_discrete "installation des paquets de la construction" "$racine/scripts/installer_dependances.sh"

echo "Construction (Release) dans $build, puis mesures : tailles ${tailles[*]} Mio, $runs passes chacune" >&2
etape_discrete "configuration (Release)" cmake -S "$racine" -B "$build" -DCMAKE_BUILD_TYPE=Release
etape_discrete "construction (Release)" cmake --build "$build" -j "$(nproc)" --target controler_signature \
    calculer_signature signer_interchange recevoir_interchanges controler_accuse assembler_interchange \
    demarrage_nu cout_synchronisation
controler="$build/controler_signature/controler_signature"
calculer="$build/calculer_signature/calculer_signature"
signer="$build/signer_interchange/signer_interchange"
recevoir="$build/recevoir_interchanges/recevoir_interchanges"
controler_accuse="$build/controler_accuse/controler_accuse"
assembler="$build/outils/assembler_interchange"
demarrage_nu="$build/bench/demarrage_nu"
cout_synchronisation="$build/bench/cout_synchronisation"
mkdir -p "$donnees"

# A group of $1 MiB of payload between its UNG and UNE segments.
generer_groupe() {
    {
        printf "UNG+IFTSTA+EMETTEUR+DESTINATAIRE+261215:1200+1+UN+D:07B'"
        # yes ends on a broken pipe, which is no failure here.
        yes 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+:?abcdefghijklmnopqrstuvwxyz .,-/()' |
            tr -d '\n' | head -c $(($1 * 1024 * 1024 - 1)) || true
        # Never a release character right before the apostrophe of UNE.
        printf "X'UNE+1+1'"
    } >"$2"
}

signer_et_assembler() { # GROUPE INTERCHANGE
    local sortie date_heure signature
    sortie=$("$calculer" "$1" "$racine/demo/cle_privee_demo.pem")
    date_heure=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '1s/.* : //p')
    signature=$(printf '%s\n' "$sortie" | LC_ALL=C sed -n '2s/.* : //p')
    "$assembler" "$1" "$date_heure" "$racine/demo/cle_publique_demo.pem" "$signature" >"$2"
    [ "$("$controler" "$2")" = "Signature OK !" ]
}

# Wall time of one run, in milliseconds. $avant, when set, runs first,
# untimed.
duree() {
    local debut fin
    [ -z "${avant:-}" ] || $avant
    debut=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    fin=$EPOCHREALTIME
    echo "(${fin/./} - ${debut/./}) / 1000" | bc -l
}

mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs two commands (given as two strings) alternately, $runs times each,
# first one then the other, then the other way round; prints both medians.
comparer() {
    local a=$1 b=$2 i ta=() tb=()
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
            ta+=("$(duree $a)"); tb+=("$(duree $b)")
        else
            tb+=("$(duree $b)"); ta+=("$(duree $a)")
        fi
    done
    echo "$(printf '%s\n' "${ta[@]}" | mediane) $(printf '%s\n' "${tb[@]}" | mediane)"
}

memoire() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

echo "machine : $(nproc) cœur(s) disponible(s), $(LC_ALL=C lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
printf '%-8s %-40s %12s %12s %8s\n' "taille" "mesure (référence : openssl dgst, sauf indiquée)" "programme" "référence" "ratio"
ligne() { printf "%-8s %-40s %12.${5:-1}f %12.${5:-1}f %8.3f\n" "$1" "$2" "$3" "$4" "$(echo "$3 / $4" | bc -l)"; }

# The compute floor: SHA-256 of memory in the reader's 128 KiB pieces, in
# bytes per second (openssl speed prints thousands of bytes per second).
debit_sha256=$(openssl speed -evp sha256 -bytes 131072 -seconds 2 2>/dev/null | awk '/^sha256/ { sub(/k$/, "", $2); print $2 * 1000 }')
plancher() { echo "$1 * 1048576 / $debit_sha256 * 1000" | bc -l; }
echo "plancher SHA-256 : $(echo "$debit_sha256 / 1000000" | bc) Mo/s (openssl speed -evp sha256 -bytes 131072)"

for taille in "${tailles[@]}"; do
    groupe="$donnees/groupe_${taille}.edi"
    interchange="$donnees/interchange_${taille}.edi"
    [ -s "$groupe" ] || generer_groupe "$taille" "$groupe"
    signer_et_assembler "$groupe" "$interchange"
    brut="$donnees/brut_${taille}.edi"
    { printf "UNB+UNOA:1+EMETTEUR+DESTINATAIRE+261215:1200+1'"; cat "$groupe"; printf "UNZ+1+1'"; } >"$brut"
    signe="$donnees/signe_${taille}.edi"

    read -r tc to < <(comparer "$controler $interchange" "openssl dgst -sha256 $interchange")
    ligne "${taille}M" "controler_signature (ms)" "$tc" "$to"
    tp=$(plancher "$taille")
    ligne "${taille}M" "controler_signature / plancher (ms)" "$tc" "$tp"
    # The verified copy: into a new file each time, as is cp's.
    verifie="$donnees/verifie_${taille}.edi"
    copie="$donnees/copie_${taille}.edi"
    read -r tv to < <(avant="rm -f $verifie" comparer "$controler --sortie $verifie $interchange" \
        "openssl dgst -sha256 $interchange")
    ligne "${taille}M" "controler_signature --sortie (ms)" "$tv" "$to"
    ligne "${taille}M" "controler_signature --sortie / plancher (ms)" "$tv" "$tp"
    # cp then sync of the copy and of its directory: the same durability.
    printf 'cp "$1" "$2" && sync "$2" "${2%%/*}"\n' >"$donnees/copier_synchroniser.sh"
    read -r tv tcp < <(avant="rm -f $verifie $copie" comparer "$controler --sortie $verifie $interchange" \
        "sh $donnees/copier_synchroniser.sh $interchange $copie")
    ligne "${taille}M" "--sortie / cp puis sync (ms)" "$tv" "$tcp"
    rm -f "$verifie" "$copie"
    "$controler" --sortie "$verifie" "$interchange" >/dev/null
    cmp "$verifie" "$interchange"
    rm -f "$verifie"
    read -r ts to < <(comparer "$calculer $groupe $racine/demo/cle_privee_demo.pem" "openssl dgst -sha256 $groupe")
    ligne "${taille}M" "calculer_signature (ms)" "$ts" "$to"
    # Into a new file each time: the previous output is removed, untimed.
    read -r tsi to < <(avant="rm -f $signe" comparer "$signer $brut $signe $racine/demo/cle_privee_demo.pem" \
        "openssl dgst -sha256 $brut")
    ligne "${taille}M" "signer_interchange (ms)" "$tsi" "$to"
    ligne "${taille}M" "signer_interchange / plancher (ms)" "$tsi" "$tp"
    copie_synchronisee="$donnees/copie_synchronisee_${taille}.edi"
    read -r tsi tcs < <(avant="rm -f $signe $copie_synchronisee" comparer \
        "$signer $brut $signe $racine/demo/cle_privee_demo.pem" \
        "sh $donnees/copier_synchroniser.sh $brut $copie_synchronisee")
    ligne "${taille}M" "signer_interchange / cp puis sync (ms)" "$tsi" "$tcs"
    rm -f "$copie_synchronisee"
    "$signer" "$brut" "$signe" "$racine/demo/cle_privee_demo.pem"
    [ "$("$controler" "$signe")" = "Signature OK !" ]
    # Received: a deposit holding the interchange, made anew, untimed.
    depot="$donnees/depot_${taille}"
    # The setup's own writes are put on the disk, untimed: the receiver's
    # syncfs would flush them too, which an upload written long before
    # does not cost it.
    preparer_depot() {
        rm -rf "$depot" "$verifie" && mkdir -p "$depot/arrivee" && cp "$interchange" "$depot/arrivee/" && sync
    }
    # A limit above the size measured: the default (64M) would send the
    # larger ones to erreurs/ unread, and time nothing.
    recevoir_tout="$recevoir --une-fois --stabilite 0 --taille-max $((taille * 2 + 1))M"
    read -r tr tv < <(avant=preparer_depot comparer "$recevoir_tout $depot" \
        "$controler --sortie $verifie $interchange")

    ligne "${taille}M" "recevoir_interchanges / --sortie (ms)" "$tr" "$tv"
    ligne "${taille}M" "recevoir_interchanges / plancher (ms)" "$tr" "$tp"
    # Like for like: the receiver also removes the file it took, which
    # frees its blocks; --sortie on a copy of the input, then rm of it.
    entree_copiee="$donnees/entree_copiee_${taille}.edi"
    preparer_depot_et_entree() { preparer_depot && cp "$interchange" "$entree_copiee" && sync; }
    controler_puis_supprimer() { "$controler" --sortie "$verifie" "$entree_copiee" && rm "$entree_copiee"; }
    read -r tr tvr < <(avant=preparer_depot_et_entree comparer "$recevoir_tout $depot" controler_puis_supprimer)
    ligne "${taille}M" "recevoir_interchanges / (--sortie puis rm) (ms)" "$tr" "$tvr"
    rm -f "$entree_copiee"
    preparer_depot
    ligne "${taille}M" "mémoire recevoir / --sortie (Kio)" "$(memoire $recevoir_tout "$depot")" \
        "$(memoire "$controler" --sortie "$verifie" "$interchange")"
    # What was measured is the interchange accepted, not a refusal.
    [ -e "$depot/acceptes/$(basename "$interchange")" ] ||
        { echo "réception de ${taille}M : l'interchange n'a pas été accepté" >&2; exit 1; }
    rm -rf "$depot" "$verifie"
    ligne "${taille}M" "mémoire controler_signature (Kio)" "$(memoire "$controler" "$interchange")" \
        "$(memoire openssl dgst -sha256 "$interchange")"
    ligne "${taille}M" "mémoire calculer_signature (Kio)" \
        "$(memoire "$calculer" "$groupe" "$racine/demo/cle_privee_demo.pem")" "$(memoire openssl dgst -sha256 "$groupe")"
    ligne "${taille}M" "mémoire signer_interchange (Kio)" \
        "$(memoire "$signer" "$brut" "$signe" "$racine/demo/cle_privee_demo.pem")" "$(memoire openssl dgst -sha256 "$brut")"
done

# Many small interchanges: one batch run against as many single runs, on
# the same files, each into a new directory.
lot="$donnees/lot"
if [ ! -d "$lot/entrees" ]; then
    mkdir -p "$lot/entrees"
    for ((i = 0; i < 1000; i++)); do cp "$racine/demo/interchange_a_signer.edi" "$lot/entrees/$i.edi"; done
fi
cat >"$lot/seuls.sh" <<SCRIPT
for f in "$lot"/entrees/*.edi; do "$signer" "\$f" "$lot/sorties/\${f##*/}" "$racine/demo/cle_privee_demo.pem"; done
SCRIPT
vider_sorties() { rm -rf "$lot/sorties" && mkdir "$lot/sorties"; }
runs_lot=3
read -r tl ts < <(runs=$runs_lot avant=vider_sorties comparer \
    "$signer --repertoire $lot/sorties --cle $racine/demo/cle_privee_demo.pem $(echo "$lot"/entrees/*.edi)" \
    "bash $lot/seuls.sh")
ligne "1000×2K" "lot / 1000 exécutions seules (ms)" "$tl" "$ts"
vider_sorties
entrees=("$lot"/entrees/*.edi)
m10=$(memoire "$signer" --repertoire "$lot/sorties" --cle "$racine/demo/cle_privee_demo.pem" "${entrees[@]:0:10}")
vider_sorties
m1000=$(memoire "$signer" --repertoire "$lot/sorties" --cle "$racine/demo/cle_privee_demo.pem" "$lot"/entrees/*.edi)
ligne "lot" "mémoire à 1000 / à 10 fichiers (Kio)" "$m1000" "$m10"

# The same batch signed with the demo key in a SoftHSM token (one login,
# one session, a signature per interchange in the token) against the key
# from its file; and one calculer_signature run each way, the token's
# opening included.
if command -v softhsm2-util >/dev/null && "$calculer" --version | grep -q "PKCS#11 : prises en charge"; then
    jeton="$donnees/jeton"
    rm -rf "$jeton" && mkdir -p "$jeton/objets"
    printf 'directories.tokendir = %s/objets\nlog.level = ERROR\n' "$jeton" >"$jeton/softhsm2.conf"
    export SOFTHSM2_CONF="$jeton/softhsm2.conf" PIN_BANC=1234
    softhsm2-util --init-token --free --label banc --pin 1234 --so-pin 5678 >/dev/null
    openssl pkcs8 -topk8 -nocrypt -in "$racine/demo/cle_privee_demo.pem" -out "$jeton/cle.p8"
    softhsm2-util --import "$jeton/cle.p8" --token banc --label cle --id 01 --pin 1234 >/dev/null
    uri="pkcs11:token=banc;object=cle"
    read -r tj tf < <(runs=$runs_lot avant=vider_sorties comparer \
        "$signer --repertoire $lot/sorties --cle $uri --phrase-secrete env:PIN_BANC $(echo "$lot"/entrees/*.edi)" \
        "$signer --repertoire $lot/sorties --cle $racine/demo/cle_privee_demo.pem $(echo "$lot"/entrees/*.edi)")
    ligne "1000×2K" "lot : jeton SoftHSM / clé en fichier (ms)" "$tj" "$tf"
    read -r tj tf < <(comparer "$calculer --phrase-secrete env:PIN_BANC $racine/demo/groupe_demo.edi $uri" \
        "$calculer $racine/demo/groupe_demo.edi $racine/demo/cle_privee_demo.pem")
    ligne "petit" "calculer_signature : jeton / fichier (ms)" "$tj" "$tf"
    vider_sorties
else
    echo "jeton SoftHSM : non mesuré (softhsm2 absent, ou construction sans PKCS#11)" >&2
fi

# Many small interchanges received: one recevoir_interchanges run against
# the shell loop the README used to give, on the same 1,000 files (copies
# of the demo interchange: one accepted, the others duplicates, each still
# verified), each time in a new deposit.
reception="$donnees/reception"
mkdir -p "$reception/bin"
ln -sf "$controler" "$reception/bin/controler_signature"
cat >"$reception/boucle.sh" <<'SCRIPT'
mkdir -p en_cours acceptes refuses erreurs
for f in arrivee/*.edi; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    nom=${f##*/}
    mv -- "$f" "en_cours/$nom" || continue
    f="en_cours/$nom"
    if [ -L "$f" ] || [ ! -f "$f" ]; then
        echo "$nom : pas un fichier ordinaire" >>controle.log
        mv -- "$f" erreurs/
        continue
    fi
    if verdict=$(controler_signature --sortie "acceptes/$nom" "$f" 2>>controle.log); then
        case "$verdict" in
            "Signature OK !") rm -- "$f" ;;
            *) echo "$nom : $verdict" >>controle.log; mv -- "$f" refuses/ ;;
        esac
    else
        echo "$nom : erreur (message ci-dessus)" >>controle.log
        mv -- "$f" erreurs/
    fi
done
SCRIPT
printf 'cd "%s/depot" && PATH="%s/bin:$PATH" exec sh ../boucle.sh\n' "$reception" "$reception" >"$reception/lancer_boucle.sh"
preparer_reception() {
    rm -rf "$reception/depot" && mkdir -p "$reception/depot/arrivee"
    for ((i = 0; i < 1000; i++)); do cp "$racine/demo/interchange_demo.edi" "$reception/depot/arrivee/$i.edi"; done
    sync
}
read -r trc tbo < <(runs=$runs_lot avant=preparer_reception comparer \
    "$recevoir --une-fois --stabilite 0 $reception/depot" \
    "sh $reception/lancer_boucle.sh")
ligne "1000×2K" "réception / ancienne boucle du README (ms)" "$trc" "$tbo"
ligne "1000×2K" "réception / boucle : fichiers par seconde" "$(echo "1000000 / $trc" | bc -l)" \
    "$(echo "1000000 / $tbo" | bc -l)"
# The flushes each makes, counted by strace (fsync, fdatasync, syncfs), per
# file; and what one flush costs on this disk, measured now, so that the
# figures above can be read on another disk.
synchronisations_par_fichier() {
    preparer_reception
    strace -f -c -o "$reception/strace" -e trace=fsync,fdatasync,syncfs "$@" >/dev/null 2>&1
    awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { n += $4 } END { printf "%.4f\n", n / 1000 }' "$reception/strace"
}
ligne "1000×2K" "réception / boucle : synchros par fichier" \
    "$(synchronisations_par_fichier "$recevoir" --une-fois --stabilite 0 "$reception/depot")" \
    "$(synchronisations_par_fichier sh "$reception/lancer_boucle.sh")" 4
read -r cout_fdatasync cout_syncfs < <("$cout_synchronisation" "$reception")
echo "coût d'une synchronisation sur ce disque (médiane) : fdatasync ${cout_fdatasync} ms, syncfs ${cout_syncfs} ms"

# The same 1,000 files with acknowledgements of receipt: each answered
# (the duplicates too) under the site's key, against the same run without;
# both under a partner file, which alone names whom to answer. Beside them,
# what one RSA-2048 signature costs on this machine, measured now.
printf 'partenaire EURPROD %s\n' "$racine/demo/cle_publique_demo.pem" >"$reception/partenaires"
cle_site="$racine/tests/donnees/autre_cle_privee.pem"
read -r tac tsa < <(runs=$runs_lot avant=preparer_reception comparer \
    "$recevoir --une-fois --stabilite 0 --partenaires $reception/partenaires --accuser-reception $cle_site $reception/depot" \
    "$recevoir --une-fois --stabilite 0 --partenaires $reception/partenaires $reception/depot")
ligne "1000×2K" "réception avec / sans accusés (ms)" "$tac" "$tsa"
ligne "1000×2K" "avec / sans accusés : fichiers par s" "$(echo "1000000 / $tac" | bc -l)" \
    "$(echo "1000000 / $tsa" | bc -l)"
ligne "1000×2K" "avec / sans accusés : synchros par fichier" \
    "$(synchronisations_par_fichier "$recevoir" --une-fois --stabilite 0 --partenaires "$reception/partenaires" \
        --accuser-reception "$cle_site" "$reception/depot")" \
    "$(synchronisations_par_fichier "$recevoir" --une-fois --stabilite 0 --partenaires "$reception/partenaires" \
        "$reception/depot")" 4
signatures_par_seconde=$(openssl speed -seconds 2 rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ { print $6 }')
echo "une signature RSA-2048 (openssl speed rsa2048) : $(echo "1000 / $signatures_par_seconde" | bc -l | xargs printf '%.3f') ms ; accusés : $(echo "($tac - $tsa) / 1000" | bc -l | xargs printf '%.3f') ms de plus par fichier"
rm -rf "$reception/depot"

# The sending site's pending report over 10,000 sent interchanges, each of
# its own (its UNB and UNG references), 9,990 answered and 10 never
# delivered: one controler_accuse --en-attente run.
suivi="$donnees/suivi"
mkdir -p "$suivi/a_signer" "$suivi/envoyes" "$suivi/depot/arrivee"
awk -v dossier="$suivi/a_signer" 'BEGIN { RS = "\001" } { for (i = 1; i <= 10000; i++) {
        f = sprintf("%s/%05d.edi", dossier, i); t = $0; gsub(/00000000044975/, sprintf("%014d", i), t)
        printf "%s", t > f; close(f) } }' "$racine/demo/interchange_a_signer.edi"
"$signer" --repertoire "$suivi/envoyes" --cle "$racine/demo/cle_privee_demo.pem" "$suivi/a_signer"/*.edi >/dev/null
cp "$suivi/envoyes"/*.edi "$suivi/depot/arrivee/"
rm -f "$suivi/depot/arrivee"/0000[1-9].edi "$suivi/depot/arrivee/00010.edi"
"$recevoir" --une-fois --stabilite 0 --partenaires "$reception/partenaires" --accuser-reception "$cle_site" \
    "$suivi/depot" 2>/dev/null
printf 'partenaire ROTH-DE-IFTSTA %s\n' "$racine/tests/donnees/autre_cle_publique.pem" >"$suivi/partenaires"
touch -d '2 days ago' "$suivi/envoyes"/*.edi
# Status 2: some are overdue, as intended.
en_attente() {
    "$controler_accuse" --partenaires "$suivi/partenaires" --en-attente "$suivi/envoyes" "$suivi/depot/accuses" || true
}
lignes=$(en_attente 2>/dev/null | wc -l)
t_attente=$(duree en_attente)
echo "controler_accuse --en-attente : 10000 envois, $(ls "$suivi/depot/accuses" | wc -l) accusés, $lignes ligne(s) en retard, $(printf '%.0f' "$t_attente") ms"
rm -rf "$suivi"

# Start-up: runs too short for a shell clock, so hyperfine without a
# shell. This machine's speed drifts over minutes: the two commands are
# interleaved finely (60 calls of 5 runs each, order alternating), and the
# median taken over all runs.
petit="$racine/demo/interchange_demo.edi"
# Start-up against a reference command: prints both medians (ms).
demarrage() { # A B
    local a=$1 b=$2 tour commandes
    : >"$build/demarrage_a.txt"
    : >"$build/demarrage_b.txt"
    for ((tour = 0; tour < 60; tour++)); do
        if ((tour % 2 == 0)); then commandes=("$a" "$b"); else commandes=("$b" "$a"); fi
        hyperfine -N --warmup 3 --runs 5 --export-json "$build/demarrage.json" "${commandes[@]}" >/dev/null 2>&1
        jq -r --arg c "$a" '.results[] | select(.command == $c) | .times[] * 1000' "$build/demarrage.json" \
            >>"$build/demarrage_a.txt"
        jq -r --arg c "$a" '.results[] | select(.command != $c) | .times[] * 1000' "$build/demarrage.json" \
            >>"$build/demarrage_b.txt"
    done
    echo "$(mediane <"$build/demarrage_a.txt") $(mediane <"$build/demarrage_b.txt")"
}
read -r ta tb < <(demarrage "$controler $petit" "openssl dgst -sha256 $racine/demo/groupe_demo.edi")
ligne "petit" "démarrage controler_signature (ms)" "$ta" "$tb"
read -r ta tb < <(demarrage "$controler $petit" "$demarrage_nu")
ligne "petit" "démarrage / processus nu libcrypto (ms)" "$ta" "$tb"
# A partner file of 1,000 partners: only the sender's keys are read.
partenaires="$build/partenaires_1000"
rm -rf "$partenaires" && mkdir -p "$partenaires/cles"
install -m 0644 "$racine/demo/cle_publique_demo.pem" "$partenaires/cles/demo.pem"
{
    for ((n = 1; n < 1000; n++)); do echo "partenaire PARTENAIRE$n:ZZ cles/p$n.pem du 2026-01-01 au 2027-12-31"; done
    echo "partenaire EURPROD:UPS cles/demo.pem du 2026-01-01"
} >"$partenaires/partenaires"
chmod 0644 "$partenaires/partenaires"
read -r ta tb < <(demarrage "$controler --partenaires $partenaires/partenaires $petit" "$controler $petit")
ligne "petit" "démarrage 1000 partenaires / clé compilée (ms)" "$ta" "$tb"

# A hub's partner file, read whole with every key: one line, one partner
# and one key file each. The receiver's start (--une-fois on a new
# deposit: the day's expiry warnings included) and --examiner-partenaires,
# at 1,000, 10,000 and 40,000 lines: a reading linear in the lines gives
# ratios near 10 and 4.
lignes="$donnees/lignes"
fichier_de_lignes() { # N
    local dossier="$lignes/$1"
    mkdir -p "$dossier/cles"
    awk -v n="$1" -v dossier="$dossier" 'BEGIN { RS = "\001" } { for (i = 0; i < n; i++) {
            f = sprintf("%s/cles/p%d.pem", dossier, i); printf "%s", $0 > f; close(f)
            printf "partenaire PARTENAIRE%d:ZZ cles/p%d.pem du 2026-01-01 au 2027-12-31\n", i, i > (dossier "/partenaires") } }' \
        "$racine/demo/cle_publique_demo.pem"
    chmod -R go-w "$dossier"
    # Settled: the receiver waits for a file changed less than a second ago.
    find "$dossier" -exec touch -d '1 hour ago' {} +
}
mediane_de() { local i t=(); for ((i = 0; i < runs; i++)); do t+=("$(duree "$@")"); done; printf '%s\n' "${t[@]}" | mediane; }
declare -A demarrage_lignes examen_lignes
for n in 1000 10000 40000; do
    fichier_de_lignes "$n"
    depot_lignes="$lignes/depot"
    nouveau_depot() { rm -rf "$depot_lignes" && mkdir -p "$depot_lignes/arrivee"; }
    demarrage_lignes[$n]=$(avant=nouveau_depot mediane_de "$recevoir" --une-fois --partenaires "$lignes/$n/partenaires" "$depot_lignes")
    examen_lignes[$n]=$(mediane_de "$controler" --partenaires "$lignes/$n/partenaires" --examiner-partenaires)
done
ligne "10000 l." "démarrage réception 10000 / 1000 lignes (ms)" "${demarrage_lignes[10000]}" "${demarrage_lignes[1000]}"
ligne "40000 l." "démarrage réception 40000 / 10000 lignes (ms)" "${demarrage_lignes[40000]}" "${demarrage_lignes[10000]}"
ligne "10000 l." "--examiner-partenaires 10000 / 1000 l. (ms)" "${examen_lignes[10000]}" "${examen_lignes[1000]}"
ligne "40000 l." "--examiner-partenaires 40000 / 10000 l. (ms)" "${examen_lignes[40000]}" "${examen_lignes[10000]}"
rm -rf "$lignes"
echo "Mesures terminées en $(( ($(date +%s) - debut_bench) / 60 )) min $(( ($(date +%s) - debut_bench) % 60 )) s" >&2
