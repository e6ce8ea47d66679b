#!/bin/sh
# Installs, on Debian 12, what building needs, if it is missing; with the
# argument "tests", also what the sanitizer build, fuzzing, the valgrind
# check, the manual pages' check and the package need.
set -eu

paquets="g++ cmake make libssl-dev libgtest-dev"
if [ "${1:-}" = tests ]; then paquets="$paquets clang libclang-rt-14-dev valgrind groff-base dpkg-dev binutils file lintian openssl strace systemd"; fi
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
