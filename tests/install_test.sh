#!/usr/bin/env bash
# cmake --install lays out the program, its syllable file beside it, a link in
# bin that resolves to it, the desktop entry and the icon; kelvora-cli in bin,
# without Qt.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
exe=$(readlink -f "$dest/usr/bin/kelvora") || fail "no link in bin"
[ -x "$exe" ] || fail "link in bin does not reach the program"
[ -f "$(dirname "$exe")/slogi.txt" ] || fail "slogi.txt is not beside the program"
[ "$(wc -l < "$(dirname "$exe")/slogi.txt")" -eq 484 ] || fail "slogi.txt does not hold 484 syllables"
grep -qx 'Name=Kelvora' "$dest/usr/share/applications/kelvora.desktop" || fail "desktop entry"
[ -f "$dest/usr/share/icons/hicolor/scalable/apps/kelvora.svg" ] || fail "icon"
[ "$("$dest/usr/bin/kelvora-cli" --version)" = "kelvora-cli $(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$build/src/version/Version.h")" ] ||
  fail "kelvora-cli in bin does not print its version"
! ldd "$dest/usr/bin/kelvora-cli" | grep -q libQt || fail "kelvora-cli links Qt"
echo "1 passed, 0 failed"
