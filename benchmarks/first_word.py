#!/usr/bin/env python3
"""From a click on ">" or "<" to Orca's first word about the screen it brings.

A private desktop (Xvfb, openbox: the end-to-end harness) with an
accessibility bus, and Orca speaking through speech-dispatcher into the
harness's output module, which writes down when each utterance begins
(CLOCK_MONOTONIC, the clock this script reads too). dulbet is started several
times; in each start the learner clicks ">" from the title screen to screen
11 and "<" back to screen 03. A click is real input (XTEST) on the button of
the screen being left, as a sighted helper or a switch would give it; the
clock starts right before the press and stops at the beginning of the first
utterance after it that speaks of the new screen (its step or its text).

Before each click the program and Orca have settled (used almost no CPU for
a moment) and Orca is silent, as when a learner has listened to the screen
and acts. Prints the median, min and max of those times, first shows and
shows again apart, and the load average. Prints figures; asserts nothing.

    /usr/bin/python3 benchmarks/first_word.py [--starts 3] [--build build]
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import a11y  # noqa: E402
import facts  # noqa: E402
facts.use_layout_of(facts.option("--build", os.path.join(HERE, "..", "build")))  # before learner reads it
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, ROLES, VOCABULARY  # noqa: E402
from lesson_model import SPOKEN, TEXT  # noqa: E402
from process import spread, wait_quiet  # noqa: E402
from screen_reader import ScreenReader  # noqa: E402

FIRST, LAST = VOCABULARY[0], VOCABULARY[-1]
DEADLINE = 20.0  # seconds for any one step
QUIET = 0.2      # seconds of (almost) no CPU that make a process settled


def settle(pid):
    if not wait_quiet(pid, QUIET, 0.03, DEADLINE):
        raise TimeoutError("process %d never settled within %.0f s" % (pid, DEADLINE))


def about(role):
    """What Orca may say first of role's screen: its step, or a line of its text."""
    n = int(role[4:])
    w = SPOKEN["en"]
    step = w["title"] if n == 1 else w["vocabulary"] % (n - 2)
    return [step, TEXT[n].split()[0]]


def measure(desk, orca, binary, env, starts):
    """(first shows, shows again) in seconds, over `starts` fresh starts."""
    first, again = [], []
    for _ in range(starts):
        with x11.Program([binary], env) as app:
            desk.wait_shown("zbfm01", app.pid)
            role = "zbfm01"
            for forward in (True, False):
                while (role != LAST) if forward else (role != FIRST):
                    to = ROLES[ROLES.index(role) + (1 if forward else -1)]
                    settle(app.pid)
                    orca.wait_quiet()
                    settle(orca.orca.pid)
                    win = desk.window(role, app.pid)
                    x, y, w, h = NAV[role][1 if forward else 0]
                    # Alternate sides of the button: no two clicks make a double click.
                    desk.pointer_to(win, x + 10 if len(first) % 2 else x + w - 11, y + h // 2)
                    mark = orca.mark()
                    t0 = time.monotonic()
                    desk.input.buttons(1, True, False)
                    words = about(to)

                    def spoken():
                        for u in orca.utterances()[mark:]:
                            if u.what == "said" and any(word in u.text for word in words):
                                return u
                        return None

                    u = session.wait_until(spoken, DEADLINE, "Orca to speak of %s" % to)
                    (first if forward else again).append(u.t - t0)
                    orca.wait_heard(lambda said: True, mark, "Orca to finish")
                    role = to
    return first, again


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--starts", type=int, default=3)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    a = ap.parse_args()
    binary = os.path.abspath(os.environ.get("DULBET") or os.path.join(a.build, facts.PROGRAM))
    load = os.getloadavg()[0]
    with session.Session(audio=None) as s, a11y.AccessibilityBus(s.env) as bus, ScreenReader(bus.env) as orca:
        desk = x11.Desktop(bus.env)
        first, again = measure(desk, orca, binary, session.speaking(bus.env), a.starts)
    f, g = spread(first), spread(again)
    print("%d starts, from a click on \">\" or \"<\" to Orca's first word about the new screen:" % a.starts)
    print("first show   %6.1f ms (min %6.1f, max %6.1f, %d)" % (f[0], f[1], f[2], len(first)))
    print("shown again  %6.1f ms (min %6.1f, max %6.1f, %d)" % (g[0], g[1], g[2], len(again)))
    print("all          %6.1f ms" % statistics.median([v * 1000 for v in first + again]))
    print("load average %.2f -> %.2f" % (load, os.getloadavg()[0]))


if __name__ == "__main__":
    main()
