#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# catalogue_test.sh SOURCE_DIR XGETTEXT MSGCMP: every message marked in src/
# today has a translation in each po/<language>.po, with the same places.
set -euo pipefail
source=$1 xgettext=$2 msgcmp=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake -DXGETTEXT="$xgettext" -DSOURCE_DIR="$source" -DVERSION=0 -DOUTPUT="$scratch/kelvora.pot" \
      -P "$source/cmake/Pot.cmake"
catalogues=("$source"/po/*.po)
for po in "${catalogues[@]}"; do
  # Untranslated and fuzzy entries count as missing.
  "$msgcmp" "$po" "$scratch/kelvora.pot"
done
python3 "$(dirname "$0")/support/po_places.py" "${catalogues[@]}"
echo "passed: $(grep -c '^msgid "[^"]' "$scratch/kelvora.pot") messages in ${#catalogues[@]} catalogue(s)"
