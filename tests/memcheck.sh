#!/bin/sh
# memcheck.sh CONTROLER CALCULER SIGNER_INTERCHANGE DEMO DONNEES
# Runs the three programs under valgrind memcheck on their main paths (verdicts
# and each kind of error exit): no memory error, nothing definitely or
# indirectly lost, and the expected exit status each time.
set -u
controler=$1 calculer=$2 signer=$3 demo=$4 donnees=$5
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echecs=0

verifier() { # STATUT_ATTENDU NOM COMMANDE...
    attendu=$1 nom=$2
    shift 2
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --log-file="$travail/valgrind.log" "$@" >/dev/null 2>"$travail/sortie_erreur" </dev/null
    statut=$?
    if [ "$statut" -ne "$attendu" ] || [ -s "$travail/valgrind.log" ]; then
        echo "ÉCHEC $nom : statut $statut (attendu $attendu)" >&2
        cat "$travail/valgrind.log" "$travail/sortie_erreur" >&2
        echecs=$((echecs + 1))
    else
        echo "ok $nom"
    fi
}

ok="$demo/interchange_demo.edi"
variante() { # NOM EXPRESSION_SED
    LC_ALL=C sed "$2" "$ok" >"$travail/$1.edi"
    echo "$travail/$1.edi"
}
zeros=$(printf '%0512d' 0)

verifier 0 "contrôle OK" "$controler" "$ok"
verifier 0 "contrôle KO" "$controler" "$(variante ko 's/WEILHEIM/WEILHEIN/')"
verifier 1 "usage" "$controler"
verifier 1 "fichier absent" "$controler" "$travail/absent.edi"
verifier 1 "sans UNG" "$controler" "$(variante sans_ung "s/'UNG+/'UNX+/")"
verifier 1 "sans USY" "$controler" "$(variante sans_usy "s/'USY+/'USX+/")"
verifier 1 "clé différente" "$controler" "$(variante cle "s/+4D494942/+4D494943/")"
verifier 1 "clé non hexadécimale" "$controler" "$(variante cle_hexa "s/+4D494942/+G D494942/")"
verifier 1 "date trop courte" "$controler" "$(variante date 's/USB+1+26/USB+1+2\n/')"
verifier 1 "signature non hexadécimale" "$controler" "$(variante sig_hexa "s/USY+1+1:./USY+1+1:G/")"
verifier 1 "déchiffrement" "$controler" "$(variante sig_zero "s/USY+1+1:[0-9A-F]*/USY+1+1:$zeros/")"

verifier 0 "signature" "$calculer" "$demo/groupe_demo.edi" "$demo/cle_privee_demo.pem"
verifier 1 "usage du signataire" "$calculer"
verifier 1 "clé absente" "$calculer" "$demo/groupe_demo.edi" "$travail/absente.pem"
verifier 1 "clé EC" "$calculer" "$demo/groupe_demo.edi" "$donnees/cle_ec.pem"
verifier 1 "données absentes" "$calculer" "$travail/absent.edi" "$demo/cle_privee_demo.pem"
verifier 1 "clé trop petite" "$calculer" "$demo/groupe_demo.edi" "$donnees/cle_rsa_400.pem"

echantillon="$donnees/iftsta_1.edi"
verifier 0 "interchange signé" "$signer" "$echantillon" "$travail/signe.edi" "$demo/cle_privee_demo.pem"
verifier 0 "interchange signé vérifié" "$controler" "$travail/signe.edi"
verifier 1 "AUTACK déjà présent" "$signer" "$ok" "$travail/autre.edi" "$demo/cle_privee_demo.pem"
verifier 1 "sortie impossible" "$signer" "$echantillon" "$travail/absent/signe.edi" "$demo/cle_privee_demo.pem"
verifier 1 "clé de 1024 bits" "$signer" "$echantillon" "$travail/autre.edi" "$donnees/cle_rsa_1024.pem"

[ "$echecs" -eq 0 ]
