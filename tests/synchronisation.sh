#!/bin/sh
# synchronisation.sh SIGNATAIRE VERIFICATEUR DEMO
# What strace sees of signer_interchange and of controler_signature
# --sortie: the output file synced before it takes its name (linkat, or
# rename when it replaces a file), and its directory synced after.
set -eu
signataire=$1 verificateur=$2 demo=$3
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

# The awk programs below follow file descriptors through the trace: an
# fsync counts for the descriptor it names only, and only until that
# number is opened again (numbers are reused, from one file to the next).
# A file is named by linkat from /proc/self/fd/N: N must have been synced.
SUIVI_DES_DESCRIPTEURS='
    function descripteur_ouvert(ligne) { return ligne ~ /openat\(/ && match(ligne, /= [0-9]+$/) ? substr(ligne, RSTART + 2) + 0 : -1 }
    function descripteur_synchronise(ligne) { return ligne ~ / = 0$/ && match(ligne, /fsync\([0-9]+\)/) ? substr(ligne, RSTART + 6) + 0 : -1 }
    function descripteur_nomme(ligne) { return match(ligne, /"\/proc\/self\/fd\/[0-9]+"/) ? substr(ligne, RSTART + 15, RLENGTH - 16) + 0 : -1 }
    { n = descripteur_ouvert($0); if (n >= 0) synchronise[n] = 0 }
    { n = descripteur_synchronise($0); if (n >= 0) synchronise[n] = 1 }
'

# verifier_ordre JOURNAL NOM : in the trace, the file's own descriptor
# synced, then NOM given to it (linkat, or linkat to a hidden name then a
# rename onto NOM), then an fsync of a directory opened after the naming.
verifier_ordre() {
    awk -v nom="$2" "$SUIVI_DES_DESCRIPTEURS"'
        /linkat\(/ && / = 0$/ { n = descripteur_nomme($0); if (n >= 0 && synchronise[n]) lie = 1 }
        /linkat\(/ && / = 0$/ && index($0, "\"" nom "\"") && lie { nomme = 1 }
        /rename/ && / = 0$/ && index($0, "\"" nom "\"") && lie { nomme = 1 }
        nomme && /O_DIRECTORY/ { repertoire = descripteur_ouvert($0) }
        nomme && repertoire != "" && descripteur_synchronise($0) == repertoire { ok = 1 }
        END { exit ok ? 0 : 1 }' "$1" || { cat "$1" >&2; echouer "ordre des synchronisations pour $2"; }
}

for remplace in non oui; do
    sortie="$travail/signe.edi"
    rm -f "$sortie"
    [ "$remplace" = oui ] && echo ancien >"$sortie"
    strace -f -o "$travail/trace" -e trace=fsync,linkat,rename,renameat,renameat2,openat \
        "$signataire" "$demo/interchange_a_signer.edi" "$sortie" "$demo/cle_privee_demo.pem"
    verifier_ordre "$travail/trace" "$sortie"
    echo "signer_interchange (fichier déjà là : $remplace) : fsync du fichier, nommage, fsync du répertoire"
done
# verifier_ordre_lot JOURNAL REPERTOIRE NOM... : the directory opened once;
# each NOM's own descriptor synced, then named relative to it; then the
# directory synced through that same descriptor, after every naming.
verifier_ordre_lot() {
    journal=$1 repertoire=$2
    shift 2
    awk -v repertoire="$repertoire" -v noms="$*" "$SUIVI_DES_DESCRIPTEURS"'
        BEGIN { n_attendus = split(noms, attendus, " ") }
        index($0, "\"" repertoire "\"") && /O_DIRECTORY/ { dossier = descripteur_ouvert($0) }
        dossier != "" && /linkat\(/ && / = 0$/ {
            n = descripteur_nomme($0)
            for (i = 1; i <= n_attendus; ++i)
                if (index($0, ", " dossier ", \"" attendus[i] "\"") && n >= 0 && synchronise[n]) nommes[i] = 1
        }
        dossier != "" && descripteur_synchronise($0) == dossier {
            tous = 1
            for (i = 1; i <= n_attendus; ++i) if (!nommes[i]) tous = 0
            if (tous) ok = 1
        }
        END { exit ok ? 0 : 1 }' "$journal" || { cat "$journal" >&2; echouer "ordre des synchronisations du lot"; }
}

# A batch: each file synced before its naming, the directory once after.
mkdir "$travail/lot"
cp "$demo/interchange_a_signer.edi" "$travail/autre.edi"
strace -f -o "$travail/trace" -e trace=fsync,linkat,rename,renameat,renameat2,openat \
    "$signataire" --repertoire "$travail/lot" --cle "$demo/cle_privee_demo.pem" \
    "$demo/interchange_a_signer.edi" "$travail/autre.edi" >/dev/null
verifier_ordre_lot "$travail/trace" "$travail/lot" interchange_a_signer.edi autre.edi
echo "signer_interchange --repertoire : fsync de chaque fichier, nommages, fsync du répertoire"
strace -f -o "$travail/trace" -e trace=fsync,linkat,rename,renameat,renameat2,openat \
    "$verificateur" --sortie "$travail/verifie.edi" "$demo/interchange_demo.edi" >/dev/null
verifier_ordre "$travail/trace" "$travail/verifie.edi"
echo "controler_signature --sortie : fsync du fichier, nommage, fsync du répertoire"
