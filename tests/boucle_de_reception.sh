#!/bin/sh
# boucle_de_reception.sh README VERIFICATEUR DEMO
# Runs the README's receiving loop, as written there, on an upload
# directory holding a signed interchange, a damaged one, one without a
# group, a FIFO and a link to /dev/zero: the signed one's verified copy is
# in acceptes/, the others are sorted out, and nothing blocks.
set -eu
absolu() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
readme=$(absolu "$1") verificateur=$(absolu "$2") demo=$(absolu "$3")
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
mkdir "$travail/bin" "$travail/arrivee"
ln -s "$verificateur" "$travail/bin/controler_signature"
# The loop: the sh block that follows its introduction in the README.
awk '/^Vérifier les interchanges reçus et les ranger/ { vu = 1 }
     vu && /^```sh$/ { dedans = 1; next }
     dedans && /^```$/ { exit }
     dedans { print }' "$readme" >"$travail/boucle.sh"
grep -q 'controler_signature --sortie' "$travail/boucle.sh"

cp "$demo/interchange_demo.edi" "$travail/arrivee/bon.edi"
sed 's/BGM+23/BGM+24/' "$demo/interchange_demo.edi" >"$travail/arrivee/modifie.edi"
printf 'UNB+UNOA:1+X+Y' >"$travail/arrivee/sans_groupe.edi"
mkfifo "$travail/arrivee/tube.edi"
ln -s /dev/zero "$travail/arrivee/zero.edi"

cd "$travail"
PATH="$travail/bin:$PATH" timeout 60 sh boucle.sh
cmp acceptes/bon.edi "$demo/interchange_demo.edi"
[ "$(ls acceptes)" = "bon.edi" ]
[ "$(ls refuses)" = "modifie.edi" ]
[ "$(ls erreurs | tr '\n' ' ')" = "sans_groupe.edi tube.edi zero.edi " ]
[ -z "$(ls arrivee)" ] && [ -z "$(ls en_cours)" ]
grep -q '^tube.edi : pas un fichier ordinaire$' controle.log
grep -q '^modifie.edi : Signature KO !$' controle.log
grep -q '^sans_groupe.edi : erreur (message ci-dessus)$' controle.log
echo "boucle de réception : conforme"
