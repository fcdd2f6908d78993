#!/usr/bin/env python3
"""From a click on ">" or "<" to the next screen painted, under each window manager.

For each manager a private Xvfb desktop runs it (the end-to-end harness), or
for gnome-wayland GNOME's Wayland session (Mutter's compositor, the program on
its XWayland), and dulbet is started there several times. In each start the learner clicks ">"
from the title screen to screen 11, every screen there shown for the first
time, then "<" back to screen 03, every screen there shown again. A click is
real input (XTEST, as in the end-to-end tests; in GNOME's session, through
Mutter's remote desktop interface, so that the compositor's part counts too)
on the button of the screen being left; it counts until the next screen's client area, read back from the
X server, shows that screen's picture and the second line of its text exactly
as they look once settled.

Those are taken first, in a start of its own that is not measured (it also
warms the caches), once nothing in them changes any more. Matching a whole
picture and a line of text, not a few pixels in the background colour, tells
the screen apart from the one it replaces, which stood at the same place in
the same colour, and often with the same picture.

Before each click the program has settled (used almost no CPU for a moment),
as it has when a learner reads a screen; two clicks in a row land at
different points of a button, so that none is taken for a double click.

Prints for each manager the median, min and max of first shows and of shows
again and the ratio of the medians, with the load average, as text and as a
Markdown table. Prints figures; asserts nothing.

    python3 benchmarks/navigate.py [--starts 3] [--build build]
        [--wm kwin,mutter,openbox,xfwm4,metacity,gnome-wayland]
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import facts  # noqa: E402
facts.use_layout_of(facts.option("--build", os.path.join(HERE, "..", "build")))  # before learner reads it
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, PICTURES, ROLES, TEXT_BOXES, VOCABULARY  # noqa: E402
from process import spread, wait_quiet  # noqa: E402

MANAGERS = ("kwin", "mutter", "openbox", "xfwm4", "metacity", "gnome-wayland")
# The walk goes forward over the vocabulary screens, every one with a picture, and back.
FIRST, LAST = VOCABULARY[0], VOCABULARY[-1]
DEADLINE = 20.0  # seconds for any one step
QUIET = 0.1      # seconds of (almost) no CPU that make the program settled
POLL = 0.001     # seconds between two looks at the screen; the X server needs its CPU too


class Screens:
    """The program's windows by role. A window's id is kept once found (a hidden
    window keeps its X window); one not made yet is looked for again."""

    def __init__(self, desk, pid):
        self.desk, self.pid, self.known = desk, pid, {}

    def __getitem__(self, role):
        if role not in self.known:
            win = self.desk.window(role, self.pid)
            if win is None:
                return None
            self.known[role] = win
        return self.known[role]


def picture(desk, win, role):
    """What tells role's screen apart as the screen shows it: the bytes of its
    picture box and of its text box's second line; None while the window is not
    viewable. Two screens in a row may show the same picture at the same place
    (04 and 05, 06 and 07, ...): a window mapped where the other one stood shows
    the other one's pixels until it paints, and those would pass for its own.
    Their second lines differ; the first holds the caret."""
    shot = desk.x.image(win) if win is not None else None
    if shot is None:
        return None
    x, y, w, h = PICTURES[role]
    tx, ty, tw, th = TEXT_BOXES[role]
    return (shot.crop((x, y, x + w, y + h)).tobytes(),
            shot.crop((tx, ty + th // 2, tx + tw, ty + th)).tobytes())


def settle(pid):
    """Waits until the program has used less than 3 % of a CPU for QUIET seconds."""
    if not wait_quiet(pid, QUIET, 0.03, DEADLINE):
        raise TimeoutError("the program never settled within %.0f s" % DEADLINE)


def click(desk, win, rect, side):
    """Clicks the button rect, at its left or right part; returns when the server
    has taken the click in. The pointer is brought there first, untimed; two
    clicks in a row land at different points, so none is held back as the
    second of a double click."""
    x, y, w, h = rect
    desk.pointer_to(win, x + 10 if side else x + w - 11, y + h // 2)
    t0 = time.perf_counter()
    desk.input.buttons(1, True, False)
    return t0


def target(role, forward):
    return ROLES[ROLES.index(role) + (1 if forward else -1)]


def walk(desk, app, step):
    """The title screen to LAST with ">", then back to FIRST with "<": step(role, forward,
    clicks) for each, which clicks role's button and returns once the target is shown."""
    screens = Screens(desk, app.pid)
    desk.wait_shown("zbfm01", app.pid)
    role, n = "zbfm01", 0
    for forward in (True, False):
        while (role != LAST) if forward else (role != FIRST):
            step(screens, role, forward, n)
            role, n = target(role, forward), n + 1


