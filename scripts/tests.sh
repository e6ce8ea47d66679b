#!/bin/sh
# tests.sh [--rapide]
# Installs what is missing, then builds and runs every test: the suite
# (with the valgrind check and the manual pages), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the unit tests (the
# reader's threads) under ThreadSanitizer, the refusal to install or
# package a verifier that trusts the demo key, the Debian package built for
# a partner key made for the occasion (checked by lintian, hardened, run
# from its extracted files, and the same to the bit when built from two
# directories), and a short run of each fuzz target (FUZZ_SECONDES seconds
# each, 20 by default, as many at once as there are processors).
# --rapide: the installation, the build and the suite only.
# Each stage's own output (apt, compilers, third-party warnings) is shown
# only when it fails; while a stage runs, a line every 30 seconds says how
# long it has been running; the tests skipped are listed, and the last line
# is the verdict, with their count.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
rapide=false
case "${1:-}" in
--rapide) rapide=true ;;
"") ;;
*)
    echo "usage : scripts/tests.sh [--rapide]" >&2
    exit 2
    ;;
esac
journal=$(mktemp)
sautes=$(mktemp)
trap 'rm -f "$journal" "$sautes"' EXIT
# The heartbeat goes to the terminal even while a stage's output is kept
# aside.
exec 3>&2
nombre_etapes=0
debut_general=$(date +%s)

duree_depuis() {
    secondes=$(($(date +%s) - $1))
    if [ "$secondes" -ge 60 ]; then
        echo "$((secondes / 60)) min $((secondes % 60)) s"
    else
        echo "$secondes s"
    fi
}

# Runs the command in the background and, until it ends, says every 30
# seconds how long it has been running; its status is the command's.
avec_pouls() {
    "$@" &
    travail=$!
    debut_pouls=$(date +%s)
    (
        while sleep 30; do
            kill -0 "$travail" 2>/dev/null || exit 0
            echo "   … en cours depuis $(duree_depuis "$debut_pouls")" >&3
        done
    ) &
    pouls=$!
    statut=0
    wait "$travail" || statut=$?
    kill "$pouls" 2>/dev/null || true
    wait "$pouls" 2>/dev/null || true
    return "$statut"
}

echouer() { # NOM
    echo "ÉCHEC des tests : « $1 » a échoué (voir ci-dessus), après $(duree_depuis "$debut_general")." >&2
    exit 1
}

# etape NOM COMMANDE... : runs the stage; its output is kept, and shown
# only when it fails.
etape() {
    nom=$1
    shift
    echo "== $nom" >&2
    debut=$(date +%s)
    if avec_pouls "$@" >"$journal" 2>&1; then
        echo "   ($(duree_depuis "$debut"))" >&2
        nombre_etapes=$((nombre_etapes + 1))
    else
        cat "$journal" >&2
        echouer "$nom"
    fi
}

# etape_visible NOM COMMANDE... : the same, with the output shown as it
# comes (test reports).
etape_visible() {
    nom=$1
    shift
    echo "== $nom" >&2
    debut=$(date +%s)
    if avec_pouls "$@"; then
        echo "   ($(duree_depuis "$debut"))" >&2
        nombre_etapes=$((nombre_etapes + 1))
    else
        echouer "$nom"
    fi
}

construire() { cmake --preset "$1" && cmake --build --preset "$1" -j "$(nproc)"; }
# The reader's protocol under ThreadSanitizer: its threads run inside the
# unit tests' process (the digest of files across every buffer's edge, the
# searches, the extraction), so only they are built.
construire_thread() { cmake --preset thread && cmake --build build-thread -j "$(nproc)" --target tests_unitaires; }

# A partner key pair for the package's tests, never the demo one; the
# tests' package is built in a directory of its own, never the one an
# administrator's `cmake --preset paquet` uses.
cles="$racine/build-tests-paquet-cles"
paquet_des_tests="$racine/build-tests-paquet"
cle_partenaire() {
    mkdir -p "$cles"
    [ -s "$cles/partenaire_privee.pem" ] ||
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$cles/partenaire_privee.pem"
    openssl pkey -in "$cles/partenaire_privee.pem" -pubout -out "$cles/partenaire_publique.pem"
}

