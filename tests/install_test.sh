#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install lays out the program, its syllable file beside it, a link in
# bin that resolves to it and is listed in install_manifest.txt, the desktop
# entry, the metainfo, the icon and the man page; kelvora-cli in bin, without Qt,
# with its man page; both pages in Russian too, and the Russian catalogue,
# which the installed program finds. The link rule is then tried on a one-line program with an
# absolute libdir and a moved prefix.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check_link <destdir> <prefix> <name> <manifest>: the link is relative, reaches
# an executable inside the installed tree and is recorded.
check_link() {
  local dest=$1 link=$1$2/bin/$3 manifest=$4 to
  [ -L "$link" ] || { fail "$2: no link $3 in bin"; return 1; }
  to=$(readlink "$link")
  [[ $to != /* ]] || fail "$2: link $3 is absolute ($to)"
  [ -x "$(readlink -f "$link")" ] || fail "$2: link $3 -> $to does not reach the program"
  [[ $(readlink -f "$link") == "$dest"/* ]] || fail "$2: link $3 -> $to leaves the installed tree"
  grep -qx "$2/bin/$3" "$manifest" || fail "$2: link $3 is not in $(basename "$manifest")"
}

dest=$scratch/real
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
check_link "$dest" /usr kelvora "$build/install_manifest.txt"
exe=$(readlink -f "$dest/usr/bin/kelvora")
[ -f "$(dirname "$exe")/slogi.txt" ] || fail "slogi.txt is not beside the program"
[ "$(wc -l < "$(dirname "$exe")/slogi.txt")" -eq 484 ] || fail "slogi.txt does not hold 484 syllables"
grep -qx 'Name=Kelvora' "$dest/usr/share/applications/kelvora.desktop" || fail "desktop entry"
grep -q '<launchable type="desktop-id">kelvora.desktop</launchable>' \
  "$dest"/usr/share/metainfo/*.metainfo.xml || fail "metainfo naming the desktop entry"
[ -f "$dest/usr/share/icons/hicolor/scalable/apps/kelvora.svg" ] || fail "icon"
zcat "$dest/usr/share/man/man1/kelvora.1.gz" | grep -q '^\.TH "kelvora" "1"' || fail "man page kelvora.1.gz"
[ -f "$dest/usr/share/doc/kelvora/copyright" ] || fail "copyright"
[ "$("$dest/usr/bin/kelvora-cli" --version)" = "kelvora-cli $(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$build/src/version/Version.h")" ] ||
  fail "kelvora-cli in bin does not print its version"
! ldd "$dest/usr/bin/kelvora-cli" | grep -q libQt || fail "kelvora-cli links Qt"
zcat "$dest/usr/share/man/man1/kelvora-cli.1.gz" | grep -q '^\.TH "kelvora-cli" "1"' || fail "man page kelvora-cli.1.gz"
for page in kelvora kelvora-cli; do
  zcat "$dest/usr/share/man/ru/man1/$page.1.gz" | grep -q '^\.SH ИМЯ' || fail "Russian man page $page.1.gz"
done
# The programs find the installed catalogue from their own folder, in a
# tree installed anywhere; C keeps the English texts.
[ -f "$dest/usr/share/locale/ru/LC_MESSAGES/kelvora.mo" ] || fail "Russian catalogue"
LC_ALL=ru_RU.UTF-8 LANGUAGE= "$dest/usr/bin/kelvora-cli" --help | grep -q 'Показать эту справку и выйти' ||
  fail "installed kelvora-cli is not Russian under ru_RU.UTF-8"
LC_ALL=C LANGUAGE= "$dest/usr/bin/kelvora-cli" --help | grep -q 'Print this help message and exit' ||
  fail "installed kelvora-cli is not English under C"

# libdir as configured, prefix at configure time, prefix at install time.
cases=(
  "/usr/lib64 /usr /usr"
  "lib /opt/kelvora /opt/kelvora"
  "lib/x86_64-linux-gnu /usr /opt/moved"
)
n=0
for c in "${cases[@]}"; do
  read -r libdir prefix installprefix <<<"$c"
  n=$((n + 1))
  probe=$scratch/probe$n
  cmake -S "$source/tests/install" -B "$probe" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR="$libdir" >/dev/null
  cmake --build "$probe" >/dev/null
  DESTDIR=$probe/root cmake --install "$probe" --prefix "$installprefix" >/dev/null
  check_link "$probe/root" "$installprefix" probe "$probe/install_manifest.txt" ||
    echo "  (libdir $libdir, prefix $prefix, installed to $installprefix)"
done

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "passed: real install and $n link cases"
