"""A real screen reader on the test desktop: Orca, speaking through speech-dispatcher.

    with a11y.AccessibilityBus(desk.env) as bus, ScreenReader(bus.env) as orca:
        program runs with bus.env
        orca.keys("KP_Up")              # the learner's keys, as XTEST key strokes
        orca.wait_said("Leono estas")   # what Orca spoke, and when

speech-dispatcher runs with one output module of ours (speech_module.py),
which writes each utterance instead of saying it aloud; Orca runs with its
own settings (desktop keyboard layout, everything else as installed) in a
folder of its own. Both live and die with the ScreenReader.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import session
import x11
from Xlib import X

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(HERE, "speech_module.py")
START_DEADLINE = 60.0  # Orca loads a great deal of Python
# Characters a second that the voice says: quick, and slow enough that Orca's
# own interruptions cut words short as they would a real voice's.
SPEECH_RATE = 400

SPEECHD_CONF = """\
AddModule "dulbet-text" "sd_dulbet_text" "dulbet-text.conf"
DefaultModule dulbet-text
LanguageDefaultModule "en" "dulbet-text"
LogLevel 3
"""


class Utterance:
    def __init__(self, record):
        self.t = record["t"]
        self.what = record["what"]
        self.kind = record.get("kind", "")
        self.text = record["text"]
        self.spoken = record.get("spoken", len(self.text))

    def __repr__(self):
        cut = "" if self.what == "said" else " (cut after %d)" % self.spoken
        return "%.3f %s %r%s" % (self.t, self.kind, self.text, cut)


class ScreenReader:
    def __init__(self, env, language=None, rate=SPEECH_RATE):
        self.env = dict(env)
        self.language = language
        self.rate = rate
        self.dir = None
        self.desk = x11.Desktop(env)
        self._procs = []
        self._read = 0  # utterances consumed by wait_said and hear

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- starting and stopping ------------------------------------------

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="dulbet-orca-")
        # A key held until Orca has acted must not repeat; a person's never does.
        self.desk.x.d.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self.desk.x.d.sync()
        try:
            self._start_speechd()
            self._start_orca()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        while self._procs:
            _, proc = self._procs.pop()
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(10)
                except ProcessLookupError:
                    pass
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    def _path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _spawn(self, name, argv, env):
        log = open(self._path(name + ".log"), "wb")
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True,
                                preexec_fn=session._die_with_parent)
        log.close()
        self._procs.append((name, proc))
        return proc

    def log(self, name):
        try:
            with open(self._path(name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")[-6000:]
        except OSError:
            return ""

    def _check(self, name, proc):
        if proc.poll() is not None:
            raise RuntimeError("%s exited with status %s:\n%s" % (name, proc.returncode, self.log(name)))

    def _start_speechd(self):
        conf, modules = self._path("speechd"), self._path("modules")
        os.makedirs(conf)
        os.makedirs(modules)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        open(os.path.join(conf, "dulbet-text.conf"), "w").close()
        module = os.path.join(modules, "sd_dulbet_text")
        with open(module, "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (sys.executable, MODULE))
        os.chmod(module, 0o755)
        self.speech_log = self._path("speech.jsonl")
        open(self.speech_log, "w").close()
        socket = self._path("speechd.sock")
        env = dict(self.env, DULBET_SPEECH_LOG=self.speech_log, DULBET_SPEECH_RATE=str(self.rate),
                   HOME=self._path(), XDG_RUNTIME_DIR=self._path(), XDG_CONFIG_HOME=self._path("config"))
        proc = self._spawn("speechd", ["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket",
                                       "-S", socket, "-C", conf, "-m", modules, "-L", self.dir,
                                       "-P", self._path("speechd.pid")], env)

        def listening():
            self._check("speechd", proc)
            return os.path.exists(socket)

        session.wait_until(listening, START_DEADLINE, "speech-dispatcher to listen")
        self.speechd_address = "unix_socket:" + socket

    def _start_orca(self):
        prefs = self._path("orca")
        os.makedirs(prefs)
        env = dict(self.env, SPEECHD_ADDRESS=self.speechd_address, HOME=self._path(),
                   XDG_CONFIG_HOME=self._path("config"), XDG_DATA_HOME=self._path("data"),
                   XDG_RUNTIME_DIR=self._path(), PYTHONDONTWRITEBYTECODE="1")
        env = session.speaking(env, self.language)
        proc = self._spawn("orca", ["orca", "--replace", "-u", prefs, "--debug-file", self._path("orca-debug.out")], env)
        self.orca = proc

        def ready():
            self._check("orca", proc)
            return self.utterances()

        session.wait_until(ready, START_DEADLINE, "Orca to speak")
        self._read = len(self.utterances())

    # -- what Orca says -------------------------------------------------

    def utterances(self):
        with open(self.speech_log, encoding="utf-8") as f:
            return [Utterance(json.loads(line)) for line in f if line.endswith("\n")]

    def said(self, since=0):
        return [u for u in self.utterances()[since:] if u.what == "said"]

    # -- the learner's keys ---------------------------------------------

    def hold(self, combo, until, what, timeout=x11.DEADLINE):
        """Presses the keys of combo ('KP_Insert+KP_Divide'), keeps them down until
        until() gives a true value, releases them and returns that value.

        A person holds a key for a tenth of a second or so, long after Orca has
        acted on the press. Orca acts inside the accessibility registry's call
        that tells it of the key; a release arriving while Orca is still at it
        (moving or clicking the pointer, which it asks of the same registry)
        stalls both for the registry's three-second timeout, and the program
        then takes the key as typed."""
        codes = [self.desk.x.keycode(name) for name in combo.split("+")]
        self.desk.x.keys([(c, True) for c in codes])
        try:
            return session.wait_until(until, timeout, what)
        finally:
            self.desk.x.keys([(c, False) for c in reversed(codes)])

    def key(self, combo):
        """A key stroke that Orca answers in words: the words it says first."""
        mark = len(self.utterances())
        first = self.hold(combo, lambda: self.said(mark), "Orca to answer %s" % combo)
        return first[0].text


def main():
    """Starts the program and Orca on a desktop of their own and prints what Orca
    says, for a person to listen in: python3 screen_reader.py PROGRAM."""
    import a11y
    with session.Session() as desk, a11y.AccessibilityBus(desk.env) as bus, ScreenReader(bus.env) as orca:
        prog = x11.Program(sys.argv[1:], bus.env)
        try:
            seen = 0
            while prog.running():
                now = orca.utterances()
                for u in now[seen:]:
                    print(u, flush=True)
                seen = len(now)
                time.sleep(0.2)
        finally:
            prog.stop()


if __name__ == "__main__":
    main()
