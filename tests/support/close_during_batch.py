#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# close_during_batch.py KELVORA: run under xvfb-run. Starts the program in a
# fresh folder holding a list of 1,000 short words, runs the batch as a user
# does (a click on the batch button, the list's name typed into the file
# dialog, Return), closes the window as a window manager does once the batch
# is under way, and checks that the program then ends by itself with status
# 0, leaving whole WAV files only, fewer than the list's lines.
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK
from Xlib.ext import xtest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from close_window import Screen  # noqa: E402

LINES = 1000
CLOSE_AFTER_FILES = 300  # well under way, far from its end
BATCH_BUTTON_CENTRE = (184 + 149 // 2, 84 + 25 // 2)  # Button2 in the window


def words(count):
    """`count` distinct two-syllable pseudo-words, the same on every run."""
    consonants, vowels = "бвгдзклмнпрстфхцчшж", "аоуиэы"
    gen, seen = random.Random(1), []
    while len(seen) < count:
        w = "".join(gen.choice(consonants) + gen.choice(vowels) for _ in range(2))
        if w not in seen:
            seen.append(w)
    return seen


def whole_wav(path):
    """The file is a RIFF WAVE whose chunks fill it exactly, with PCM format and
    a non-empty data chunk of whole frames."""
    data = open(path, "rb").read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return False
    if struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        return False
    pos, block, frames = 12, None, None
    while pos < len(data):
        if pos + 8 > len(data):
            return False
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if pos + 8 + size > len(data):
            return False
        if kind == b"fmt ":
            block = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])[4]
        elif kind == b"data":
            frames = size // block if block and size % block == 0 else None
        pos += 8 + size + (size & 1)
    return pos == len(data) and bool(frames)


def wavs(folder):
    return [n for n in os.listdir(folder) if n.endswith(".wav")]


def wait(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.005)
    sys.exit(f"FAIL: {what} within {seconds:g} s")


def main():
    kelvora = sys.argv[1]
    top = tempfile.mkdtemp(prefix="kelvora-close-")
    app = log = None
    try:
        folder = os.path.join(top, "list")
        private = os.path.join(top, "home")
        os.makedirs(folder)
        os.makedirs(private, mode=0o700)
        with open(os.path.join(folder, "words.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(words(LINES)) + "\n")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=private, XDG_RUNTIME_DIR=private,
                   XDG_CONFIG_HOME=os.path.join(private, "config"))
        env.pop("WAYLAND_DISPLAY", None)
        if "ASAN_OPTIONS" in env:
            # On X the sanitizers meet libraries that are not ours: libxkbcommon-x11
            # hands strndup a name without its end, libdbus keeps a buffer at exit.
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
            supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "x11_leaks.supp")
            env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + supp]))
        log = open(os.path.join(top, "kelvora.log"), "w+")
        # The file dialog opens in the working folder, where the list is.
        app = subprocess.Popen([kelvora], cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)

        screen = Screen()
        d, root = screen.d, screen.root
        window = screen.wait_for("Kelvora", time.monotonic() + 30)

        def click(w, x, y):
            at = root.translate_coords(w, x, y)
            xtest.fake_input(d, X.MotionNotify, x=at.x, y=at.y)
            xtest.fake_input(d, X.ButtonPress, 1)
            xtest.fake_input(d, X.ButtonRelease, 1)
            d.sync()

        def type_text(text):
            for c in text:
                code = d.keysym_to_keycode(XK.string_to_keysym({".": "period"}.get(c, c)))
                xtest.fake_input(d, X.KeyPress, code)
                xtest.fake_input(d, X.KeyRelease, code)
            d.sync()

        # A window just mapped may not take clicks yet: click again until the dialog comes.
        dialog = None
        for _ in range(5):
            click(window, *BATCH_BUTTON_CENTRE)
            dialog = screen.find_dialog(time.monotonic() + 3)
            if dialog:
                break
        if not dialog:
            sys.exit("FAIL: no file dialog after clicking the batch button")
        # Keys go to the dialog once it has taken the focus.
        wait("the focus in the file dialog", lambda: d.get_input_focus().focus == dialog, 10)
        type_text("words.txt")
        keycode = d.keysym_to_keycode(XK.string_to_keysym("Return"))
        xtest.fake_input(d, X.KeyPress, keycode)
        xtest.fake_input(d, X.KeyRelease, keycode)
        d.sync()

        wait(f"{CLOSE_AFTER_FILES} files of the batch", lambda: len(wavs(folder)) >= CLOSE_AFTER_FILES, 60)
        if app.poll() is not None:
            sys.exit(f"FAIL: the program ended before the close (status {app.returncode})")
        try:
            closed_at = screen.close(window, time.monotonic() + 10)
        except SystemExit as e:
            sys.exit(f"FAIL: {e} ({len(wavs(folder))} of {LINES} files written by then)")
        at_close = len(wavs(folder))

        # Watch the folder until the program ends.
        count, last_change = at_close, closed_at
        deadline = closed_at + 20
        while app.poll() is None and time.monotonic() < deadline:
            n = len(wavs(folder))
            if n != count:
                count, last_change = n, time.monotonic()
            time.sleep(0.002)
        ended_at = time.monotonic()
        if app.poll() is None:
            sys.exit(f"FAIL: the program still runs {deadline - closed_at:g} s after the close "
                     f"({len(wavs(folder))} of {LINES} files)")
        written = wavs(folder)
        print(f"closed at {at_close} files; the last file appeared {last_change - closed_at:.3f} s after the "
              f"close; the program ended {ended_at - closed_at:.3f} s after it; {len(written)} of {LINES} files")
        failures = []
        if app.returncode != 0:
            failures.append(f"the program ended with status {app.returncode}")
        if not 0 < len(written) < LINES:
            failures.append(f"{len(written)} files written, expected some but fewer than {LINES}")
        broken = [n for n in written if not whole_wav(os.path.join(folder, n))]
        if broken:
            failures.append(f"not whole WAV files: {broken[:5]}")
        others = sorted(set(os.listdir(folder)) - set(written) - {"words.txt"})
        if others:
            failures.append(f"left beside the files: {others[:5]}")
        if failures:
            sys.exit("FAIL: " + "; ".join(failures))
        print("PASS")
    except SystemExit:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        if log:
            log.seek(0)
            print("the program's output:\n" + log.read(), file=sys.stderr)
        raise
    finally:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        shutil.rmtree(top, ignore_errors=True)


main()
