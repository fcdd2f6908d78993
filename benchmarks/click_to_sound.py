#!/usr/bin/env python3
"""Click-to-sound: from a real click on a speaker icon to the first loud frame
that reaches the sound server, against the server's own latency.

Starts the program in a private desktop (Xvfb, openbox, and PulseAudio or
PipeWire's pulse server with a null sink), goes to screen 03 and clicks its
speaker icon, each time after the word before has ended and its stream has
closed, and once the program has settled (used almost no CPU for a moment),
as it has when a learner reaches for the mouse. The click is an XTEST press
and release, timed when the X server has taken both (a round trip).

Between the clicks, the reference: a stream on the same server and the same
sink, connected before the first click (pacat, --latency-msec 10 unless told
otherwise), is fed the very samples the program plays (the decoding helper's
answer for screen 03's recording) and timed from the moment they are handed
to it, as a click is from the moment it is taken. The program's clicks and
the reference's feeds take turns, so both see the same machine.

The sound is read from the null sink's monitor with parec; each chunk is
timed as it arrives, and a frame's time is its chunk's arrival less the
frames that came after it in that chunk. Every word heard is the same clip;
one that comes out with a gap or cut short (an underrun somewhere on its
way) has a loud span that differs from the usual one (the median of all the
words heard on that server) by more than 2 ms, and such words are counted.

Prints, for each server, the median, min and max (ms) of the first click of
a run, of the later clicks and of the reference, the ratios of the medians,
the words counted as broken, and the load average. Prints figures; asserts
nothing.

    python3 benchmarks/click_to_sound.py [--runs 5] [--clicks 10]
        [--audio pulseaudio pipewire] [--build build] [--reference-latency-msec 10]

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
facts.use_layout_of(facts.option("--build", os.path.join(HERE, "..", "build")))  # before learner reads it
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, SPEAKER, centre  # noqa: E402
from process import median_min_max, wait_quiet  # noqa: E402

RATE = 48000
LOUD = 1000  # a sample this far from zero is sound
BROKEN = 0.002  # seconds a word's loud span may differ from the clip's before it counts as broken
SETTLED = 0.1  # seconds of (almost) no CPU before a click


def loud_span(samples, rate):
    """Seconds from the first loud sample to the last."""
    loud = [i for i, s in enumerate(samples) if abs(s) > LOUD]
    return (loud[-1] - loud[0] + 1) / rate if loud else 0.0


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

    def span_since(self, since):
        """The loud span, in seconds, of what came after frame `since`."""
        with self.lock:
            return loud_span(self.samples[since:], RATE)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Reference:
    """A stream connected before the clicks, fed the clip's samples when told."""

    def __init__(self, env, rate, channels, latency_ms):
        self.proc = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=s16ne", "--rate=%d" % rate, "--channels=%d" % channels,
             "--latency-msec=%d" % latency_ms, "--client-name=reference", "--stream-name=reference"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.wait_until(lambda: streams(env) > 0, 20, "the reference stream to connect")

    def feed(self, samples):
        """Hands the samples over; returns the moment it did."""
        fed = time.perf_counter()
        self.proc.stdin.write(samples)
        self.proc.stdin.flush()
        return fed

    def stop(self):
        self.proc.stdin.close()
        self.proc.terminate()
        self.proc.wait()


def streams(env):
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return len(out.splitlines())


class Heard:
    """What one run heard: latencies in ms, and each word's loud span in seconds."""

    def __init__(self):
        self.clicks, self.reference, self.click_spans, self.reference_spans = [], [], [], []


def broken(spans, usual):
    """How many words came out with a gap or cut short: their loud span is not the usual one.
    (Every word is the same clip; a server's resampler may lengthen them all alike.)"""
    return sum(abs(s - usual) > BROKEN for s in spans)


def hear(mon, env, act):
    """Does act() (which returns its moment) and waits for the word it starts to end and its
    stream, if it opened one, to close. Returns (ms to the first loud frame, loud span in s)."""
    mark, before = mon.frames(), streams(env)
    at = act()
    heard = session.wait_until(lambda: mon.first_loud(mark), 20, "the word")
    session.wait_until(lambda: mon.quiet_for(0.3) and streams(env) <= before, 20, "the word to end")
    return (heard - at) * 1000, mon.span_since(mark)


