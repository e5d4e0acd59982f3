#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test: the fuzz targets for a
# bounded time, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite as it ships; last it builds
# the .deb, installs it with apt-get, tries it and removes it. Tests that
# need an audio server start their own in a private folder and stop it by its
# pid; nothing of the desktop's audio or display is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The tree as the package builds it: the tests try what ships, and the package reuses it.
scripts/build-as-packaged.sh build -DKELVORA_TESTS=ON -DKELVORA_BENCH=OFF
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON -DKELVORA_BENCH=OFF

sandbox=$(mktemp -d /tmp/kelvora-run-XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
chmod 700 "$sandbox"
export HOME=$sandbox XDG_RUNTIME_DIR=$sandbox XDG_CONFIG_HOME=$sandbox/config
unset PULSE_SERVER DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
# Here a missing audio server is a failure, never a quiet skip.
export KELVORA_REQUIRE_AUDIO=1

scripts/fuzz.sh "${KELVORA_FUZZ_SECONDS:-20}"

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j 2

echo "== as shipped"
ctest --test-dir build --output-on-failure -j 2

echo "== the package, installed and removed again"
KELVORA_PACKAGE_BUILD=build tests/package_test.sh
