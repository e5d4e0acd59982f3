#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds out/kelvora_<version>_<arch>.deb: a RelWithDebInfo build with
# Debian's hardening flags (scripts/build-as-packaged.sh), installed to /usr
# by CPack, stripped, its library dependencies found by dpkg-shlibdeps; then
# lintian must find no error. Usage: package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A tree the test command built the same way may be given; by default one of its own.
dir=${1:-build-deb}
extra=()
[ $# -gt 0 ] || extra=(-DKELVORA_TESTS=OFF -DKELVORA_BENCH=OFF)
scripts/build-as-packaged.sh "$dir" "${extra[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb=kelvora_${version}_$(dpkg --print-architecture).deb
rm -f "$dir/$deb"
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p out
mv "$dir/$deb" out/
lintian --fail-on error "out/$deb" >&2
echo "out/$deb"
