#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds out/kelvora_<version>_<arch>.deb: a RelWithDebInfo build with
# Debian's hardening flags, installed to /usr by CPack, stripped, its library
# dependencies found by dpkg-shlibdeps; then lintian must find no error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-deb

# Dates inside (changelog, man pages) come from the last commit, not the clock.
if git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVORA_TESTS=OFF -DKELVORA_BENCH=OFF -DKELVORA_SANITIZE=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb=kelvora_${version}_$(dpkg --print-architecture).deb
rm -f "$dir/$deb"
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p out
mv "$dir/$deb" out/
lintian --fail-on error "out/$deb" >&2
echo "out/$deb"
