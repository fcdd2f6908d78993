#!/usr/bin/env python3
"""Takes a picture of each of the seventeen screens, walking the lesson with the right answers.

    python3 scripts/screenshots.py [--out docs/screenshots] [--binary build/bin/dulbet]

Starts a private desktop (Xvfb, openbox, PulseAudio) through the end-to-end harness in
tests/e2e and writes screen-01.png ... screen-18.png (the client area of each screen).
The quizzes and exercises are shown answered, with the thumbs-up badge. Then the title
screen and the first vocabulary screen once more on a display with two device pixels per
pixel (QT_SCALE_FACTOR=2): screen-01@2x.png and screen-03@2x.png.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import learner  # noqa: E402
import session  # noqa: E402
import x11  # noqa: E402


class _Errors:
    """What Learner needs of a test case, for use outside one."""

    def __init__(self):
        self.cleanups = []

    def addCleanup(self, fn, *args):
        self.cleanups.append((fn, args))

    def fail(self, message):
        raise RuntimeError(message)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshots"))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "bin", "dulbet"))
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
            for fn, fargs in reversed(errors.cleanups):
                fn(*fargs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
