#!/bin/bash
# jeton_pkcs11.sh CALCULER SIGNER CONTROLER DEMO ESPION HEURE_FIXE README RECEVOIR
# Signing with a key in a PKCS#11 token: a SoftHSM token made in a
# temporary folder (SOFTHSM2_CONF), the demo key imported into it. The
# token's signatures are the file's, byte for byte; a batch logs in once;
# each failure says why, with status 1 and no output left. ESPION is a
# module that stands in front of SoftHSM's, notes its C_Login and C_Sign
# calls, and plays a locked PIN, a key made for decryption only and a token
# pulled out (tests/aides/espion_pkcs11.cpp). The receiver's memory of a
# refused PIN is tried through it too. Skipped (77) without
# softhsm2 or without PKCS#11 support in the build.
set -u
calculer=$1 signer=$2 controler=$3 demo=$4 espion=$5 heure_fixe=$6 readme=$7 recevoir=$8
aides=$(cd "$(dirname "$0")/aides" && pwd)
echouer() { echo "ÉCHEC : $*" >&2; exit 1; }

command -v softhsm2-util >/dev/null || { echo "softhsm2-util absent (paquet softhsm2)" >&2; exit 77; }
"$calculer" --version | grep -q "PKCS#11 : prises en charge" ||
    { echo "construction sans prise en charge de PKCS#11" >&2; exit 77; }
