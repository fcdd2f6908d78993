"""Start-up that cannot go on: a word sound missing, or no display at all."""

import os
import shutil
import subprocess
import tempfile
import unittest

import learner
from learner import DULBET, Learner

SOUNDS = ["leono", "elefanto", "granda", "muso", "malgranda", "leopardo", "rapida", "testudo",
          "malrapida"]


def setUpModule():
    learner.need_program()


class StartupFailureTest(unittest.TestCase):
    def install(self, missing):
        """The program in an installation tree of its own, with one sound left out."""
        root = tempfile.mkdtemp(prefix="dulbet-e2e-install-")
        self.addCleanup(shutil.rmtree, root, True)
        os.mkdir(os.path.join(root, "bin"))
        shutil.copy2(DULBET, os.path.join(root, "bin", "dulbet"))
        sounds = os.path.join(os.path.dirname(os.path.abspath(DULBET)), "..", "share", "dulbet", "vezir")
        vezir = os.path.join(root, "share", "dulbet", "vezir")
        os.makedirs(vezir)
        for word in SOUNDS:
            if word != missing:
                shutil.copy2(os.path.join(sounds, word + ".wma"), vezir)
        return os.path.join(root, "bin", "dulbet")

    def test_a_missing_sound_stops_start_up_with_a_message_box(self):
        lr = Learner(self, argv=[self.install("testudo")])
        desk = lr.desk

        def box():
            return next((w for w in desk.client_list() if desk.pid(w) == lr.app.pid), None)

        win = lr.wait(box, "the message box")
        self.assertEqual(desk.name(win), "Application Error")
        self.assertEqual([r for r in learner.ROLES if desk.shown(r, lr.app.pid)], [])
        self.assertEqual([w for w in desk.client_list() if desk.pid(w) == lr.app.pid], [win])
        desk.activate(win)
        desk.key("Return")
        self.assertEqual(lr.app.wait(), 1, lr.app.output())
        # The box's text is not readable from outside; the same message goes to stderr.
        self.assertIn('testudo.wma"', lr.app.output())
        self.assertNotIn('malrapida.wma"', lr.app.output())

    def test_without_a_display_one_line_and_status_1(self):
        env = dict(os.environ)
        for var in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        proc = subprocess.run([DULBET], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=learner.x11.DEADLINE)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
        self.assertEqual(proc.stdout, "")


if __name__ == "__main__":
    unittest.main()
