"""The program on a real desktop: start, go forward once, quit through the window manager."""

import os
import unittest

import facts
import session
import x11
from facts import BACKGROUND

DULBET = os.environ.get("DULBET")


def setUpModule():
    if not DULBET:
        raise unittest.SkipTest("DULBET is not set; point it at the built program, "
                                "e.g. DULBET=build/bin/dulbet")
    if not os.access(DULBET, os.X_OK):
        raise RuntimeError("DULBET=%s is not an executable file" % DULBET)
    facts.layout()  # fails at once without the layout the build writes


class SmokeTest(unittest.TestCase):
    def setUp(self):
        self.desk = x11.Desktop(session.shared().env)
        self.app = x11.Program([DULBET], self.desk.env)
        self.addCleanup(self.app.stop)

    def shown(self, role):
        try:
            return self.desk.wait_shown(role, pid=self.app.pid)
        except TimeoutError as e:
            self.fail("%s (program %s); its output:\n%s"
                      % (e, "running" if self.app.running() else "exited", self.app.output()))

    def test_forward_from_title_then_close_title_exits_0(self):
        layout = facts.layout().screen("zbfm01")
        x, y, w, h = layout.one("Forward").rect
        title = self.shown("zbfm01")
        self.assertEqual(self.desk.name(title), "Esperanto")
        self.assertIn("dulbet", self.desk.wm_class(title))
        self.assertEqual(self.desk.geometry(title)[2:], layout.client)
        self.desk.activate(title)
        # Painting follows the map: its background comes a moment later.
        try:
            self.desk.wait(lambda: self.desk.screenshot(title).pixel(5, 5) == BACKGROUND, "the title's background")
        except TimeoutError:
            self.assertEqual(self.desk.screenshot(title).pixel(5, 5), BACKGROUND)

        self.desk.click(title, x + w // 2, y + h // 2)  # the middle of ">"
        screen03 = self.shown("zbfm03")
        self.assertEqual(self.desk.transient_for(screen03), title)
        self.assertTrue(self.desk.is_viewable(title), "the title screen stays open underneath")

        self.desk.close(title)
        self.assertEqual(self.app.wait(), 0, self.app.output())


if __name__ == "__main__":
    unittest.main()
