#!/bin/sh
# synchronisation.sh SIGNATAIRE VERIFICATEUR RECEPTEUR DEMO
# What strace sees of signer_interchange and of controler_signature
# --sortie: the output file synced before it takes its name (linkat, or
# rename when it replaces a file), and its directory synced after. And of
# recevoir_interchanges, which shares its flushes among a group of files:
# no record before the copies it names are on the disk, no copy handed
# over before its record is, no claim removed before the name it was
# handed over under is.
set -eu
signataire=$1 verificateur=$2 recepteur=$3 demo=$4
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

# The order of a receiver's flushes, from its trace: a copy is named
# (<id>.copie), then one syncfs, before the journal's descriptor is
# written; that write is synced (fdatasync) before a copy is renamed out of
# en_cours/; a claim (<id>_<name>) is unlinked only after a syncfs that
# follows every rename before it, and never before this run's first syncfs
# (a claim found delivered by a run that stopped is no exception). An
# acknowledgement of receipt (<id>.accuse) is a copy like any other: named
# before the first syncfs, delivered after the journal's fdatasync. Then
# the counts expected: files delivered, claims unlinked, journal writes,
# acknowledgements delivered (none unless given).
# Three flushes for a group, whatever its size: two syncfs, one fdatasync.
verifier_ordre_de_reception() {
    awk -v livres_attendus="$1" -v supprimees_attendues="$2" -v enregistrements_attendus="$3" \
        -v accuses_attendus="${4:-0}" '
    /openat\(.*"journal.jsonl", O_RDWR/ && match($0, /= [0-9]+$/) { journal = substr($0, RSTART + 2) + 0 }
    / = 0$/ && /(linkat|renameat2)\(.*\.(copie|accuse)", / { copie_volatile = 1 }
    / = 0$/ && /syncfs\(/ { copie_volatile = 0; livre_volatil = 0; ++syncfs }
    journal != "" && index($0, "write(" journal ",") {
        if (copie_volatile) { print "enregistrement avant la synchronisation des copies : " $0; faute = 1 }
        enregistrement_volatil = 1; ++enregistrements
    }
    journal != "" && index($0, "fdatasync(" journal ")") && / = 0$/ { enregistrement_volatil = 0; ++fdatasync }
    / = 0$/ && /renameat2\(.*\.(copie|accuse)", [0-9]+, / {
        if (enregistrement_volatil) { print "livraison avant la synchronisation du journal : " $0; faute = 1 }
        livre_volatil = 1
        if (/\.accuse", /) ++accuses; else ++livres
    }
    / = 0$/ && /unlinkat\([0-9]+, "[0-9a-f]+_/ {
        if (livre_volatil || syncfs == 0) { print "réclamation supprimée avant la synchronisation des noms : " $0; faute = 1 }
        ++supprimees
    }
    END {
        if (livres != livres_attendus || supprimees != supprimees_attendues || enregistrements != enregistrements_attendus ||
            accuses != accuses_attendus) {
            print "livrés " livres ", réclamations supprimées " supprimees ", écritures du journal " enregistrements \
                ", accusés livrés " accuses + 0; faute = 1
        }
        if (syncfs != 2 || fdatasync != 1) { print "synchronisations : " syncfs " syncfs, " fdatasync " fdatasync du journal"; faute = 1 }
        exit faute
    }' "$travail/trace"
}

tracer_reception() {
    strace -f -o "$travail/trace" -e trace=syncfs,fdatasync,fsync,write,renameat2,unlinkat,linkat,openat \
        "$recepteur" --une-fois --stabilite 0 "$@" "$travail/depot" 2>/dev/null
}

# A group of three files received.
mkdir -p "$travail/depot/arrivee"
cp "$demo/interchange_demo.edi" "$travail/depot/arrivee/a.edi"
cp "$demo/interchange_demo.edi" "$travail/depot/arrivee/b.edi"
echo "UNB+X'" >"$travail/depot/arrivee/c.edi"
tracer_reception
verifier_ordre_de_reception 3 3 1 || { cat "$travail/trace" >&2; echouer "ordre des synchronisations de la réception"; }
echo "recevoir_interchanges : copies, syncfs, enregistrements, fdatasync, livraisons, syncfs, réclamations supprimées"

# A restart after a crash that left three claims: a.edi decided and
# recorded, its copy not yet delivered; b.edi delivered, its claim not yet
# removed; d.edi never recorded, a piece of its copy left. The same order,
# and the claim found delivered is removed after the group's syncfs only.
identifiant_de() {
    sed -n "s|.*\"reprise\":\"\([0-9a-f]*\)\",\"destination\":\"[^\"]*/$1\".*|\1|p" "$travail/depot/journal.jsonl"
}
en_cours="$travail/depot/en_cours"
id_a=$(identifiant_de a.edi)
id_b=$(identifiant_de b.edi)
[ -n "$id_a" ] && [ -n "$id_b" ] || echouer "identifiants introuvables dans le journal"
mv "$travail/depot/acceptes/a.edi" "$en_cours/$id_a.copie"
cp "$demo/interchange_demo.edi" "$en_cours/${id_a}_a.edi"
cp "$demo/interchange_demo.edi" "$en_cours/${id_b}_b.edi"
cp "$demo/interchange_demo.edi" "$en_cours/00000000000000000000000000d0_d.edi"
head -c 100 "$demo/interchange_demo.edi" >"$en_cours/00000000000000000000000000d0.copie"
tracer_reception
verifier_ordre_de_reception 2 3 1 || { cat "$travail/trace" >&2; echouer "ordre des synchronisations d'une reprise"; }
[ -z "$(ls -A "$en_cours")" ] || { ls -la "$en_cours" >&2; echouer "en_cours non vidé par la reprise"; }
cmp -s "$travail/depot/acceptes/a.edi" "$demo/interchange_demo.edi" || echouer "a.edi non remis par la reprise"
echo "recevoir_interchanges, reprise : même ordre ; un fichier pris déjà remis n'est effacé qu'après un syncfs"

# Acknowledgements of receipt on: one for the interchange and one for its
# duplicate, none for the error; the same three flushes.
rm -rf "$travail/depot"
mkdir -p "$travail/depot/arrivee"
cp "$demo/interchange_demo.edi" "$travail/depot/arrivee/a.edi"
cp "$demo/interchange_demo.edi" "$travail/depot/arrivee/b.edi"
echo "UNB+X'" >"$travail/depot/arrivee/c.edi"
printf 'partenaire EURPROD %s\n' "$demo/cle_publique_demo.pem" >"$travail/partenaires"
tracer_reception --partenaires "$travail/partenaires" \
    --accuser-reception "$(cd "$(dirname "$0")" && pwd)/donnees/autre_cle_privee.pem"
verifier_ordre_de_reception 3 3 1 2 || { cat "$travail/trace" >&2; echouer "ordre des synchronisations avec accusés"; }
[ "$(ls "$travail/depot/accuses")" = "$(printf 'a.edi.accuse.edi\nb.edi.accuse.edi')" ] ||
    echouer "accusés attendus : a.edi et b.edi"
echo "recevoir_interchanges, accusés de réception : écrits avant le premier syncfs, remis avec les copies"
