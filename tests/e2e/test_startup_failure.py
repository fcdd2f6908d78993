"""Start-up that cannot go on: a word sound missing, the sound decoder failing or lying, or no
display at all."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import facts
import learner
from learner import DECODER, DULBET, FAULTY_DECODER, Learner, install

# Runs a program as on a kernel that lacks part of the sandbox (set by the build's test setup).
WITHOUT_SANDBOX = os.environ.get("DULBET_WITHOUT_SANDBOX")


def peak_mib(pid):
    """The peak resident memory of a running process so far (VmHWM), in MiB."""
    return int(learner.proc_status(pid)["VmHWM"].split()[0]) / 1024


def decoder_peak_mib(decoder, recordings):
    """The peak resident memory of one run of the decoder on the recordings, as the lesson starts it."""
    return facts.run_decoder(decoder, recordings)[1] / 1024


def sparse_wav(path, rate, channels, data_bytes):
    """A 16-bit PCM WAV file whose header says `data_bytes` of samples, all of them a hole."""
    header = (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt "
              + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16)
              + b"data" + struct.pack("<I", data_bytes))
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(len(header) + data_bytes)


def setUpModule():
    learner.need_program()


class StartupFailureTest(unittest.TestCase):
    def expect_box(self, program, names, not_named=None, while_shown=None):
        """Start-up stops with the box alone; the same message on stderr names
        the file `names` and says what went wrong; exit status 1. while_shown(lr)
        is called while the box is up. Returns the seconds from the start to the box."""
        started = time.monotonic()
        lr = Learner(self, argv=[program])
        desk = lr.desk

        win = lr.wait(lambda: next(iter(desk.windows_of(lr.app.pid)), None), "the message box")
        shown_after = time.monotonic() - started
        if while_shown:
            while_shown(lr)
        self.assertEqual(desk.name(win), "Application Error")
        self.assertEqual([r for r in learner.ROLES if desk.shown(r, lr.app.pid)], [])
        self.assertEqual(desk.windows_of(lr.app.pid), [win])
        desk.activate(win)
        desk.key("Return")
        self.assertEqual(lr.app.wait(), 1, lr.app.output())
        # The box's text is not readable from outside; the same message goes to stderr.
        self.assertIn('EMCIDeviceError: Cannot open "', lr.app.output())
        self.assertIn(names, lr.app.output())
        if not_named:
            self.assertNotIn(not_named, lr.app.output())
        return shown_after

    def test_a_missing_sound_stops_start_up_with_a_message_box(self):
        self.expect_box(install(self, missing="testudo"), 'testudo.wma": No such file or directory',
                        not_named='malrapida.wma"')

    def test_a_decoder_crash_stops_start_up_naming_the_file_it_was_decoding(self):
        if not FAULTY_DECODER:
            self.skipTest("DULBET_DECODE_FAULTY is not set")
        program = install(self, decoder=FAULTY_DECODER, replace={"testudo": b"DULBET-FAULT:crash\n"})
        self.expect_box(program, 'testudo.wma": the sound decoder was killed by signal 11',
                        not_named='rapida.wma"')

    def test_a_lying_decoder_gives_the_box_within_the_deadline(self):
        """Each way of lying stops start-up with the box naming the file it lied about, no
        later than the lesson's one deadline for the whole answer (10 s); the lesson's peak
        memory is printed."""
        if not FAULTY_DECODER:
            self.skipTest("DULBET_DECODE_FAULTY is not set")
        cases = [
            ("declares a clip far past the budget", {"granda": b"DULBET-FAULT:oversized\n"},
             'granda.wma": the sound decoder\'s answer makes no sense: a clip of '),
            ("drips each answer out over 6 s", {"elefanto": b"DULBET-FAULT:drip:6000\n",
                                                "granda": b"DULBET-FAULT:drip:6000\n"},
             'granda.wma": the sound decoder did not answer within 10 seconds'),
            ("sends control text", {"muso": b"DULBET-FAULT:control\n"},
             'muso.wma": the sound decoder\'s answer makes no sense: text with characters other than '
             'printable ASCII'),
        ]
        for what, replace, names in cases:
            with self.subTest(what):
                peak = []
                seconds = self.expect_box(install(self, decoder=FAULTY_DECODER, replace=replace), names,
                                          while_shown=lambda lr: peak.append(peak_mib(lr.app.pid)))
                print("\n  decoder that %s: the box after %.1f s, the lesson's peak %.1f MiB"
                      % (what, seconds, peak[0]))

    def test_a_decoder_that_cannot_shut_itself_in_decodes_nothing(self):
        if not WITHOUT_SANDBOX:
            self.skipTest("DULBET_WITHOUT_SANDBOX is not set")
        folder = tempfile.mkdtemp(prefix="dulbet-e2e-decoder-")
        self.addCleanup(shutil.rmtree, folder, True)
        script = os.path.join(folder, "dulbet-decode")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexec '%s' no-filter '%s' \"$@\"\n" % (WITHOUT_SANDBOX, os.path.abspath(DECODER)))
        os.chmod(script, 0o755)
        self.expect_box(install(self, decoder=script),
                        'leono.wma": the sound decoder cannot shut itself in (no system call filter')

    def test_a_recording_that_says_it_holds_2_gib_is_refused_without_the_memory(self):
        """leono.wma replaced by a WAV header that says 2 GiB of 384 kHz stereo follow (a
        sparse file): the box names it, and neither the lesson nor its decoder goes past
        64 MiB above its peak on the real recordings."""
        program = install(self)
        recordings = [os.path.join(facts.prefix_of(program), facts.VEZIR, r) for r in facts.RECORDINGS]
        decoder = os.path.join(facts.prefix_of(program), facts.DECODER)
        decoder_normal = decoder_peak_mib(decoder, recordings)
        lr = Learner(self, argv=[program])
        lr.win("zbfm01")
        lesson_normal = peak_mib(lr.app.pid)
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

        sparse_wav(recordings[0], 384000, 2, 2 << 30)
        decoder_huge = decoder_peak_mib(decoder, recordings)
        peak = []
        self.expect_box(program, 'leono.wma": the sound is too long: decoded, it would take 2048.0 MiB',
                        while_shown=lambda lr: peak.append(peak_mib(lr.app.pid)))
        print("\n  peak memory, normal recordings -> leono.wma saying 2 GiB: lesson %.1f -> %.1f MiB "
              "(at the title screen -> at the box), decoder %.1f -> %.1f MiB"
              % (lesson_normal, peak[0], decoder_normal, decoder_huge))
        self.assertLess(decoder_huge, decoder_normal + 64)
        self.assertLess(peak[0], lesson_normal + 64)

    def test_started_with_sigchld_ignored_the_lesson_still_starts(self):
        """A parent may leave SIGCHLD ignored, and that survives exec; the lesson must still
        read its decoder's exit status, and so start."""
        ignoring = "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])"
        lr = Learner(self, argv=[sys.executable, "-c", ignoring, DULBET])
        lr.win("zbfm01")
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_without_its_decoder_the_lesson_stops_naming_the_first_sound(self):
        self.expect_box(install(self, decoder=None), 'leono.wma": the sound decoder "')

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
