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

# verifier_ordre JOURNAL NOM : in the trace, an fsync, then the naming of
# NOM, then an fsync of a directory opened after the naming.
verifier_ordre() {
    awk -v nom="$2" '
        /fsync\(/ && !nomme { synchro_fichier = 1 }
        (/linkat\(/ || /rename/) && index($0, "\"" nom "\"") && / = 0$/ { if (synchro_fichier) nomme = 1 }
        nomme && /O_DIRECTORY/ { repertoire = 1 }
        repertoire && /fsync\(/ { ok = 1 }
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
# each NOM synced, then named relative to it; then the directory synced
# through that same descriptor.
verifier_ordre_lot() {
    journal=$1 repertoire=$2
    shift 2
    awk -v repertoire="$repertoire" -v noms="$*" '
        BEGIN { n = split(noms, attendus, " ") }
        index($0, "\"" repertoire "\"") && /O_DIRECTORY/ { dossier = $NF }
        /fsync\(/ && dossier != "" { synchro_fichier = 1 }
        dossier != "" && (/linkat\(/ || /rename/) && / = 0$/ {
            for (i = 1; i <= n; ++i)
                if (index($0, ", " dossier ", \"" attendus[i] "\"") && synchro_fichier) { nommes[i] = 1; synchro_fichier = 0 }
        }
        dossier != "" && index($0, "fsync(" dossier ")") {
            tous = 1
            for (i = 1; i <= n; ++i) if (!nommes[i]) tous = 0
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
