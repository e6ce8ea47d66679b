# Sourced by the scripts: etape_discrete NOM COMMANDE... runs the command
# with its output kept aside; when it fails, says which step failed, with
# its status and everything the command wrote, and returns that status.
# Nothing a failing command writes is thrown away.
etape_discrete() {
    _nom=$1
    shift
    _journal=$(mktemp)
    _statut=0
    "$@" >"$_journal" 2>&1 || _statut=$?
    if [ "$_statut" -ne 0 ]; then
        echo "Échec de l'étape « $_nom » (code $_statut) :" >&2
        cat "$_journal" >&2
    fi
    rm -f "$_journal"
    return "$_statut"
}
