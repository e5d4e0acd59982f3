#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (seconds, default 30) from the seed corpus in fuzz/corpus. Fails on a
# crash, a leak or a broken rule.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja >/dev/null
cmake --build build-fuzz
work=$(mktemp -d /tmp/kelvora-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
for target in textfile batchname; do
  mkdir -p "$work/$target"
  # New finds go to the scratch folder; the seeds in the repo stay as they are.
  build-fuzz/${target}_fuzz -max_total_time="$seconds" -detect_leaks=1 -print_final_stats=0 \
    -artifact_prefix="$work/" "$work/$target" "fuzz/corpus/$target" 2>"$work/$target.log" ||
    { tail -40 "$work/$target.log"; echo "FAIL: $target fuzzing found a fault"; exit 1; }
  echo "fuzz $target: $(grep -o 'Done [0-9]* runs' "$work/$target.log" || echo 'done')"
done
