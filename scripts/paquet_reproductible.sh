#!/bin/sh
# paquet_reproductible.sh [CONSTRUCTION [CLE]]
# Builds the Debian package twice, from two copies of the sources in two
# different directories, with the same SOURCE_DATE_EPOCH (the last commit's
# date), the second under umask 077, and checks that both packages are the
# same to the bit. Given a
# package build already made from these sources (CONSTRUCTION, configured by
# the paquet preset, with the compiled key CLE if any), builds only the
# second.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
. "$racine/scripts/etape.sh"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$racine" log -1 --format=%ct 2>/dev/null || echo 1780000000)}
export SOURCE_DATE_EPOCH

# The sources as a clone would have them: the files git tracks, or, outside
# a git checkout, everything but the build directories.
copier_sources() { # DESTINATION
    if git -C "$racine" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$racine" ls-files -z | (cd "$racine" && xargs -0 cp --parents -t "$1")
    else
        (cd "$racine" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$1" && tar -xf -)
    fi
}

# A partner key that is not the demo one: a package with the demo key is
# refused.
openssl pkey -in "$racine/tests/donnees/autre_cle_privee.pem" -pubout -out "$travail/cle_partenaire.pem"

construire() { # REPERTOIRE
    mkdir -p "$1"
    copier_sources "$1"
    etape_discrete "configuration de $1" cmake -S "$1" -B "$1/construction" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DCLE_ATTENDUE_FICHIER="$travail/cle_partenaire.pem"
    etape_discrete "construction de $1" cmake --build "$1/construction" -j "$(nproc)"
    etape_discrete "paquet de $1" sh -c 'cd "$1/construction" && cpack -G DEB -B "$1/paquet"' sh "$1"
}

if [ $# -ge 1 ]; then
    # A package build already made from these sources (the paquet preset,
    # in CONSTRUCTION, with the key CLE if any): one more build, of a copy
    # elsewhere, with the same preset and key, is compared with it.
    premiere=$(cd "$1" && pwd)
    cle=
    [ -z "${2:-}" ] || cle=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    etape_discrete "paquet de la première construction" sh -c 'cd "$1" && cpack -G DEB -B "$2"' sh \
        "$premiere" "$travail/premier/paquet"
    # The second, by a builder whose umask lets nobody else read: the
    # package must not show it.
    umask 077
    mkdir -p "$travail/ailleurs/autres_sources"
    copier_sources "$travail/ailleurs/autres_sources"
    ailleurs="$travail/ailleurs/autres_sources"
    etape_discrete "configuration de la seconde construction" sh -c 'cd "$1" && cmake --preset paquet -B construction -DCLE_ATTENDUE_FICHIER="$2"' sh "$ailleurs" "$cle"
    etape_discrete "seconde construction" cmake --build "$ailleurs/construction" -j "$(nproc)"
    etape_discrete "paquet de la seconde construction" sh -c 'cd "$1/construction" && cpack -G DEB -B "$1/paquet"' sh "$ailleurs"
    a=$(ls "$travail"/premier/paquet/*.deb)
else
    construire "$travail/sources"
    construire "$travail/ailleurs/autres_sources"
    a=$(ls "$travail"/sources/paquet/*.deb)
fi
b=$(ls "$travail"/ailleurs/autres_sources/paquet/*.deb)
sha256sum "$a" "$b" | sed "s|$travail/||"
if cmp -s "$a" "$b"; then
    echo "paquet reproductible : identique depuis deux répertoires, sous deux umask (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
else
    echo "ÉCHEC : les deux paquets diffèrent" >&2
    exit 1
fi
