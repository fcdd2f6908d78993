#!/usr/bin/env python3
"""A long run of dulbet: many navigations and speaker clicks in the real program,
with its memory at the start and at the end. Prints figures; asserts nothing.

Runs in a private Xvfb under openbox with a PulseAudio null sink (the end-to-end
harness). The learner pages forward and back through the vocabulary screens with
real clicks, each one awaited (the next window active) before the next; every
tenth navigation is preceded by a click on the speaker, which the program has
taken by the time the navigation that follows it shows.

    python3 benchmarks/longrun.py [--navigations 10000] [--speaker 1000] [--build build]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import facts  # noqa: E402
facts.use_layout_of(facts.option(
    "--build", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build")))  # before learner reads it
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, SPEAKER  # noqa: E402


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return {k: int(v.split()[0]) for k, v in (line.split(":", 1) for line in f)
                if k in ("VmRSS", "VmHWM", "RssAnon")}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--navigations", type=int, default=10000)
    ap.add_argument("--speaker", type=int, default=1000)
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    args = ap.parse_args()
    binary = os.environ.get("DULBET") or os.path.join(args.build, facts.PROGRAM)
    every = max(1, args.navigations // max(1, args.speaker)) if args.speaker else 0

    with session.Session() as s:
        desk = x11.Desktop(s.env)
        app = x11.Program([binary], s.env)
        try:
            run(desk, app, args.navigations, args.speaker, every)
        finally:
            app.stop()


def run(desk, app, navigations, speaker, every):
    role_of = {}

    def active_role():
        win = desk.active_window()
        if win not in role_of:
            role_of[win] = desk.role(win)
        return role_of[win]

    def click_and_await(role, rect, target, side):
        # Two points on the button, far enough apart that no two clicks in a row
        # make a double click.
        x, y, w, h = rect
        desk.click(desk.window(role, app.pid), x + (8 if side else w - 9), y + h // 2)
        if target:
            desk.wait(lambda: active_role() == target, "%s to be active" % target)

    desk.wait_shown("zbfm01", app.pid)
    click_and_await("zbfm01", NAV["zbfm01"][1], "zbfm03", 0)
    # Every vocabulary screen built and shown once before the first figure.
    for n in range(3, 11):
        click_and_await("zbfm%02d" % n, NAV["zbfm%02d" % n][1], "zbfm%02d" % (n + 1), n % 2)
    for n in range(11, 3, -1):
        click_and_await("zbfm%02d" % n, NAV["zbfm%02d" % n][0], "zbfm%02d" % (n - 1), n % 2)
    start = rss_kib(app.pid)
    print("start: RSS %(VmRSS)d KiB (anonymous %(RssAnon)d KiB)" % start, flush=True)

    t0 = time.monotonic()
    screen, forward, played = 3, True, 0
    for i in range(navigations):
        role = "zbfm%02d" % screen
        if every and i % every == 0 and played < speaker:
            click_and_await(role, SPEAKER, None, played % 2)
            played += 1
        if screen == 11:
            forward = False
        elif screen == 3:
            forward = True
        target = screen + 1 if forward else screen - 1
        click_and_await(role, NAV[role][1 if forward else 0], "zbfm%02d" % target, i % 2)
        screen = target
        if (i + 1) % 1000 == 0:
            print("%5d navigations, %4d speaker clicks, %6.0f s: RSS %d KiB"
                  % (i + 1, played, time.monotonic() - t0, rss_kib(app.pid)["VmRSS"]), flush=True)
    took = time.monotonic() - t0
    end = rss_kib(app.pid)
    print("end:   RSS %(VmRSS)d KiB (anonymous %(RssAnon)d KiB), peak %(VmHWM)d KiB" % end)
    print("%d navigations and %d speaker clicks in %.0f s (%.1f ms a navigation); RSS grew by %d KiB"
          % (navigations, played, took, 1000 * took / max(1, navigations), end["VmRSS"] - start["VmRSS"]))
    desk.close(desk.window("zbfm%02d" % screen, app.pid))
    desk.wait(lambda: active_role() == "zbfm01", "the title screen")
    desk.close(desk.window("zbfm01", app.pid))
    print("exit status %d" % app.wait())


if __name__ == "__main__":
    main()
