"""Where the screens stand, under the window manager of the desktop (DULBET_E2E_WM,
openbox by default; the build runs this module once under each manager in
session.WINDOW_MANAGERS): first shows centred by both rules with a taskbar
offsetting the work area, screens shown again exactly where they were left,
moved or not, the title screen in front after "<" from 03, and closing the
title screen ending the program with status 0."""

import unittest

import learner
import session
from learner import Learner

DOCK = dict(left=100, top=40)  # a taskbar on the left and one on the top
SETTLE = 10.0  # seconds for a window manager to finish placing a window


def setUpModule():
    learner.need_program()


class PlacementTest(unittest.TestCase):
    def setUp(self):
        self.desk = learner.x11.Desktop(session.shared().env)
        dock = self.desk.reserve(**DOCK)
        self.addCleanup(dock.close)

    def start(self, argv=None, env=None):
        self.lr = Learner(self, self.desk, argv, env)
        return self.lr

    def frame_at(self, role, want, what):
        """Waits until role's frame stands at want (x, y); fails naming where it stands."""
        win = self.lr.win(role)
        try:
            self.desk.wait(lambda: self.desk.frame_geometry(win)[:2] == want, what, SETTLE)
        except TimeoutError:
            self.fail("%s: %s frame %s (extents %s), expected at %s under %s"
                      % (what, role, self.desk.frame_geometry(win), self.desk.frame_extents(win),
                         want, session.default_wm()))
        return win

    def centred(self, role, title_rule):
        win = self.lr.win(role)
        # The frame's size is known once the window manager has framed the window.
        self.lr.wait(lambda: self.desk.frame_extents(win), "the frame of %s" % role)
        return learner.centred(self.desk, win, title_rule)

    def test_first_shows_centred_and_screens_shown_again_where_they_were_left(self):
        desk, lr = self.desk, self.start()
        self.assertEqual(desk.workarea()[:2], (DOCK["left"], DOCK["top"]))
        self.frame_at("zbfm01", self.centred("zbfm01", True), "title screen on first show")
        title = lr.win("zbfm01")

        places = {}
        for role in ("zbfm03", "zbfm04", "zbfm05"):
            lr.go(learner.ROLES[learner.ROLES.index(role) - 1])
            places[role] = self.centred(role, False)
            self.frame_at(role, places[role], "first show")
            if role == "zbfm04":  # dragged by its title bar, as the learner does
                desk.drag_title(lr.win(role), -150, 90)
            elif role == "zbfm05":  # moved by a program, through the window manager
                desk.move(lr.win(role), 300, 200)
            places[role] = desk.frame_geometry(lr.win(role))[:2]

        # Back and forth, twice, so that a drift would add up: every screen comes
        # back exactly where it was left, moved or not.
        for _ in range(2):
            lr.go("zbfm05", forward=False)
            self.frame_at("zbfm04", places["zbfm04"], "dragged, then shown again")
            lr.go("zbfm04", forward=False)
            self.frame_at("zbfm03", places["zbfm03"], "never moved, shown again")
            lr.go("zbfm03")
            lr.go("zbfm04")
            self.frame_at("zbfm05", places["zbfm05"], "moved, then shown again")
        lr.go("zbfm05", forward=False)
        lr.go("zbfm04", forward=False)

        # "<" on 03: the title screen, open underneath all along, comes to the front.
        lr.go("zbfm03", forward=False)
        lr.hidden("zbfm03")
        lr.wait(lambda: desk.active_window() == title, "the title screen to be active")
        lr.wait(lambda: [w for w in desk.stacking() if desk.pid(w) == lr.app.pid][-1:] == [title],
                "the title screen above the program's other windows")
        self.frame_at("zbfm01", self.centred("zbfm01", True), "title screen after the walk")

        desk.close(title)
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_a_display_named_by_its_option_is_asked_about_frames_too(self):
        # With DISPLAY unset, only -display says where the desktop is; the
        # title screen's frame must still be measured there to be centred.
        env = dict(self.desk.env)
        env.pop("DISPLAY")
        lr = self.start([learner.DULBET, "-display", self.desk.env["DISPLAY"]], env)
        self.frame_at("zbfm01", self.centred("zbfm01", True), "title screen on first show")
        self.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())


if __name__ == "__main__":
    unittest.main()
