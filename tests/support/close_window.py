#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# close_window.py TITLE SECONDS: waits for a shown top-level window titled
# TITLE on $DISPLAY and asks it to close, as a window manager's close button
# does (WM_DELETE_WINDOW). Fails if none appears in time, or if a dialog
# with that title is shown instead (an error box at start-up).
import sys
import time

from Xlib import X, display, protocol

title, seconds = sys.argv[1], float(sys.argv[2])
d = display.Display()
root = d.screen().root
atom = lambda name: d.intern_atom(name)
NAME, UTF8 = atom("_NET_WM_NAME"), atom("UTF8_STRING")
TYPE, DIALOG = atom("_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DIALOG")
PROTOCOLS, DELETE = atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW")


def titled(w):
    prop = w.get_full_property(NAME, UTF8)
    name = prop.value.decode() if prop else w.get_wm_name()
    return name == title


def shown():
    for w in root.query_tree().children:
        try:
            if w.get_attributes().map_state == X.IsViewable and titled(w):
                yield w
        except Exception:  # gone between listing and asking
            continue


deadline = time.monotonic() + seconds
while time.monotonic() < deadline:
    windows = list(shown())
    for w in windows:
        kinds = w.get_full_property(TYPE, X.AnyPropertyType)
        if kinds and DIALOG in kinds.value:
            sys.exit(f"close_window: a dialog titled {title!r} is shown, not the main window")
    if windows:
        w = windows[0]
        event = protocol.event.ClientMessage(window=w, client_type=PROTOCOLS,
                                             data=(32, [DELETE, X.CurrentTime, 0, 0, 0]))
        w.send_event(event)
        d.flush()
        sys.exit(0)
    time.sleep(0.1)
sys.exit(f"close_window: no window titled {title!r} within {seconds:g} s")
