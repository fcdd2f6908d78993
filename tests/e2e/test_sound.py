"""The word sounds as they reach the sound server, and a program that keeps going when
the sound server goes away."""

import subprocess
import unittest

import learner
import session
import x11
from learner import SPEAKER, VOCABULARY, Learner

QUIET, LOUD = 100, 1000  # RMS of a 50 ms block


def setUpModule():
    learner.need_program()


def spoken(lr, role):
    """Clicks the speaker icon and records until the word is over; returns the RMS of
    the 50 ms blocks from the first loud one to the last."""
    with x11.SoundMonitor(lr.desk.env) as mon:
        lr.click(role, SPEAKER)
        mon.wait_for_sound(LOUD)

        def over():
            with mon._lock:
                blocks = [rms for rms, _ in mon.blocks]
            first = next(i for i, b in enumerate(blocks) if b > LOUD)
            tail = blocks[first:]
            return len(tail) > 10 and all(b < QUIET for b in tail[-10:]) and tail

        tail = lr.wait(over, "the word on %s to end" % role)
    last = max(i for i, b in enumerate(tail) if b > QUIET)
    return tail[:last + 1]


def streams(env):
    """The program's streams open on the sound server (nothing else plays there)."""
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=True).stdout
    return len(out.splitlines())


def sound_clients(env, pid):
    """The program's connections to the sound server."""
    out = subprocess.run(["pactl", "list", "clients"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=True).stdout
    return out.count('application.process.id = "%d"' % pid)


def maps_libpulse(pid):
    with open("/proc/%d/maps" % pid) as f:
        return "libpulse" in f.read()


class SoundTest(unittest.TestCase):
    def replays(self, desk, role="zbfm03", times=5):
        """Clicks role's speaker `times` times, each once the word is over and its stream
        closed (one stream stays, corked, waiting for the next word); each click must be
        heard, the whole word each time."""
        lr = Learner(self, desk)
        lr.walk(role)
        lengths = []
        for n in range(times):
            with self.subTest(click=n + 1):
                lengths.append(len(spoken(lr, role)))
                lr.wait(lambda: streams(desk.env) == 1, "the stream to close after the word")
        self.assertTrue(all(abs(n - lengths[0]) <= 2 for n in lengths), lengths)
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_a_speaker_says_its_word_on_every_click_after_the_word(self):
        desk = x11.Desktop(session.shared().env)
        if not desk.env.get("PULSE_SERVER"):
            self.skipTest("desktop without sound")
        self.replays(desk)

    def test_a_speaker_says_its_word_on_every_click_under_pipewire(self):
        desktop = session.Session(audio="pipewire").start()
        self.addCleanup(desktop.stop)
        self.replays(x11.Desktop(desktop.env), role="zbfm04")

    def test_each_vocabulary_screen_says_its_word(self):
        lr = Learner(self)
        if not lr.desk.env.get("PULSE_SERVER"):
            self.skipTest("desktop without sound")
        words = {}

        def on_screen(role):
            if role in VOCABULARY:
                with self.subTest(role=role):
                    words[role] = spoken(lr, role)
                    self.assertGreater(len(words[role]), 4, "a word lasts more than 200 ms")

        lr.walk("zbfm11", on_screen=on_screen)
        # Screen 09's adjective is not screen 08's animal.
        leopardo, rapida = words.get("zbfm08"), words.get("zbfm09")
        if leopardo and rapida:
            n = min(len(leopardo), len(rapida))
            self.assertTrue(abs(len(leopardo) - len(rapida)) >= 2
                            or sum(abs(a - b) for a, b in zip(leopardo[:n], rapida[:n])) > 200 * n,
                            "08 and 09 sound the same: %d and %d blocks" % (len(leopardo), len(rapida)))
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_the_sound_server_is_reached_once_at_start_and_a_stream_waits(self):
        lr = Learner(self)
        env = lr.desk.env
        if not env.get("PULSE_SERVER"):
            self.skipTest("desktop without sound")
        lr.win("zbfm01")
        lr.wait(lambda: sound_clients(env, lr.app.pid) == 1 and streams(env) == 1,
                "the sound server to be reached, and a stream to wait for the first word, before any click")
        self.assertTrue(maps_libpulse(lr.app.pid))
        lr.walk("zbfm03")
        spoken(lr, "zbfm03")
        lr.go("zbfm03")
        spoken(lr, "zbfm04")
        self.assertEqual(sound_clients(env, lr.app.pid), 1, "a click reached the sound server again")
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_the_sound_server_going_away_stops_nothing_else(self):
        desktop = session.Session().start()  # a desktop of its own: its sound server is stopped
        self.addCleanup(desktop.stop)
        lr = Learner(self, x11.Desktop(desktop.env))
        lr.go("zbfm01")
        spoken(lr, "zbfm03")
        server = desktop.sound_server()
        server.terminate()
        server.wait(session.STOP_DEADLINE)
        lr.click("zbfm03", SPEAKER)
        lr.go("zbfm03")
        lr.click("zbfm04", SPEAKER)
        lr.go("zbfm04")
        self.assertTrue(lr.app.running())
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_without_any_sound_server_the_lesson_starts_and_the_speaker_is_silent(self):
        desk = x11.Desktop(session.shared().env)
        env = dict(desk.env, PULSE_SERVER="unix:/nonexistent/dulbet-no-sound-server")
        lr = Learner(self, desk, env=env)
        lr.go("zbfm01")
        lr.click("zbfm03", SPEAKER)
        lr.click("zbfm03", SPEAKER)
        lr.go("zbfm03")
        lr.win("zbfm04")
        self.assertTrue(lr.app.running())
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())


if __name__ == "__main__":
    unittest.main()
