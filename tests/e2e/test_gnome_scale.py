"""GNOME's Wayland session on a doubled screen: Mutter's virtual monitor at scale 2,
set up through Mutter's own monitor configuration, in the two ways GNOME 43 runs
X11 programs there.

- As by default: XWayland's screen has the monitor's own pixels, and GNOME's
  settings daemon tells X11 programs so (Xft.dpi 192). The lesson draws each
  of its pixels as 2 × 2 of the screen's: its windows are twice the size, its
  pictures come from their double-size variants, and the placement rules hold
  in the lesson's own pixels.
- With Mutter's scale-monitor-framebuffer: XWayland's screen has the
  desktop's pixels, X11 programs are told Xft.dpi 96, and Mutter enlarges
  their windows itself. The lesson draws at its own size, and the placement
  rules hold in those pixels.

Each case has a desktop of its own, with a taskbar on the left and the top.
"""

import os
import unittest

import learner
import session
import x11
from learner import Learner

HERE = os.path.dirname(os.path.abspath(__file__))
STAR_2X = os.path.join(HERE, "..", "..", "media", "pictures", "2x", "star@2x.png")

DOCK = dict(left=100, top=40)  # in the lesson's pixels
# What Mutter is told; how many of XWayland's pixels the lesson draws each of its own as.
CASES = [
    ("monitor at scale 2", dict(scale=2), 2),
    ("scale-monitor-framebuffer", dict(scale=2, scaled_framebuffer=True), 1),
]


def setUpModule():
    learner.need_program()


class DoubledScreenTest(unittest.TestCase):
    def test_size_place_and_pictures_on_a_monitor_at_scale_2(self):
        for what, setup, ratio in CASES:
            with self.subTest(what):
                desktop = session.Session(wm=session.GNOME_WAYLAND, audio=None, **setup).start()
                try:
                    self.check(x11.Desktop(desktop.env), ratio)
                finally:
                    desktop.stop()

    def check(self, desk, ratio):
        width, height, _ = session.SCREEN
        self.assertEqual(desk.display_size(), (width * ratio, height * ratio))
        with desk.reserve(**{edge: n * ratio for edge, n in DOCK.items()}):
            lr = Learner(self, desk)
            placed = {}
            for role, title_rule in (("zbfm01", True), ("zbfm03", False)):
                win = lr.win(role)
                self.assertEqual(desk.geometry(win)[2:], tuple(n * ratio for n in learner.SIZE[role]))
                lr.wait(lambda: desk.frame_extents(win), "the frame of %s" % role)
                want = learner.centred(desk, win, title_rule, ratio)
                try:
                    desk.wait(lambda: desk.frame_geometry(win)[:2] == want, "%s's frame at %s" % (role, want))
                except TimeoutError:
                    pass  # where it stands instead is told next
                self.assertEqual(desk.frame_geometry(win)[:2], want, "%s's frame" % role)
                placed[role] = win
                if role == "zbfm01":
                    if ratio == 2:  # drawn from the double-size star, pixel for pixel
                        star = x11.Image.open(STAR_2X)
                        x, y, _, _ = learner.PICTURES[role]
                        lr.shot(role, lambda img: [] if img.crop(2 * x, 2 * y, star.width, star.height).rgb
                                == star.rgb else ["not the double-size star"], "the sharp star")
                    cx, cy = learner.centre(learner.NAV[role][1])
                    desk.click(win, cx * ratio, cy * ratio)
            desk.close(placed["zbfm01"])
            self.assertEqual(lr.app.wait(), 0, lr.app.output())


if __name__ == "__main__":
    unittest.main()
