#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# close_window.py TITLE SECONDS: waits for a shown top-level window titled
# TITLE on $DISPLAY and asks it to close, as a window manager's close button
# or Alt+F4 does (WM_DELETE_WINDOW). A window manager only gets that click or
# key while no program holds the pointer and the keyboard, so a close is
# only sent once nothing does. Fails if no window appears in time, if a
# dialog with that title is shown instead (an error box at start-up), or if
# the pointer or the keyboard stays held until the time is up.
import sys
import time

from Xlib import X, display, protocol


class Screen:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        atom = self.d.intern_atom
        self.NAME, self.UTF8 = atom("_NET_WM_NAME"), atom("UTF8_STRING")
        self.TYPE, self.DIALOG = atom("_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DIALOG")
        self.PROTOCOLS, self.DELETE = atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW")

    def title(self, w):
        prop = w.get_full_property(self.NAME, self.UTF8)
        return prop.value.decode() if prop else w.get_wm_name()

    def is_dialog(self, w):
        kinds = w.get_full_property(self.TYPE, X.AnyPropertyType)
        return bool(kinds and self.DIALOG in kinds.value)

    def shown(self):
        """The top-level windows a window manager would manage (drop-down
        lists and menus place themselves and are left alone) and that are on
        screen, with their titles."""
        for w in self.root.query_tree().children:
            try:
                a = w.get_attributes()
                if a.map_state == X.IsViewable and not a.override_redirect:
                    yield w, self.title(w)
            except Exception:  # gone between listing and asking
                continue

    def wait_for(self, title, deadline):
        """The shown main window titled `title`."""
        while time.monotonic() < deadline:
            windows = [w for w, t in self.shown() if t == title]
            if any(self.is_dialog(w) for w in windows):
                sys.exit(f"close_window: a dialog titled {title!r} is shown, not the main window")
            if windows:
                return windows[0]
            time.sleep(0.02)
        sys.exit(f"close_window: no window titled {title!r} within the time")

    def find_dialog(self, deadline):
        """The first shown dialog, whatever its title; None if none comes in time."""
        while time.monotonic() < deadline:
            for w, _ in self.shown():
                if self.is_dialog(w):
                    return w
            time.sleep(0.02)
        return None

    def held(self):
        """What another program holds of the pointer and the keyboard."""
        held = []
        if self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                  X.CurrentTime) == X.GrabSuccess:
            self.d.ungrab_pointer(X.CurrentTime)
        else:
            held.append("the pointer")
        if self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess:
            self.d.ungrab_keyboard(X.CurrentTime)
        else:
            held.append("the keyboard")
        self.d.sync()
        return held

    def close(self, w, deadline):
        """Sends the window manager's close to `w` once the pointer and the
        keyboard are free, and returns the time it was sent."""
        while True:
            held = self.held()
            if not held:
                break
            if time.monotonic() >= deadline:
                sys.exit(f"close_window: {' and '.join(held)} stayed held by a program: "
                         "a window manager's close button and Alt+F4 cannot reach it")
            time.sleep(0.02)
        event = protocol.event.ClientMessage(window=w, client_type=self.PROTOCOLS,
                                             data=(32, [self.DELETE, X.CurrentTime, 0, 0, 0]))
        w.send_event(event)
        self.d.flush()
        return time.monotonic()


if __name__ == "__main__":
    title, seconds = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + seconds
    screen = Screen()
    screen.close(screen.wait_for(title, deadline), deadline)