softhsm=""
for chemin in /usr/lib/softhsm/libsofthsm2.so /usr/lib/*/softhsm/libsofthsm2.so; do
    [ -e "$chemin" ] && { softhsm=$chemin; break; }
done
[ -n "$softhsm" ] || { echo "module de SoftHSM introuvable" >&2; exit 77; }

travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
cd "$travail" || exit 1
mkdir jetons
printf 'directories.tokendir = %s/jetons\nobjectstore.backend = file\nlog.level = ERROR\n' "$travail" >softhsm2.conf
export SOFTHSM2_CONF=$travail/softhsm2.conf PIN=1234 PIN_FAUX=0000
softhsm2-util --init-token --free --label essai --pin 1234 --so-pin 5678 >/dev/null || echouer "jeton non créé"
importer() { # PEM LABEL ID
    openssl pkcs8 -topk8 -nocrypt -in "$1" -out "$2.p8" &&
        softhsm2-util --import "$2.p8" --token essai --label "$2" --id "$3" --pin 1234 >/dev/null
}
importer "$demo/cle_privee_demo.pem" cle-demo 01 || echouer "clé de démonstration non importée"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out cle_1024.pem 2>/dev/null
importer cle_1024.pem cle-1024 02 || echouer "clé de 1024 bits non importée"

uri="pkcs11:token=essai;object=cle-demo"
espionne="$uri?module-path=$espion"
export ESPION_PKCS11_MODULE=$softhsm ESPION_PKCS11_JOURNAL=$travail/appels
appels() { grep -c "^$1\$" "$travail/appels" 2>/dev/null || true; }
a_heure_fixe() { LD_PRELOAD=$heure_fixe "$@"; }

# The same signatures from the token and from the file, for both signers.
a_heure_fixe "$calculer" "$demo/groupe_demo.edi" "$demo/cle_privee_demo.pem" >par_fichier.txt ||
    echouer "calculer_signature avec la clé en fichier"
a_heure_fixe "$calculer" --phrase-secrete env:PIN "$demo/groupe_demo.edi" "$uri" >par_jeton.txt ||
    echouer "calculer_signature avec la clé du jeton"
cmp -s par_fichier.txt par_jeton.txt || echouer "calculer_signature : signatures différentes"
a_heure_fixe "$signer" "$demo/interchange_a_signer.edi" fichier.edi "$demo/cle_privee_demo.pem" ||
    echouer "signer_interchange avec la clé en fichier"
a_heure_fixe "$signer" --phrase-secrete env:PIN "$demo/interchange_a_signer.edi" jeton.edi "$uri" ||
    echouer "signer_interchange avec la clé du jeton"
cmp -s fichier.edi jeton.edi || echouer "signer_interchange : interchanges différents"
[ "$("$controler" jeton.edi)" = "Signature OK !" ] || echouer "controler_signature ne dit pas OK"
echo "clé du jeton : mêmes signatures que la clé en fichier ; Signature OK !"

# The receiver's acknowledgements of receipt under the site's key in the
# token: the same bytes as under the key in its file.
printf 'partenaire EURPROD %s\n' "$demo/cle_publique_demo.pem" >partenaires
for cle in fichier jeton; do
    mkdir -p "depot_$cle/arrivee" && cp "$demo/interchange_demo.edi" "depot_$cle/arrivee/recu.edi"
done
a_heure_fixe "$recevoir" --une-fois --stabilite 0 --partenaires partenaires \
    --accuser-reception "$demo/cle_privee_demo.pem" depot_fichier 2>/dev/null ||
    echouer "recevoir_interchanges avec la clé en fichier"
a_heure_fixe "$recevoir" --une-fois --stabilite 0 --partenaires partenaires --phrase-secrete env:PIN \
    --accuser-reception "$uri" depot_jeton 2>/dev/null || echouer "recevoir_interchanges avec la clé du jeton"
cmp -s depot_fichier/accuses/recu.edi.accuse.edi depot_jeton/accuses/recu.edi.accuse.edi ||
    echouer "accusés de réception différents"
[ "$("$controler" depot_jeton/accuses/recu.edi.accuse.edi)" = "Signature OK !" ] ||
    echouer "controler_signature ne dit pas OK sur l'accusé"
echo "accusé de réception signé par le jeton : le même que par la clé en fichier ; Signature OK !"

# A batch of 100: one login, 100 signatures.
mkdir entrees sorties
for ((i = 0; i < 100; i++)); do cp "$demo/interchange_a_signer.edi" "entrees/$i.edi"; done
rm -f appels
"$signer" --repertoire sorties --cle "$espionne" --phrase-secrete env:PIN entrees/*.edi >/dev/null ||
    echouer "lot de 100 par le jeton"
[ "$(appels C_Login)" = 1 ] && [ "$(appels C_Sign)" = 100 ] ||
    echouer "lot de 100 : $(appels C_Login) C_Login, $(appels C_Sign) C_Sign (attendu 1 et 100)"
[ "$(ls sorties | wc -l)" = 100 ] || echouer "lot de 100 : $(ls sorties | wc -l) sorties"
echo "lot de 100 : un seul C_Login, 100 C_Sign"

# Each failure: its message, status 1, no output.
verifier_refus() { # NAME EXPECTED-TEXT COMMAND...
    local nom=$1 attendu=$2
    shift 2
    rm -f sortie.edi
    "$@" >/dev/null 2>erreurs.txt
    local statut=$?
    [ "$statut" = 1 ] || echouer "$nom : statut $statut"
    grep -qF -- "$attendu" erreurs.txt || { cat erreurs.txt >&2; echouer "$nom : message attendu « $attendu »"; }
    [ ! -e sortie.edi ] || echouer "$nom : une sortie est restée"
}
signer_avec() { "$signer" --phrase-secrete "${PHRASE:-env:PIN}" "$demo/interchange_a_signer.edi" sortie.edi "$1"; }
export LC_ALL=C.UTF-8
verifier_refus "module absent" "module PKCS#11 absent ou impossible à charger : /nulle/part.so" \
    signer_avec "$uri?module-path=/nulle/part.so"
verifier_refus "module qui ne se charge pas" "module PKCS#11 absent ou impossible à charger : /etc/passwd" \
    signer_avec "$uri?module-path=/etc/passwd"
verifier_refus "jeton absent" "aucun jeton PKCS#11 présent ne correspond à « pkcs11:token=absent »" \
    signer_avec "pkcs11:token=absent"
verifier_refus "objet absent" "aucune clé privée du jeton ne correspond" signer_avec "pkcs11:token=essai;object=nulle"
verifier_refus "URI invalide" "URI PKCS#11 invalide" signer_avec "pkcs11:%zz"
verifier_refus "pas de code PIN" "le jeton demande un code PIN" "$signer" "$demo/interchange_a_signer.edi" sortie.edi "$uri"
verifier_refus "clé de 1024 bits" "n'est pas une clé RSA de 2048 bits" signer_avec "pkcs11:token=essai;object=cle-1024"
ESPION_PKCS11_SANS_SIGNATURE=1 verifier_refus "clé qui ne signe pas" "n'est pas autorisée à signer" \
    signer_avec "$espionne"
ESPION_PKCS11_PIN_BLOQUE=1 verifier_refus "code PIN bloqué" "le code PIN du jeton est bloqué" signer_avec "$espionne"
# A token that says its PIN is locked is not asked to log in.
: >appels
ESPION_PKCS11_DRAPEAUX=0x40000 verifier_refus "jeton qui se dit bloqué" "le code PIN du jeton est bloqué" \
    signer_avec "$espionne"
[ "$(appels C_Login)" = 0 ] || echouer "jeton qui se dit bloqué : $(appels C_Login) C_Login"

# A wrong PIN: one login per run, never a loop that spends the tries.
rm -f appels
for essai in 1 2; do
    PHRASE=env:PIN_FAUX verifier_refus "code PIN faux ($essai)" "code PIN refusé par le jeton" signer_avec "$espionne"
    [ "$(appels C_Login)" = "$essai" ] || echouer "code PIN faux : $(appels C_Login) C_Login après $essai exécution(s)"
done
echo "code PIN faux deux fois : un C_Login par exécution"

# A token is chosen by what the URI asks, or by nothing: a NUL, a value
# longer than the token's field, an attribute p11-kit does not know, a
# slot-id that means "none asked" (which p11-kit alone matches with the
# first token there).
for choix in "token=%00" "token=essai%00x" "token=$(printf 'e%.0s' {1..33})" "tokn=essai" \
    "slot-id=18446744073709551615" "slot-id=18446744073709551616"; do
    verifier_refus "choix $choix" "ne peut désigner aucune clé" signer_avec "pkcs11:$choix;object=cle-demo"
done
# A module-path that is not a regular file is refused before it is loaded:
# a named pipe would hold the load for ever.
mkfifo module_tube.so && mkdir module_dossier.so
for module in module_tube.so module_dossier.so; do
    verifier_refus "module $module" "refusé sans être chargé : $travail/$module n'est pas un fichier ordinaire" \
        timeout 5 "$signer" --phrase-secrete env:PIN "$demo/interchange_a_signer.edi" sortie.edi \
        "$uri?module-path=$travail/$module"
done
# No message shows a PIN: pin-value in the path or the query, a URI that
# does not parse, a PIN typed as pin-source.
sans_pin() { # EXPECTED-TEXT URI
    verifier_refus "code PIN caché ($2)" "$1" "$signer" "$demo/interchange_a_signer.edi" sortie.edi "$2"
    ! grep -q 9876 erreurs.txt || { cat erreurs.txt >&2; echouer "code PIN écrit pour $2"; }
}
sans_pin "URI PKCS#11 invalide : « pkcs11:token=...;object=... »" "pkcs11:token=x%ZZ;object=cle;pin-value=9876"
sans_pin "ne correspond à « pkcs11:token=absent;object=cle »" "pkcs11:token=absent;pin-value=9876;object=cle"
sans_pin "ne correspond à « pkcs11:token=absent?module-path=$softhsm »" \
    "pkcs11:token=absent?pin-value=9876&module-path=$softhsm"
sans_pin "code PIN que nomme pin-source dans l'URI" "$uri?pin-source=9876"
echo "choix du jeton (octet nul, valeur trop longue, attribut inconnu, slot-id), module qui n'est pas un fichier, code PIN jamais écrit"

# The token pulled out during a batch: those before signed, the others said.
rm -rf sorties && mkdir sorties
ESPION_PKCS11_RETRAIT_APRES=3 "$signer" --repertoire sorties --cle "$espionne" --phrase-secrete env:PIN \
    entrees/1.edi entrees/2.edi entrees/3.edi entrees/4.edi entrees/5.edi >bilan.txt 2>erreurs.txt
statut=$?
[ "$statut" = 1 ] || echouer "jeton retiré : statut $statut"
[ "$(ls sorties | tr '\n' ' ')" = "1.edi 2.edi 3.edi " ] || echouer "jeton retiré : sorties $(ls sorties | tr '\n' ' ')"
[ "$(grep -c "jeton PKCS#11 a été retiré" erreurs.txt)" = 2 ] && grep -q "Non signé : entrees/4.edi" erreurs.txt &&
    grep -q "Non signé : entrees/5.edi" erreurs.txt || { cat erreurs.txt >&2; echouer "jeton retiré : messages"; }
echo "jeton retiré pendant un lot : 3 signés, 2 dits non signés"

# The receiver, run again by its supervisor, the timer or cron, gives the
# token a refused PIN no more: the refusal is marked in the deposit, each
# run ends with status 3 and says why, until the PIN's file changes; then
# one login, and the acknowledgement. A source that cannot be seen to
# change (env:) holds until the mark is removed.
recevoir_avec() { # PHRASE
    "$recevoir" --une-fois --stabilite 0 --partenaires partenaires --phrase-secrete "$1" \
        --accuser-reception "$espionne" depot_pin 2>erreurs.txt
}
recevoir_refuse() { # NAME EXPECTED-TEXT PHRASE
    recevoir_avec "$3"
    local statut=$?
    [ "$statut" = 3 ] || { cat erreurs.txt >&2; echouer "$1 : statut $statut (attendu 3)"; }
    grep -qF -- "$2" erreurs.txt && grep -qF "depot_pin/code_pin_refuse" erreurs.txt ||
        { cat erreurs.txt >&2; echouer "$1 : message attendu « $2 » et la marque"; }
}
mkdir -p depot_pin/arrivee && cp "$demo/interchange_demo.edi" depot_pin/arrivee/recu.edi
echo 0000 >pin_du_site
rm -f appels
recevoir_refuse "réception, code PIN faux" "code PIN refusé par le jeton" file:pin_du_site
for essai in 2 3; do
    recevoir_refuse "réception, code PIN faux ($essai)" "lors d'une exécution précédente" file:pin_du_site
done
[ "$(appels C_Login)" = 1 ] || echouer "réception, code PIN faux : $(appels C_Login) C_Login en 3 exécutions"
[ -e depot_pin/arrivee/recu.edi ] || echouer "réception, code PIN faux : l'interchange a été pris"
echo 1234 >pin_du_site && touch -d "@$(($(stat -c %Y pin_du_site) + 1))" pin_du_site
recevoir_avec file:pin_du_site || { cat erreurs.txt >&2; echouer "réception, code PIN corrigé"; }
[ "$(appels C_Login)" = 2 ] && [ -e depot_pin/accuses/recu.edi.accuse.edi ] && [ ! -e depot_pin/code_pin_refuse ] ||
    echouer "réception, code PIN corrigé : $(appels C_Login) C_Login, accusé ou marque"
ESPION_PKCS11_PIN_BLOQUE=1 recevoir_refuse "réception, code PIN bloqué" "le code PIN du jeton est bloqué" env:PIN
recevoir_refuse "réception, env: retenu" "lors d'une exécution précédente" env:PIN
rm depot_pin/code_pin_refuse
recevoir_avec env:PIN || { cat erreurs.txt >&2; echouer "réception, marque retirée"; }
[ "$(appels C_Login)" = 4 ] || echouer "réception : $(appels C_Login) C_Login en tout (attendu 4)"
echo "réception : code PIN refusé une fois, retenu (statut 3) jusqu'au fichier réécrit ou la marque retirée"

# A PIN written in the URI works, and is said to be visible.
"$signer" "$demo/interchange_a_signer.edi" sortie.edi "$uri?pin-value=1234" 2>erreurs.txt ||
    echouer "code PIN dans l'URI"
grep -q "pin-value" erreurs.txt || echouer "code PIN dans l'URI : pas d'avertissement"
echo "erreurs : module, jeton, objet, URI, code PIN (absent, faux, bloqué), clé (taille, usage), retrait"

# The README's walk-through, as written: a key generated in the token,
# its public key given to the partner, an interchange and a batch signed;
# the partner's verifier says OK to them.
if command -v pkcs11-tool >/dev/null; then
    mkdir guide guide/bin guide/lot && cd guide || exit 1
    ln -s "$signer" bin/signer_interchange
    cp "$demo/interchange_a_signer.edi" interchange.edi
    for i in 1 2 3; do cp "$demo/interchange_a_signer.edi" "lot/$i.edi"; done
    sh "$aides/bloc_du_readme.sh" "$readme" jeton_pkcs11 >guide.sh
    [ -s guide.sh ] || echouer "bloc « jeton_pkcs11 » introuvable dans le README"
    PATH="$PWD/bin:$PATH" sh -e guide.sh >sortie_guide.txt 2>&1 || { cat sortie_guide.txt >&2; echouer "guide du README"; }
    printf 'partenaire EURPROD cle_publique_partenaire.pem\n' >partenaires && chmod 600 partenaires
    for signe in interchange_signe.edi signes/1.edi signes/2.edi signes/3.edi; do
        [ "$("$controler" --partenaires partenaires "$signe")" = "Signature OK !" ] ||
            echouer "guide du README : $signe non vérifié"
    done
    echo "guide du README : clé générée dans le jeton, clé publique au partenaire, Signature OK !"
else
    echo "guide du README : non essayé (pkcs11-tool absent, paquet opensc)"
fi
