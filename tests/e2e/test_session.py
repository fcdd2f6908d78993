"""The desktop itself works: window manager in charge, null sink default and recordable.

These run without the program, so a broken desktop shows up as such and not
as a failure of the program's tests.
"""

import math
import struct
import subprocess
import unittest

import session
import x11


class SessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = x11.Desktop(session.shared().env)

    def test_window_manager_manages_the_screen(self):
        self.assertIsNotNone(self.desk.window_manager())
        width, height = self.desk.display_size()
        self.assertEqual(self.desk.workarea(), (0, 0, width, height))
        with self.desk.reserve(top=24):
            self.assertEqual(self.desk.workarea(), (0, 24, width, height - 24))
        self.desk.wait(lambda: self.desk.workarea() == (0, 0, width, height), "work area restored")

    def test_sound_played_to_default_sink_is_recorded(self):
        env = self.desk.env
        if not env.get("PULSE_SERVER"):
            self.skipTest("desktop started without sound")
        self.assertIn("Default Sink: " + session.SINK, self.desk._out("pactl", "info"))
        tone = b"".join(struct.pack("<hh", v, v) for v in
                        (int(8000 * math.sin(2 * math.pi * 440 * i / x11.RATE)) for i in range(x11.RATE)))
        with x11.SoundMonitor(env) as mon:
            self.assertLess(mon.peak(), 100, "the sink is silent before anything plays")
            player = subprocess.Popen(["pacat", "--raw", "--format=s16le", "--rate=%d" % x11.RATE,
                                       "--channels=2"], env=env, stdin=subprocess.PIPE)
            player.communicate(tone)
            self.assertEqual(player.returncode, 0)
            rms, peak = mon.wait_for_sound(1000)
        self.assertGreater(peak, 7000)
        self.assertLessEqual(peak, 8001)


if __name__ == "__main__":
    unittest.main()
