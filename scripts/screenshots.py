#!/usr/bin/env python3
"""Takes a picture of each of the seventeen screens, walking the lesson with the right answers.

    python3 scripts/screenshots.py [--out docs/screenshots] [--binary build/bin/dulbet]

Starts a private desktop (Xvfb, openbox, PulseAudio) through the end-to-end harness in
tests/e2e and writes screen-01.png ... screen-18.png (the client area of each screen).
The quizzes and exercises are shown answered, with the thumbs-up badge. Then the title
screen and the first vocabulary screen once more on a display with two device pixels per
pixel (QT_SCALE_FACTOR=2): screen-01@2x.png and screen-03@2x.png. Last, screen 03 on
a doubled screen in GNOME's Wayland session, as Mutter puts it on its monitor (a
screen cast): gnome-scale-2.png, on the left as GNOME runs X11 programs by
default, on the right with Mutter's scale-monitor-framebuffer.
"""

import argparse
import io
import os
import sys

import PIL.Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import compositor  # noqa: E402
import facts  # noqa: E402
BINARY = os.path.join(ROOT, "build", "bin", "dulbet")
facts.use_layout_of(facts.prefix_of(facts.option("--binary", BINARY)))  # before learner reads it
import learner  # noqa: E402
import session  # noqa: E402
import x11  # noqa: E402

GAP = 16  # pixels between the two halves of the GNOME picture


class _Errors:
    """What Learner needs of a test case, for use outside one."""

    def __init__(self):
        self.cleanups = []

    def addCleanup(self, fn, *args):
        self.cleanups.append((fn, args))

    def fail(self, message):
        raise RuntimeError(message)

    def clean_up(self):
        while self.cleanups:
            fn, args = self.cleanups.pop()
            fn(*args)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshots"))
    ap.add_argument("--binary", default=BINARY)
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)

    errors = _Errors()
    with session.Session() as desktop:
        try:
            lr = learner.Learner(errors, x11.Desktop(desktop.env), argv=[os.path.abspath(args.binary)])

            def take(role):
                if role in learner.RIGHT:
                    lr.answer(role, learner.RIGHT[role])
                # Painted once the background and the picture are there.
                img = lr.shot(role, lambda img: ([] if img.pixel(2, 2) == learner.BACKGROUND
                                                  else ["not painted"])
                              + (learner.drawn_at(img, learner.PICTURES[role]) if role in learner.PICTURES else []))
                path = os.path.join(args.out, "screen-%s.png" % role[-2:])
                img.save_png(path)
                print(path)

            lr.walk("zbfm18", answers={}, on_screen=take)
            lr.desk.close(lr.win("zbfm01"))
            lr.app.wait()

            # At two device pixels per pixel every client coordinate doubles.
            sharp = learner.Learner(errors, x11.Desktop(desktop.env), argv=[os.path.abspath(args.binary)],
                                    env=dict(desktop.env, QT_SCALE_FACTOR="2"))

            def take_2x(role):
                x, y, w, h = learner.PICTURES[role]
                img = sharp.shot(role, lambda img: [] if (img.width, img.height) == tuple(
                    2 * v for v in learner.SIZE[role]) and img.pixel(4, 4) == learner.BACKGROUND
                    and not learner.is_bg(img.pixel(2 * x + w, 2 * y + h)) else ["not painted"])
                path = os.path.join(args.out, "screen-%s@2x.png" % role[-2:])
                img.save_png(path)
                print(path)

            take_2x("zbfm01")
            cx, cy = learner.centre(learner.NAV["zbfm01"][1])
            sharp.desk.click(sharp.win("zbfm01"), 2 * cx, 2 * cy)
            take_2x("zbfm03")
            sharp.desk.close(sharp.win("zbfm01"))
            sharp.app.wait()
        finally:
            errors.clean_up()
    try:
        path = os.path.join(args.out, "gnome-scale-2.png")
        gnome_doubled(errors, os.path.abspath(args.binary)).save(path, "PNG")
        print(path)
    finally:
        errors.clean_up()
    return 0


def gnome_doubled(errors, binary):
    """Screen 03 with its frame on a monitor at scale 2 in GNOME's Wayland session, cut from
    Mutter's screen cast of the monitor: as by default (XWayland in the monitor's pixels,
    the lesson told to draw at twice the size) beside scale-monitor-framebuffer (Mutter
    enlarges the lesson's window)."""
    halves = []
    for framebuffer in (False, True):
        ratio = 1 if framebuffer else 2  # XWayland's pixels to one of the lesson's
        with session.Session(wm=session.GNOME_WAYLAND, audio="pipewire", scale=2,
                             scaled_framebuffer=framebuffer) as desktop:
            lr = learner.Learner(errors, x11.Desktop(desktop.env), argv=[binary])
            cx, cy = learner.centre(learner.NAV["zbfm01"][1])
            lr.desk.click(lr.win("zbfm01"), cx * ratio, cy * ratio)
            win = lr.win("zbfm03")
            lr.wait(lambda: lr.desk.active_window() == win and lr.desk.frame_extents(win), "screen 03 framed")
            lr.shot("zbfm03", learner.painted, "screen 03 painted")
            # The monitor's pixels are twice the desktop's, XWayland's `ratio` times.
            x, y, w, h = (v * 2 // ratio for v in lr.desk.frame_geometry(win))
            with PIL.Image.open(io.BytesIO(compositor.monitor_picture(desktop.env))) as monitor:
                halves.append(monitor.convert("RGB").crop((x, y, x + w, y + h)))
            lr.desk.close(lr.win("zbfm01"))
            lr.app.wait()
    both = PIL.Image.new("RGB", (sum(h.width for h in halves) + GAP, max(h.height for h in halves)),
                         (255, 255, 255))
    both.paste(halves[0], (0, 0))
    both.paste(halves[1], (halves[0].width + GAP, 0))
    return both


if __name__ == "__main__":
    sys.exit(main())
