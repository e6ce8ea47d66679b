#!/bin/sh
# Installs, on Debian 12, what building needs, if it is missing (p11-kit's
# development files for keys in a PKCS#11 token); with the argument
# "suite", also what the suite's checks need (valgrind, the manual pages,
# strace, systemd-analyze, SoftHSM and pkcs11-tool for the token, sshd for the
# partners' SFTP block); with "tests", also what
# the sanitizer build, fuzzing and the package need.
set -eu

paquets="g++ cmake make pkg-config libssl-dev libp11-kit-dev libgtest-dev"
# suite: what the test suite's checks need; tests: also the sanitizer
# build, fuzzing and the package's checks.
case "${1:-}" in
suite) paquets="$paquets valgrind groff-base openssl strace systemd softhsm2 opensc openssh-server" ;;
tests) paquets="$paquets valgrind groff-base openssl strace systemd softhsm2 opensc openssh-server clang libclang-rt-14-dev dpkg-dev binutils file lintian" ;;
esac
manquants=""
for paquet in $paquets; do
    dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed" ||
        manquants="$manquants $paquet"
done
[ -z "$manquants" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installation de :$manquants" >&2
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $manquants