# The package as the preset builds it: no compiled key, the partner file
# decides.
paquet() {
    cmake --preset paquet -B "$paquet_des_tests" && cmake --build "$paquet_des_tests" -j "$(nproc)"
}

# The reason a skipped test gives: the line after GoogleTest's "Skipped",
# or a script's "sauté : ..." line.
raison_du_saut() { # PRESET TEST
    motif=$(printf '%s' "$2" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
    ctest --preset "$1" -R "^$motif\$" -V 2>&1 | awk '
        /^[0-9]+: .*: Skipped$/ { if ((getline ligne) > 0) { sub(/^[0-9]+: /, "", ligne); print ligne; exit } }
        /^[0-9]+: sauté : / { sub(/^[0-9]+: /, ""); print; exit }'
}

# A suite: what fails is shown as it comes (its output with it), not the
# name of every test that passes; the whole output is kept in
# build-ctest-PRESET.log. Each test skipped is listed at the end with the
# reason it gave, read from its own output.
suite() { # PRESET
    statut_suite=$(mktemp)
    {
        statut=0
        ctest --preset "$1" -j "$(nproc)" --output-log "$racine/build-ctest-$1.log" || statut=$?
        echo "$statut" >"$statut_suite"
    } | grep --line-buffered -v -E '^ +Start +[0-9]+: |Test +#[0-9]+: .* Passed +[0-9.]+ sec$' || true
    statut=$(cat "$statut_suite")
    rm -f "$statut_suite"
    [ "$statut" -eq 0 ] || return "$statut"
    sed -n "s/^.*- \(.*\) (Skipped)\$/\1/p" "$racine/build-ctest-$1.log" | while read -r saute; do
        echo "   $1 : $saute — $(raison_du_saut "$1" "$saute")"
    done >>"$sautes"
}

if $rapide; then ensemble=suite; else ensemble=tests; fi
etape "Installation des paquets nécessaires (s'il en manque)" scripts/installer_dependances.sh "$ensemble"
etape_visible "Mise en forme du code (clang-format)" scripts/verifier_mise_en_forme.sh
etape "Construction" construire defaut
etape_visible "Suite de tests (avec valgrind et les pages de manuel)" suite defaut
etape_visible "Démonstration avec les seules commandes d'un système neuf et des paquets installés" \
    tests/demo_sur_systeme_minimal.sh
if ! $rapide; then
    etape "Construction sous AddressSanitizer et UndefinedBehaviorSanitizer (clang)" construire sanitizers
    etape_visible "Suite de tests sous les sanitizers" suite sanitizers
    etape "Construction sous ThreadSanitizer (clang) des tests du lecteur" construire_thread
    etape_visible "Lecteur et son ouvrier sous ThreadSanitizer (tests unitaires)" \
        env TSAN_OPTIONS=halt_on_error=1:exitcode=88 build-thread/tests/tests_unitaires --gtest_brief=1
    etape_visible "Clé de démonstration : installation et paquet refusés, construction de démonstration assumée" \
        tests/refus_cle_demo.sh
    etape "Clé de partenaire pour le paquet" cle_partenaire
    etape "Construction du paquet Debian" paquet
    etape_visible "Paquet Debian : lintian, contenu, durcissement, signature et vérification" \
        tests/paquet_debian.sh "$paquet_des_tests" demo build/outils/assembler_interchange "$cles/partenaire_privee.pem"
    etape_visible "Paquet reproductible" \
        scripts/paquet_reproductible.sh "$paquet_des_tests"
    etape_visible "Fuzzing (${FUZZ_SECONDES:-20} s par cible)" fuzz/lancer.sh "${FUZZ_SECONDES:-20}"
fi

if $rapide; then portee="rapides (sans sanitizers, paquet ni fuzzing)"; else portee="complets"; fi
if [ -s "$sautes" ]; then
    echo "Tests sautés, avec la raison que chacun donne :" >&2
    cat "$sautes" >&2
fi
echo "Tests $portee : tous passés ($(wc -l <"$sautes") sauté(s)), $nombre_etapes étapes en $(duree_depuis "$debut_general")."