def one_run(program, env, desk, clicks, clip, latency_ms):
    """Starts the program and clicks screen 03's speaker, the reference fed between clicks."""
    rate, channels, samples = clip
    out = Heard()
    app = x11.Program([program], env)
    try:
        title = desk.wait_shown("zbfm01", pid=app.pid)
        desk.click(title, *centre(NAV["zbfm01"][1]))
        win = desk.wait_shown("zbfm03", pid=app.pid)
        desk.activate(win)
        mon = Monitor(env)
        ref = Reference(env, rate, channels, latency_ms)
        try:
            desk.pointer_to(win, *centre(SPEAKER))
            for _ in range(clicks):
                wait_quiet(app.pid, SETTLED, 0.01, 10)
                clicked = time.perf_counter()

                def click():
                    desk.input.buttons(1, True, False)  # returns once the server has taken both
                    return time.perf_counter()

                ms, span = hear(mon, env, click)
                out.clicks.append(ms)
                out.click_spans.append(span)
                ms, span = hear(mon, env, lambda: ref.feed(samples))
                out.reference.append(ms)
                out.reference_spans.append(span)
                # The next click comes after the toolkit's double-click interval.
                time.sleep(max(0.0, clicked + x11.DOUBLE_CLICK_INTERVAL - time.perf_counter()))
            return out
        finally:
            ref.stop()
            mon.stop()
    finally:
        app.stop()


def summary(name, values):
    if not values:
        return "%-24s no figures" % name
    m, lo, hi = median_min_max(values)
    return "%-24s median %6.1f ms  min %6.1f  max %6.1f  (%d)" % (name, m, lo, hi, len(values))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=5, help="program starts per sound server")
    ap.add_argument("--clicks", type=int, default=10, help="clicks per start")
    ap.add_argument("--audio", nargs="+", choices=session.AUDIO, default=list(session.AUDIO))
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--reference-latency-msec", type=int, default=10,
                    help="the reference stream's latency, as pacat takes it")
    args = ap.parse_args()
    program = os.environ.get("DULBET") or os.path.join(args.build, facts.PROGRAM)
    prefix = facts.prefix_of(program)
    clip = facts.decoded(os.path.join(prefix, facts.DECODER), os.path.join(prefix, facts.VEZIR, facts.RECORDINGS[0]))

    rows = []
    for audio in args.audio:
        load = os.getloadavg()[0]
        with session.Session(audio=audio) as s:
            desk = x11.Desktop(s.env)
            first, later, reference, spans = [], [], [], ([], [])
            for _ in range(args.runs):
                got = one_run(program, s.env, desk, args.clicks, clip, args.reference_latency_msec)
                first.append(got.clicks[0])
                later.extend(got.clicks[1:])
                reference.extend(got.reference)
                spans[0].extend(got.click_spans)
                spans[1].extend(got.reference_spans)
            usual = statistics.median(spans[0] + spans[1])
            broken_words = [broken(spans[0], usual), broken(spans[1], usual)]
            words = len(spans[0])
        row = (audio, first, later, reference, broken_words, words, load, os.getloadavg()[0])
        rows.append(row)
        print("%s (%s), load average %.2f, after %.2f:" % (audio, program, load, row[7]))
        print("  " + summary("first click of a run", first))
        print("  " + summary("later clicks", later))
        print("  " + summary("reference", reference))
        ref = statistics.median(reference)
        print("  later / reference %.2fx, first / reference %.2fx, first / later %.2fx" % (
            statistics.median(later) / ref, statistics.median(first) / ref,
            statistics.median(first) / statistics.median(later)))
        print("  words broken (a gap or cut short: an underrun): %d of %d clicks, %d of %d reference feeds"
              % (broken_words[0], words, broken_words[1], words))
        sys.stdout.flush()

    print()
    print("| server | first click | later clicks | reference | later / ref. | first / ref. | first / later "
          "| broken words | load |")
    print("|---|---|---|---|---|---|---|---|---|")
    for audio, first, later, reference, broken_words, words, load, after in rows:
        f, l, r = statistics.median(first), statistics.median(later), statistics.median(reference)
        print("| %s | %.1f ms | %.1f ms (%.1f–%.1f) | %.1f ms (%.1f–%.1f) | %.2f× | %.2f× | %.2f× | %d + %d of %d "
              "| %.2f–%.2f |" % (audio, f, l, min(later), max(later), r, min(reference), max(reference),
                                  l / r, f / r, f / l, broken_words[0], broken_words[1], 2 * words, load, after))


if __name__ == "__main__":
    main()
