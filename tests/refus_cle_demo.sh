#!/bin/sh
# refus_cle_demo.sh
# Nothing installable trusts the demo key by accident: a build configured
# with it (the default) refuses to install and to make a package, with the
# message that says how to give the partner's key; a demo build asked for
# explicitly makes a package whose name, version and description say so,
# and whose verifier says so too.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }
# CMake wraps its messages: words are looked for whatever the line breaks.
contient() { printf '%s\n' "$1" | tr -s ' \n' '  ' | grep -qF -- "$2"; }

cmake -S "$racine" -B "$travail/defaut" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >/dev/null
# The refusal comes first: nothing needs to be built for it.
if sortie=$(cmake --install "$travail/defaut" --prefix "$travail/racine" 2>&1); then
    echouer "installation acceptée avec la clé de démonstration"
fi
contient "$sortie" "Donnez la clé publique du partenaire à la configuration, par exemple : cmake --preset paquet -DCLE_ATTENDUE_FICHIER=/chemin/cle_publique_partenaire.pem" ||
    echouer "message de refus de l'installation : $sortie"
[ -z "$(find "$travail/racine" -type f 2>/dev/null)" ] || echouer "des fichiers ont été installés"
if sortie=$(cd "$travail/defaut" && cpack -G DEB -B "$travail/paquet" 2>&1); then
    echouer "paquet construit avec la clé de démonstration"
fi
contient "$sortie" "Installation et paquet refusés." || echouer "message de refus du paquet : $sortie"
[ -z "$(find "$travail/paquet" -name '*.deb' 2>/dev/null)" ] || echouer "un paquet a été écrit"
echo "clé de démonstration : installation et paquet refusés"

# The paquet preset takes no key from a cache nor by default: without one
# on the command line it compiles none (the partner file decides), and
# with the demo key, configuring fails at once.
sortie=$(cd "$racine" && cmake --preset paquet -B "$travail/paquet_sans_cle" 2>&1) ||
    echouer "paquet sans clé compilée non configuré : $sortie"
contient "$sortie" "Clé attendue : aucune compilée ; le fichier des partenaires décide" ||
    echouer "message du paquet sans clé : $sortie"
if sortie=$(cd "$racine" && cmake --preset paquet -B "$travail/paquet_demo_refuse" \
    -DCLE_ATTENDUE_FICHIER="$racine/demo/cle_publique_demo.pem" 2>&1); then
    echouer "paquet configuré avec la clé de démonstration"
fi
contient "$sortie" "Installation et paquet refusés." || echouer "refus du paquet à la configuration : $sortie"
[ ! -f "$travail/paquet_demo_refuse/Makefile" ] || echouer "paquet de démonstration configuré"
echo "préréglage paquet : sans clé compilée ; avec la clé de démonstration, configuration refusée"

# The paquet preset never builds a package without token support unnoticed:
# with p11-kit out of pkg-config's sight, configuring fails and says what
# to install, or how to go without; the explicit option builds without.
if sortie=$(cd "$racine" && PKG_CONFIG_LIBDIR=/nonexistent cmake --preset paquet -B "$travail/paquet_sans_p11" 2>&1); then
    echouer "paquet configuré sans p11-kit"
fi
contient "$sortie" "installez « pkg-config » et « libp11-kit-dev » (apt-get install -y pkg-config libp11-kit-dev), ou construisez sans les jetons par -DSIGNATURE_PKCS11=OFF." ||
    echouer "message du paquet sans p11-kit : $sortie"
sortie=$(cd "$racine" && PKG_CONFIG_LIBDIR=/nonexistent cmake --preset paquet -B "$travail/paquet_sans_jetons" \
    -DSIGNATURE_PKCS11=OFF 2>&1) || echouer "paquet sans jetons demandé, non configuré : $sortie"
contient "$sortie" "Clés PKCS#11 : non prises en charge (SIGNATURE_PKCS11=OFF)" ||
    echouer "message du paquet sans jetons : $sortie"
echo "préréglage paquet : sans p11-kit, configuration refusée ; sans jetons sur demande explicite"

# The same key in another valid encoding (no NULL parameters, a longer
# length form: the same 392 Base64 characters, other bytes) is still the
# demo key: refused the same way, and the verifier pins its canonical text.
cmake -S "$racine" -B "$travail/non_canonique" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DCLE_ATTENDUE_FICHIER="$racine/tests/donnees/cle_publique_demo_non_canonique.pem" \
    >"$travail/configuration" 2>&1 || { cat "$travail/configuration" >&2; echouer "configuration"; }
grep -q "Clé attendue : clé de démonstration" "$travail/configuration" ||
    echouer "encodage non canonique de la clé de démonstration non reconnu"
grep -q "empreinte SHA-256 : $(openssl pkey -pubin -in "$racine/demo/cle_publique_demo.pem" -outform DER |
    openssl dgst -sha256 -r | cut -d' ' -f1)" "$travail/configuration" || echouer "empreinte affichée"
if sortie=$(cmake --install "$travail/non_canonique" --prefix "$travail/racine_nc" 2>&1); then
    echouer "installation acceptée avec un encodage non canonique de la clé de démonstration"
fi
contient "$sortie" "Installation et paquet refusés." || echouer "message de refus : $sortie"
canonique=$(grep -v -- ----- "$racine/demo/cle_publique_demo.pem" | tr -d '\n')
grep -qF "\"$canonique\"" "$travail/non_canonique/controler_signature/controler_signature_cle/cle_attendue.hpp" ||
    echouer "le vérificateur n'attend pas la forme canonique de la clé"
echo "encodage non canonique de la clé de démonstration : reconnu, refusé"

# The refused build above, now asked for as a demo build: only what names
# the package is made again. Unoptimised: what is checked is the package's
# name and what the verifier says, not its speed.
cmake -S "$racine" -B "$travail/defaut" -DSIGNATURE_CLE_DE_DEMONSTRATION=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null 2>&1
cmake --build "$travail/defaut" -j "$(nproc)" >/dev/null
(cd "$travail/defaut" && cpack -G DEB -B "$travail/paquet_demo" >/dev/null)
paquet=$(ls "$travail"/paquet_demo/*.deb)
infos=$(dpkg-deb -I "$paquet")
printf '%s\n' "$infos" | grep -q '^ Package: signature-edifact-demo$' || echouer "nom du paquet de démonstration"
printf '%s\n' "$infos" | grep -q '^ Version: 1\.0\.0~demo$' || echouer "version du paquet de démonstration"
printf '%s\n' "$infos" | grep -q 'CONSTRUCTION DE DÉMONSTRATION' || echouer "description du paquet de démonstration"
dpkg -x "$paquet" "$travail/racine_demo"
LC_ALL=C.UTF-8 "$travail/racine_demo/usr/bin/controler_signature" --version |
    grep -q "clé de DÉMONSTRATION" || echouer "--version du vérificateur de démonstration"
echo "construction de démonstration assumée : $(basename "$paquet")"
