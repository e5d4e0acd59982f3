#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb, installs it with apt-get as a user would, checks the
# installed program, its menu entry, metainfo and man page, that its window
# comes up on an X server and that the program ends with status 0 once the
# window is closed the way a window manager closes it; then removes the
# package again.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAIL: $*"; exit 1; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' kelvora 2>/dev/null | grep -q 'install ok installed'; }
# Removing a copy the user installed would be a surprise.
! installed || fail "kelvora is already installed on this machine; remove it first (apt-get remove kelvora)"

start=$SECONDS
deb=$(scripts/package.sh ${KELVORA_PACKAGE_BUILD:-} | tail -1)
echo "package: $deb, $(stat -c %s "$deb") bytes, built in $((SECONDS - start)) s"
version=$(dpkg-deb -f "$deb" Version)

start=$SECONDS
trap '$sudo apt-get remove -y -qq kelvora >/dev/null || true' EXIT
$sudo apt-get install -y -qq "./$deb" >/dev/null
installed || fail "apt-get did not install $deb"

[ "$(command -v kelvora)" = /usr/bin/kelvora ] || fail "kelvora is not /usr/bin/kelvora on PATH"
exe=$(readlink -f /usr/bin/kelvora)
! ldd "$exe" | grep 'not found' || fail "libraries of $exe are missing"
# No display at all: --version must not need one.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM kelvora --version) ||
  fail "kelvora --version failed"
[ "$out" = "kelvora $version" ] || fail "kelvora --version printed '$out', not 'kelvora $version'"
desktop-file-validate /usr/share/applications/kelvora.desktop || fail "installed menu entry"
appstreamcli validate --no-net /usr/share/metainfo/io.github.kelvora.kelvora.metainfo.xml >/dev/null ||
  fail "installed metainfo"
[ -f /usr/share/icons/hicolor/scalable/apps/kelvora.svg ] || fail "icon"
zcat /usr/share/man/man1/kelvora.1.gz | grep -q -- '--version' || fail "man page"
if command -v man >/dev/null; then
  [ "$(LC_ALL=C LANGUAGE= man -w kelvora)" = /usr/share/man/man1/kelvora.1.gz ] || fail "man kelvora does not find the page"
  [ "$(LC_ALL=ru_RU.UTF-8 LANGUAGE= man -w kelvora-cli)" = /usr/share/man/ru/man1/kelvora-cli.1.gz ] ||
    fail "man kelvora-cli does not find the Russian page under a Russian locale"
fi
# The installed catalogue, found from where the package puts the program.
LC_ALL=ru_RU.UTF-8 LANGUAGE= kelvora-cli --help | grep -q 'Показать эту справку и выйти' ||
  fail "kelvora-cli --help is not Russian under ru_RU.UTF-8"
LC_ALL=C LANGUAGE= kelvora-cli --help | grep -q 'Print this help message and exit' ||
  fail "kelvora-cli --help is not English under C"

# The window on a real X server with the platform plugin the package pulls
# in. The close request is what a window manager's close button sends; the
# program must then end by itself. timeout only bounds a hang (status 124).
log=$(mktemp)
status=0
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  timeout 60 kelvora & app=$!
  tests/support/close_window.py Kelvora 30 || { kill "$app"; wait "$app"; exit 99; }
  wait "$app"' >"$log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$log"; rm -f "$log"; fail "the window did not come up and close cleanly (status $status)"; }
rm -f "$log"

$sudo apt-get remove -y -qq kelvora >/dev/null
trap - EXIT
! installed || fail "apt-get remove left kelvora installed"
[ ! -e /usr/bin/kelvora ] || fail "/usr/bin/kelvora is left after removal"
echo "package test passed: installed, --version, menu entry, metainfo, man page, window, removed ($((SECONDS - start)) s)"
