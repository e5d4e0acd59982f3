#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs the benchmarks; prints the median
# and range of their alternated per-pair ratios and the load of the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Timed as it ships: Debian's flags (immediate binding among them), as the test command builds.
scripts/build-as-packaged.sh build -DKELVORA_TESTS=ON -DKELVORA_BENCH=ON
sandbox=$(mktemp -d /tmp/kelvora-bench-XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
chmod 700 "$sandbox"
export HOME=$sandbox XDG_RUNTIME_DIR=$sandbox
build/bench/speech_bench
build/bench/batch_bench "$@"
build/bench/startup_bench build/src/window/kelvora build/bench/bare_window
build/bench/cli_bench
# Through a real X server, as a user at the keyboard meets it.
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb build/bench/window_bench
build/bench/pseudowords_bench
build/bench/festival_bench build/bench/festival_raw
build/bench/plan_bench
