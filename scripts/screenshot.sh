#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a picture of the real window under Xvfb: docs/window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/src/window/kelvora ] || scripts/build.sh build
mkdir -p docs
sandbox=$(mktemp -d /tmp/kelvora-shot-XXXXXX)
chmod 700 "$sandbox"
export HOME=$sandbox XDG_RUNTIME_DIR=$sandbox
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/src/window/kelvora & app=$!
  for i in $(seq 100); do xwininfo -root -tree 2>/dev/null | grep -q "\"Kelvora\"" && break; sleep 0.1; done
  sleep 1
  import -window root -crop 480x332+414+183 +repage docs/window.png
  kill $app; wait $app 2>/dev/null || true'
rm -rf "$sandbox"
echo "docs/window.png"
