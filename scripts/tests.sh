#!/bin/sh
# Installs what is missing, then builds and runs every test: the suite
# (with the valgrind check and the manual pages), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the refusal to install or
# package a verifier that trusts the demo key, the Debian package built for
# a partner key made for the occasion (checked by lintian, hardened, run
# from its extracted files, and the same to the bit when built from two
# directories), and a short run of each fuzz target (FUZZ_SECONDES seconds
# each, 40 by default, as many at once as there are processors). Each stage's own output (apt, compilers,
# third-party warnings) is shown only when it fails; the last line says
# whether everything passed.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
cd "$racine"
journal=$(mktemp)
trap 'rm -f "$journal"' EXIT
etapes=""

# etape NOM COMMANDE... : runs the stage; its output is kept, and shown
# with the final verdict only when it fails.
debut_general=$(date +%s)
# The stage's name, then, once it ends, how long it took.
duree_depuis() { echo "$(($(date +%s) - $1)) s"; }

etape() {
    nom=$1
    shift
    echo "== $nom" >&2
    debut=$(date +%s)
    if "$@" >"$journal" 2>&1; then
        echo "   ($(duree_depuis "$debut"))" >&2
        etapes="$etapes
  - $nom"
    else
        cat "$journal" >&2
        echo "ÉCHEC des tests : « $nom » a échoué (voir ci-dessus) ; étapes réussies avant :$etapes" >&2
        exit 1
    fi
}

# etape_visible NOM COMMANDE... : the same, with the output shown as it
# comes (test reports).
etape_visible() {
    nom=$1
    shift
    echo "== $nom" >&2
    debut=$(date +%s)
    if "$@"; then
        echo "   ($(duree_depuis "$debut"))" >&2
        etapes="$etapes
  - $nom"
    else
        echo "ÉCHEC des tests : « $nom » a échoué (voir ci-dessus) ; étapes réussies avant :$etapes" >&2
        exit 1
    fi
}

construire() { cmake --preset "$1" && cmake --build --preset "$1" -j "$(nproc)"; }

# A partner key pair for the package's tests, never the demo one.
cles="$racine/build-paquet-cles"
cle_partenaire() {
    mkdir -p "$cles"
    [ -s "$cles/partenaire_privee.pem" ] ||
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$cles/partenaire_privee.pem"
    openssl pkey -in "$cles/partenaire_privee.pem" -pubout -out "$cles/partenaire_publique.pem"
}

paquet() {
    cmake --preset paquet -DCLE_ATTENDUE_FICHIER="$cles/partenaire_publique.pem" &&
        cmake --build --preset paquet -j "$(nproc)"
}

etape "Installation des paquets nécessaires (s'il en manque)" scripts/installer_dependances.sh tests
etape "Construction" construire defaut
etape_visible "Suite de tests (avec valgrind et les pages de manuel)" ctest --preset defaut -j "$(nproc)"
etape "Construction sous AddressSanitizer et UndefinedBehaviorSanitizer (clang)" construire sanitizers
etape_visible "Suite de tests sous les sanitizers" ctest --preset sanitizers -j "$(nproc)"
etape_visible "Clé de démonstration : installation et paquet refusés, construction de démonstration assumée" \
    tests/refus_cle_demo.sh
etape "Clé de partenaire pour le paquet" cle_partenaire
etape "Construction du paquet Debian" paquet
etape_visible "Paquet Debian : lintian, contenu, durcissement, signature et vérification" \
    tests/paquet_debian.sh build-paquet demo build/outils/assembler_interchange "$cles/partenaire_privee.pem"
etape_visible "Paquet reproductible" scripts/paquet_reproductible.sh
etape_visible "Fuzzing (${FUZZ_SECONDES:-40} s par cible)" fuzz/lancer.sh "${FUZZ_SECONDES:-40}"

echo "Tous les tests sont passés en $(duree_depuis "$debut_general") :$etapes"
