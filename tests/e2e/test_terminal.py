"""The program started from a terminal, as a learner may: the decoder it runs holds no part of
that terminal, and what reaches the terminal from the decoder is plain text."""

import os
import stat
import string
import unittest

import facts
import learner
from learner import FAULTY_DECODER, Learner, install

# Character devices that are terminals: the console and virtual terminals, /dev/tty and
# /dev/ptmx, and the pseudo-terminals' ends.
TERMINAL_MAJORS = {4, 5} | set(range(136, 144))


def setUpModule():
    learner.need_program()


def children(pid):
    """The process ids of pid's children, from every one of its threads."""
    found = set()
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found.update(int(c) for c in f.read().split())
        except OSError:  # the thread has ended
            pass
    return found


def is_terminal(path):
    st = os.stat(path)
    return stat.S_ISCHR(st.st_mode) and os.major(st.st_rdev) in TERMINAL_MAJORS


class TerminalTest(unittest.TestCase):
    def setUp(self):
        if not FAULTY_DECODER:
            self.skipTest("DULBET_DECODE_FAULTY is not set")

    def test_the_running_decoder_holds_no_terminal_and_is_shut_in(self):
        # The decoder hangs on the last word, inside its sandbox, so that it can be looked at.
        program = install(self, decoder=FAULTY_DECODER, replace={"malrapida": b"DULBET-FAULT:hang\n"})
        lr = Learner(self, argv=[program], terminal=True)
        self.assertTrue(is_terminal(lr.app.tty))
        self.assertTrue(is_terminal("/proc/%d/fd/0" % lr.app.pid), "the lesson itself runs on the terminal")

        def decoder():
            for pid in children(lr.app.pid):
                try:
                    if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "dulbet-decode":
                        return pid
                except OSError:
                    pass
            return None

        pid = lr.wait(decoder, "the decoder to start")
        lr.wait(lambda: learner.proc_status(pid).get("Seccomp") == "2", "the decoder to shut itself in")
        fd_dir = "/proc/%d/fd" % pid
        held = {int(fd): os.readlink(os.path.join(fd_dir, fd)) for fd in os.listdir(fd_dir)}
        self.assertEqual(held[0], "/dev/null")
        self.assertTrue(held[1].startswith("pipe:"), held[1])
        self.assertEqual(held[2], "/dev/null")
        self.assertEqual([fd for fd in held if is_terminal(os.path.join(fd_dir, str(fd)))], [])
        self.assertEqual(sorted(os.path.basename(p) for fd, p in held.items() if fd > 2),
                         sorted(facts.RECORDINGS))
        st = learner.proc_status(pid)
        self.assertEqual(st["NoNewPrivs"], "1")
        self.assertEqual(st["Seccomp"], "2")
        with open("/proc/%d/environ" % pid, "rb") as f:
            self.assertEqual(f.read(), b"", "an empty environment")
        with open("/proc/%d/oom_score_adj" % pid) as f:
            self.assertEqual(f.read().strip(), "1000")
        with open("/proc/%d/limits" % pid) as f:
            address_space = next(line for line in f if line.startswith("Max address space"))
        self.assertNotIn("unlimited", address_space)

        # The lesson gives the decoder up at its deadline and says so.
        win = lr.wait(lambda: next(iter(lr.desk.windows_of(lr.app.pid)), None), "the message box")
        lr.desk.activate(win)
        lr.desk.key("Return")
        self.assertEqual(lr.app.wait(), 1, lr.app.output())
        self.assertIn('malrapida.wma": the sound decoder did not answer within 10 seconds', lr.app.output())

    def test_text_from_the_decoder_reaches_the_terminal_as_plain_text(self):
        program = install(self, decoder=FAULTY_DECODER, replace={"muso": b"DULBET-FAULT:control\n"})
        lr = Learner(self, argv=[program], terminal=True)
        win = lr.wait(lambda: next(iter(lr.desk.windows_of(lr.app.pid)), None), "the message box")
        lr.desk.activate(win)
        lr.desk.key("Return")
        self.assertEqual(lr.app.wait(), 1, lr.app.output())
        said = lr.app.terminal_output()
        self.assertIn(b'muso.wma": the sound decoder\'s answer makes no sense', said)
        plain = set((string.printable.replace("\x0b", "").replace("\x0c", "")).encode())
        self.assertEqual(sorted(set(said) - plain), [], said)


if __name__ == "__main__":
    unittest.main()
