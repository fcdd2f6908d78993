"""The whole lesson from the keyboard alone, with X key events and not one pointer
event: in English on a US keyboard, in German on a German one and in French on a
French one, where the digits are the shifted signs of their keys."""

import subprocess
import unittest

import learner
import session
import x11
from Xlib import X, Xatom
from learner import ROLES, Learner
from test_walk import badge_problems

# What a learner presses for the right answers. The answers and word pieces are
# numbered as they are read: line by line from the top, each line from the left.
RIGHT_KEYS = {
    "zbfm12": {"leono": "alt+3"},
    "zbfm13": {"testudo": "alt+3"},
    "zbfm14": {"ne": "alt+2"},
    "zbfm15": {"jes": "alt+1"},
    "zbfm16": {"-as": "alt+1", "-o": "alt+2", "best-": "alt+3", ".": "alt+Return"},
    "zbfm17": {"-o": "alt+1", "-as": "alt+2", "grand-": "alt+3", "mal-": "alt+4", "best-": "alt+5",
               "-a": "alt+6", ".": "alt+Return"},
}
RIGHT_KEYS["zbfm18"] = RIGHT_KEYS["zbfm17"]


def setUpModule():
    learner.need_program()


def keyboard(test, layout):
    """The desktop's keyboard layout set to `layout` for the test (and back to US after
    it); a new connection to the display that knows the new layout's keys."""
    env = session.shared().env

    def setxkbmap(name):
        subprocess.run(["setxkbmap", "-display", env["DISPLAY"], name], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)

    setxkbmap(layout)
    test.addCleanup(setxkbmap, "us")
    return x11.Desktop(env)


class ServerClock:
    """The X server's own time, read off the event that a property change on a window
    of our own brings."""

    def __init__(self, env):
        self.d = x11._open(env)
        self.win = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                      event_mask=X.PropertyChangeMask)
        self.atom = self.d.intern_atom("DULBET_E2E_CLOCK")

    def now(self):
        self.win.change_property(self.atom, Xatom.STRING, 8, b"t")
        while True:
            ev = self.d.next_event()
            if ev.type == X.PropertyNotify:
                return ev.time

    def close(self):
        self.d.close()


# How long a key is held: well past the X server's first repeat (660 ms by default)
# and several repeats after it.
HOLD_MS = 1500


def hold_key(desk, combo, ms):
    """Presses the keys of combo ('alt+1') and holds them down until the X server's
    clock says `ms` milliseconds have passed, then lets go."""
    codes = [desk.x.keycode(x11.MODIFIERS.get(n.lower(), n)) for n in combo.split("+")]
    clock = ServerClock(desk.env)
    try:
        desk.input.keys([(c, True) for c in codes])
        start = clock.now()
        desk.wait(lambda: clock.now() - start >= ms, "%s to be held %d ms" % (combo, ms))
        desk.input.keys([(c, False) for c in reversed(codes)])
    finally:
        clock.close()


def held(key):
    """Presses `key` ('alt+1') and holds it down until the keyboard has repeated it
    many times, then lets go."""
    return lambda lr: hold_key(lr.desk, key, HOLD_MS)


class KeyboardWalkTest(unittest.TestCase):
    def walk(self, layout, language):
        desk = keyboard(self, layout)
        lr = Learner(self, desk, env=session.speaking(desk.env, language))
        lr.win("zbfm01")
        for role in ROLES[:-1]:
            with self.subTest(role=role):
                if role == "zbfm03":
                    # The speaker's key plays the word.
                    with x11.SoundMonitor(desk.env) as mon:
                        lr.press(role, "alt+p")
                        mon.wait_for_sound()
                if role in RIGHT_KEYS:
                    keys = dict(RIGHT_KEYS[role])
                    if role == "zbfm16":  # a piece's key held down adds the piece once
                        keys["-as"] = held(keys["-as"])
                    lr.answer(role, learner.RIGHT[role], keys=keys)
                    lr.shot(role, lambda img: badge_problems(img, role, up=True), "the thumbs-up badge")
                lr.go(role, by_key=True)
        lr.answer("zbfm18", learner.RIGHT["zbfm18"], keys=RIGHT_KEYS["zbfm18"])
        lr.shot("zbfm18", lambda img: badge_problems(img, "zbfm18", up=True), "the thumbs-up badge")
        # Back one screen, then the window manager's own key closes it and the title.
        lr.go("zbfm18", forward=False, by_key=True)
        lr.press("zbfm17", "alt+F4")
        lr.hidden("zbfm17")
        lr.press("zbfm01", "alt+F4")
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_english_on_a_us_keyboard(self):
        self.walk("us", None)

    def test_german_on_a_german_keyboard(self):
        self.walk("de", "de")

    def test_french_on_a_french_keyboard(self):
        self.walk("fr", "fr")


if __name__ == "__main__":
    unittest.main()
