#!/usr/bin/env python3
"""Click-to-sound: from a real click on a speaker icon to the first loud frame
that reaches the sound server.

Starts the program in a private desktop (Xvfb, openbox, and PulseAudio or
PipeWire's pulse server with a null sink), goes to screen 03 and clicks its
speaker icon, each time after the word before has ended and its stream has
closed. The click is an XTEST press and release, timed when the X server has
taken both (a round trip). The sound is read from the null sink's monitor with parec;
each chunk is timed as it arrives, and a frame's time is its chunk's arrival
less the frames that came after it in that chunk. The first click of a run
also connects to the sound server; the later ones do not.

Prints figures (median, min, max in ms); asserts nothing.

    python3 benchmarks/click_to_sound.py [--runs 5] [--clicks 10]
        [--audio pulseaudio pipewire] [--build build]

with a python3 that has the end-to-end harness's python-xlib and Pillow
(Debian's; the build's DULBET_E2E_PYTHON).
"""
import argparse
import array
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import facts  # noqa: E402
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, SPEAKER, centre  # noqa: E402

RATE = 48000
LOUD = 1000  # a sample this far from zero is sound


class Monitor:
    """parec on the null sink's monitor, mono; remembers when each chunk came."""

    def __init__(self, env):
        self.samples = array.array("h")
        self.chunks = []  # (arrival time, frames so far)
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", "--channels=1", "--rate=%d" % RATE,
             "--latency-msec=2", "-d", session.MONITOR],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()
        session.wait_until(lambda: self.chunks, 20, "parec to record")

    def _read(self):
        fd = self.proc.stdout.fileno()
        rest = b""
        while True:
            data = os.read(fd, 4096)
            now = time.perf_counter()
            if not data:
                return
            data = rest + data
            whole = len(data) - len(data) % 2
            rest = data[whole:]
            block = array.array("h")
            block.frombytes(data[:whole])
            with self.lock:
                self.samples.extend(block)
                self.chunks.append((now, len(self.samples)))

    def frames(self):
        with self.lock:
            return len(self.samples)

    def first_loud(self, since):
        """The time of the first loud frame after frame `since`, or None."""
        with self.lock:
            for i in range(since, len(self.samples)):
                if abs(self.samples[i]) > LOUD:
                    arrived, upto = next(c for c in self.chunks if c[1] > i)
                    return arrived - (upto - 1 - i) / RATE
        return None

    def quiet_for(self, seconds):
        with self.lock:
            tail = self.samples[-int(seconds * RATE):]
            return len(tail) == int(seconds * RATE) and all(abs(s) <= LOUD // 4 for s in tail)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def streams(env):
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return len(out.splitlines())


def one_run(program, env, desk, clicks):
    """Starts the program and clicks screen 03's speaker; returns the latencies in ms."""
    app = x11.Program([program], env)
    try:
        title = desk.wait_shown("zbfm01", pid=app.pid)
        desk.click(title, *centre(NAV["zbfm01"][1]))
        win = desk.wait_shown("zbfm03", pid=app.pid)
        desk.activate(win)
        mon = Monitor(env)
        try:
            desk.pointer_to(win, *centre(SPEAKER))
            out = []
            for _ in range(clicks):
                mark = mon.frames()
                desk.input.buttons(1, True, False)  # returns once the server has taken both
                clicked = time.perf_counter()
                heard = session.wait_until(lambda: mon.first_loud(mark), 20, "the word")
                out.append((heard - clicked) * 1000)
                # The next click comes once the word is over and its stream closed,
                # and after the toolkit's double-click interval.
                session.wait_until(lambda: mon.quiet_for(0.3) and streams(env) == 0, 20,
                                   "the word to end")
                time.sleep(max(0.0, clicked + x11.DOUBLE_CLICK_INTERVAL - time.perf_counter()))
            return out
        finally:
            mon.stop()
    finally:
        app.stop()


def summary(name, values):
    if not values:
        return "%-28s no figures" % name
    return "%-28s median %6.1f ms  min %6.1f  max %6.1f  (%d clicks)" % (
        name, statistics.median(values), min(values), max(values), len(values))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=5, help="program starts per sound server")
    ap.add_argument("--clicks", type=int, default=10, help="clicks per start")
    ap.add_argument("--audio", nargs="+", choices=session.AUDIO, default=list(session.AUDIO))
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    args = ap.parse_args()
    program = os.environ.get("DULBET") or os.path.join(args.build, facts.PROGRAM)

    for audio in args.audio:
        with session.Session(audio=audio) as s:
            env = s.env
            desk = x11.Desktop(env)
            first, later = [], []
            for _ in range(args.runs):
                got = one_run(program, env, desk, args.clicks)
                first.append(got[0])
                later.extend(got[1:])
            print("%s (%s):" % (audio, program))
            print("  " + summary("first click of a run", first))
            print("  " + summary("later clicks", later))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
