#!/bin/sh
# Installs, on Debian 12, what building and the demo need, if it is missing
# (p11-kit's development files for keys in a PKCS#11 token, simdjson,
# nlohmann-json and zlib for the receiver's journal, the openssl command
# that makes the demo's site key); with the argument
# "suite", also what the suite's checks need (valgrind, the manual pages,
# strace, systemd-analyze, SoftHSM and pkcs11-tool for the token, sshd for the
# partners' SFTP block); with "tests", also what
# the sanitizer build, fuzzing and the package need.
# installer_dependances.sh --liste [suite|tests]: prints the packages of
# that set, one per line, and installs nothing.
set -eu
liste=false
if [ "${1:-}" = "--liste" ]; then
    liste=true
    shift
fi

paquets="g++ cmake make pkg-config libssl-dev libp11-kit-dev libsimdjson-dev nlohmann-json3-dev zlib1g-dev libgtest-dev openssl"
# suite: what the test suite's checks need; tests: also the sanitizer
# build, fuzzing and the package's checks.
case "${1:-}" in
suite) paquets="$paquets clang-format valgrind groff-base strace systemd softhsm2 opensc openssh-server" ;;
tests) paquets="$paquets clang-format valgrind groff-base strace systemd softhsm2 opensc openssh-server clang libclang-rt-14-dev dpkg-dev binutils file lintian" ;;
esac
if $liste; then
    printf '%s\n' $paquets
    exit 0
fi
manquants=""
for paquet in $paquets; do
    dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed" ||
        manquants="$manquants $paquet"
done
[ -z "$manquants" ] && exit 0

echo "Installation de :$manquants" >&2
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "Paquets manquants, et ni root ni sudo pour les installer : lancez en root « apt-get install -y$manquants », ou ce script en root." >&2
    exit 1
fi
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $manquants