def references(desk, binary, env):
    """Each screen's picture as it looks once settled, from an unmeasured start."""
    refs = {}
    with x11.Program([binary], env) as app:

        def step(screens, role, forward, n):
            settle(app.pid)
            click(desk, screens[role], NAV[role][1 if forward else 0], n % 2)
            to = target(role, forward)
            last = [None, 0]

            def steady():
                # The same picture in five looks in a row, the window active.
                now = picture(desk, screens[to], to)
                last[1] = last[1] + 1 if now is not None and now == last[0] else 0
                last[0] = now
                return last[1] >= 5 and desk.active_window() == screens[to]

            desk.wait(steady, "%s to settle" % to, DEADLINE)
            refs.setdefault(to, last[0])

        walk(desk, app, step)
    return refs


def measure(desk, binary, env, refs, starts):
    """(first shows, shows again) in seconds, over `starts` fresh starts."""
    first, again = [], []
    for _ in range(starts):
        with x11.Program([binary], env) as app:

            def step(screens, role, forward, n):
                settle(app.pid)
                to = target(role, forward)
                t0 = click(desk, screens[role], NAV[role][1 if forward else 0], n % 2)
                session.wait_until(lambda: picture(desk, screens[to], to) == refs[to], DEADLINE,
                                   "%s to show its picture" % to, interval=POLL, longest=POLL)
                (first if forward else again).append(time.perf_counter() - t0)

            walk(desk, app, step)
    return first, again


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--starts", type=int, default=3)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--wm", default=",".join(MANAGERS), help="comma-separated, of " + ", ".join(MANAGERS))
    a = ap.parse_args()
    binary = os.path.abspath(os.environ.get("DULBET") or os.path.join(a.build, facts.PROGRAM))

    print("%d starts under each manager, from a click to the next screen's picture read back:"
          % a.starts, flush=True)
    rows = []
    for wm in a.wm.split(","):
        load = os.getloadavg()[0]
        with session.Session(wm=wm, audio=None) as s:
            desk = x11.Desktop(s.env)
            refs = references(desk, binary, s.env)
            first, again = measure(desk, binary, s.env, refs, a.starts)
        rows.append((wm, spread(first), spread(again), len(first), len(again), load, os.getloadavg()[0]))
        f, g = rows[-1][1], rows[-1][2]
        print("%-13s first show %5.1f ms (min %5.1f, max %5.1f, %d) | shown again %5.1f ms "
              "(min %5.1f, max %5.1f, %d) | ratio %.2fx | load %.2f -> %.2f"
              % (wm, f[0], f[1], f[2], len(first), g[0], g[1], g[2], len(again), f[0] / g[0],
                 rows[-1][5], rows[-1][6]), flush=True)

    print()
    print("| manager | first show, median (min–max) | shown again, median (min–max) | ratio | load average |")
    print("|---|---|---|---|---|")
    for wm, f, g, _, _, before, after in rows:
        print("| %s | %.1f ms (%.1f–%.1f) | %.1f ms (%.1f–%.1f) | %.2f× | %.2f–%.2f |"
              % (wm, f[0], f[1], f[2], g[0], g[1], g[2], f[0] / g[0], before, after))


if __name__ == "__main__":
    main()
