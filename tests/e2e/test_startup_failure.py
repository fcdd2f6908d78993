"""Start-up that cannot go on: a word sound missing, the sound decoder failing, or no display at all."""

import os
import shutil
import subprocess
import tempfile
import unittest

import learner
from learner import DULBET, Learner

SOUNDS = ["leono", "elefanto", "granda", "muso", "malgranda", "leopardo", "rapida", "testudo",
          "malrapida"]
# The decoder helper, where the build stages it beside the program.
DECODER = os.path.join(os.path.dirname(os.path.abspath(DULBET or ".")), "..", "libexec", "dulbet", "dulbet-decode")
# Its test build, which misbehaves on demand (set by the build's test setup).
FAULTY_DECODER = os.environ.get("DULBET_DECODE_FAULTY")


def setUpModule():
    learner.need_program()


class StartupFailureTest(unittest.TestCase):
    def install(self, missing=None, decoder=DECODER, replace=None):
        """The program in an installation tree of its own, with one sound left
        out, or replaced by other bytes, and the given decoder (None: none)."""
        root = tempfile.mkdtemp(prefix="dulbet-e2e-install-")
        self.addCleanup(shutil.rmtree, root, True)
        os.mkdir(os.path.join(root, "bin"))
        shutil.copy2(DULBET, os.path.join(root, "bin", "dulbet"))
        if decoder:
            os.makedirs(os.path.join(root, "libexec", "dulbet"))
            shutil.copy2(decoder, os.path.join(root, "libexec", "dulbet", "dulbet-decode"))
        sounds = os.path.join(os.path.dirname(os.path.abspath(DULBET)), "..", "share", "dulbet", "vezir")
        vezir = os.path.join(root, "share", "dulbet", "vezir")
        os.makedirs(vezir)
        for word in SOUNDS:
            if word != missing:
                shutil.copy2(os.path.join(sounds, word + ".wma"), vezir)
        for word, data in (replace or {}).items():
            with open(os.path.join(vezir, word + ".wma"), "wb") as f:
                f.write(data)
        return os.path.join(root, "bin", "dulbet")

    def expect_box(self, program, names, not_named=None):
        """Start-up stops with the box alone; the same message on stderr names
        the file `names` and says what went wrong; exit status 1."""
        lr = Learner(self, argv=[program])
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
        self.assertIn('EMCIDeviceError: Cannot open "', lr.app.output())
        self.assertIn(names, lr.app.output())
        if not_named:
            self.assertNotIn(not_named, lr.app.output())

    def test_a_missing_sound_stops_start_up_with_a_message_box(self):
        self.expect_box(self.install(missing="testudo"), 'testudo.wma": No such file or directory',
                        not_named='malrapida.wma"')

    def test_a_decoder_crash_stops_start_up_naming_the_file_it_was_decoding(self):
        if not FAULTY_DECODER:
            self.skipTest("DULBET_DECODE_FAULTY is not set")
        program = self.install(decoder=FAULTY_DECODER, replace={"testudo": b"DULBET-FAULT:crash\n"})
        self.expect_box(program, 'testudo.wma": the sound decoder was killed by signal 11',
                        not_named='rapida.wma"')

    def test_without_its_decoder_the_lesson_stops_naming_the_first_sound(self):
        self.expect_box(self.install(decoder=None), 'leono.wma": the sound decoder "')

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
