"""The screens as windows on a desktop with a taskbar: placement, frames, ownership,
the close box, and screens that the learner moved or resized."""

import unittest

import learner
from learner import ROLES, SIZE, Learner

DOCK = dict(left=30, top=40)  # a taskbar: the work area does not start at the origin
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 8, 16


def setUpModule():
    learner.need_program()


def desk_owned(desk, win, title):
    """Owned by the title screen: transient for it, or at least kept off the taskbar."""
    return desk.transient_for(win) == title or "SKIP_TASKBAR" in desk.wm_state(win)


class DesktopTest(unittest.TestCase):
    def motif_functions(self, desk, win):
        values = desk.ints(win, "_MOTIF_WM_HINTS")
        return values[1] if values and values[0] & 1 else None

    def test_placement_frames_and_ownership_on_a_walk_there_and_back(self):
        desk = learner.x11.Desktop(learner.session.shared().env)
        dock = desk.reserve(**DOCK)
        self.addCleanup(dock.close)
        wx, wy, ww, wh = desk.workarea()
        self.assertEqual((wx, wy), (DOCK["left"], DOCK["top"]))
        lr = Learner(self, desk)
        title = lr.win("zbfm01")

        # Only the title screen is up, centred on the work area's size from the desktop origin.
        program_windows = desk.windows_of(lr.app.pid)
        self.assertEqual(program_windows, [title])
        fx, fy, fw, fh = desk.frame_geometry(title)
        self.assertEqual((fx, fy), (max(0, (ww - fw) // 2), max(0, (wh - fh) // 2)),
                         "title screen frame %s in work area %s" % ((fx, fy, fw, fh), desk.workarea()))
        self.assertNotIn("SKIP_TASKBAR", desk.wm_state(title))

        # The caret is in the title text: typing changes it.
        memo = learner.TEXT_BOXES["zbfm01"]
        before = lr.shot("zbfm01")
        desk.type_text("xx")
        lr.shot("zbfm01", lambda img: [] if learner.differing(img, before, memo) > 120
                else ["typed text did not appear"], "typing into the title text")

        first_place = {}   # role: frame-inclusive (x, y) where it was first shown
        moved_to = {"zbfm03": (40, 60), "zbfm07": None, "zbfm16": (700, 500)}  # None: drag it

        def on_screen(role):
            win = lr.win(role)
            with self.subTest(role=role):
                self.assertEqual(desk.name(win), "Esperanto")
                self.assertEqual(desk.geometry(win)[2:], SIZE[role])
                hints = desk.normal_hints(win)
                actions = desk.allowed_actions(win)
                functions = self.motif_functions(desk, win)
                if functions is not None:  # openbox ignores it; this is what the program asks for
                    self.assertFalse(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
                                     "motif functions 0x%x" % functions)
                if role == "zbfm05":
                    self.assertNotEqual((hints.get("min"), hints.get("max")), (SIZE[role], SIZE[role]))
                    self.assertIn("RESIZE", actions)
                    self.assertTrue(desk.has_icon(win), "screen 05 shows the program's icon")
                else:
                    self.assertEqual(hints.get("min"), SIZE[role], hints)
                    self.assertEqual(hints.get("max"), SIZE[role], hints)
                    self.assertFalse(actions & {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"}, actions)
                    if role != "zbfm01":
                        self.assertFalse(desk.has_icon(win), "a fixed dialog frame has no icon")
                if role == "zbfm01":
                    return
                # Owned by the title screen, which keeps the only taskbar entry
                # (screen 05 has a test of its own below).
                if role != "zbfm05":
                    self.assertEqual(desk.transient_for(win), title)
                self.assertEqual(desk.active_window(), win)
                fx, fy, fw, fh = desk.frame_geometry(win)
                self.assertEqual((fx, fy), (wx + (ww - fw) // 2, wy + (wh - fh) // 2),
                                 "first showing of %s: frame %s" % (role, (fx, fy, fw, fh)))
                first_place[role] = (fx, fy)
                if role in moved_to:
                    if moved_to[role] is None:
                        desk.drag_title(win, -150, 90)
                    else:
                        desk.move(win, *moved_to[role])
                    first_place[role] = desk.frame_geometry(win)[:2]
                if role == "zbfm05":
                    self.resize_keeps_elements_in_place(lr, win)

        lr.walk("zbfm18", on_screen=on_screen)
        lr.answer("zbfm18", learner.RIGHT["zbfm18"])
        self.assertEqual(set(first_place), set(ROLES[1:]))

        # Back to screen 03: every screen comes back where it was left.
        for role in reversed(ROLES[2:]):
            previous = ROLES[ROLES.index(role) - 1]
            win = lr.go(role, forward=False)
            with self.subTest(back_to=previous):
                self.assertEqual(desk.frame_geometry(win)[:2], first_place[previous])
                self.assertEqual(desk.active_window(), win)

        # The close box on screen 03 hides it, and the title screen is active again.
        desk.close(lr.win("zbfm03"))
        lr.hidden("zbfm03")
        lr.wait(lambda: desk.active_window() == title, "the title screen to be active")
        self.assertTrue(desk.is_viewable(title))
        self.assertTrue(lr.app.running())
        desk.close(title)
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def resize_keeps_elements_in_place(self, lr, win):
        desk = lr.desk
        region = (0, 120, 184, 242)  # below the text box, whose caret blinks
        before = lr.shot("zbfm05")
        desk.resize(win, 260, 430)
        lr.wait(lambda: desk.geometry(win)[2:] == (260, 430), "screen 05 to take its new size")
        after = lr.shot("zbfm05", lambda img: [] if learner.differing(img, before, region) == 0
                        and img.pixel(250, 420) == learner.BACKGROUND else
                        ["elements moved, or the new area is not background"],
                        "screen 05 repainted after resizing")
        fwd = learner.NAV["zbfm05"][1]
        self.assertNotEqual(after.pixel(fwd[0], fwd[1] + 5), learner.BACKGROUND, "bevel of '>'")

    # Screen 05, the sizeable one, is owned by the title screen like every other screen.
    def test_the_sizeable_screen_is_owned_by_the_title_screen(self):
        lr = Learner(self)
        title = lr.win("zbfm01")
        lr.walk("zbfm05")
        win = lr.win("zbfm05")
        self.assertTrue(desk_owned(lr.desk, win, title),
                        "WM_TRANSIENT_FOR %s, _NET_WM_STATE %s"
                        % (lr.desk.transient_for(win), lr.desk.wm_state(win)))

    def test_close_box_hides_a_screen_and_leaves_the_title_screen_active(self):
        for role in ("zbfm05", "zbfm13", "zbfm16"):
            with self.subTest(role=role):
                lr = Learner(self)
                desk = lr.desk
                title = lr.win("zbfm01")
                lr.walk(role)
                desk.close(lr.win(role))
                lr.hidden(role)
                lr.wait(lambda: desk.active_window() == title, "the title screen to be active")
                self.assertTrue(lr.app.running())
                desk.close(title)
                self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_closing_the_title_screen_while_another_shows_ends_the_program(self):
        lr = Learner(self)
        lr.walk("zbfm12")
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())
        self.assertEqual(lr.desk.windows_of(lr.app.pid), [])


if __name__ == "__main__":
    unittest.main()
