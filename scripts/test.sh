#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Tests that need an
# audio server start their own in a private folder and stop it by its pid;
# nothing of the desktop's audio or display is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

sandbox=$(mktemp -d /tmp/kelvora-run-XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
chmod 700 "$sandbox"
export HOME=$sandbox XDG_RUNTIME_DIR=$sandbox XDG_CONFIG_HOME=$sandbox/config
unset PULSE_SERVER DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

ctest --test-dir build --output-on-failure -j 2
