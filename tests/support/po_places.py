#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# po_places.py FILE.po...: each translation has the places ({1}, {2}, …) of
# its English text, no more and no fewer, and is not empty or fuzzy.
import re
import sys


def entries(path):
    """(msgid, msgstr, fuzzy) of each live entry, the header left out."""
    entry, field, fuzzy = {}, None, False
    for line in open(path, encoding="utf-8").read().splitlines() + [""]:
        if not line.strip():
            if "msgid" in entry and entry["msgid"]:
                yield entry["msgid"], entry.get("msgstr", ""), fuzzy
            entry, field, fuzzy = {}, None, False
        elif line.startswith("#,"):
            fuzzy = fuzzy or "fuzzy" in line
        elif line.startswith("#"):
            continue
        else:
            m = re.match(r'^(msgid|msgstr)?\s*"(.*)"$', line)
            if not m:
                raise SystemExit(f"{path}: cannot read the line {line!r}")
            field = m.group(1) or field
            entry[field] = entry.get(field, "") + m.group(2)


failures = 0
for path in sys.argv[1:]:
    for msgid, msgstr, fuzzy in entries(path):
        places = lambda s: sorted(set(re.findall(r"\{[1-9]\}", s)))
        if not msgstr or fuzzy:
            print(f"{path}: no translation of {msgid!r}")
            failures += 1
        elif places(msgid) != places(msgstr):
            print(f"{path}: {msgid!r} has the places {places(msgid)}, its translation {places(msgstr)}")
            failures += 1
sys.exit(1 if failures else 0)
