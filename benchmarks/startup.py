#!/usr/bin/env python3
"""Start-up of dulbet as whole processes, against the least a Qt program does.

Starts dulbet_floor (one window of the title screen's size, its background
colour, the title's font), dulbet and dulbet_silent (no sounds, no decoder) in
turn, many times, in a private Xvfb under openbox. For each start it takes:

- the time from exec until the first window's client area shows the
  background colour, read back from the X server (being mapped is not enough:
  a mapped window may not have been painted yet);
- the process's peak memory (VmHWM) at that moment;
- the CPU time the process's threads had used by then, which a busy machine
  disturbs less than the time on the clock;
- its peak memory once it has settled (used no CPU for a while): the lesson
  makes the windows it does not show first after the title is painted.

Where the build has the decoding helper (libexec/dulbet/dulbet-decode), its
peak memory is taken as well: it is run on its own with the nine recordings,
as the lesson runs it, and its peak resident size read when it is reaped.

Prints the median, min and max of each program and the ratios of the medians to
the floor's, as text and as a Markdown table. Prints figures; asserts nothing.

    python3 benchmarks/startup.py [--runs 15] [--build build] [--programs floor,dulbet] [--language de]
"""
import argparse
import ctypes
import os
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import facts  # noqa: E402
import session  # noqa: E402
from facts import BACKGROUND  # noqa: E402
from process import cpu_time, median_min_max, status_field, wait_quiet  # noqa: E402

# Two corners of the 194x372 client area; neither is covered by anything on the title screen.
PROBES = ((3, 3), (190, 368))
DEADLINE = 20.0  # seconds for one start

REPARENT_NOTIFY = 21
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)

X = ctypes.CDLL("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XConnectionNumber.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XGetPixel.restype = ctypes.c_ulong
X.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
X.XDestroyImage.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]

# A window that is not viewable yet answers GetImage with BadMatch; that only
# means "not yet", so errors are ignored instead of ending the process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
X.XSetErrorHandler(_ERROR_HANDLER)


def pixel(dpy, win, x, y):
    """(r, g, b) at x, y of win, or None while it cannot be read."""
    img = X.XGetImage(dpy, win, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not img:
        return None
    v = X.XGetPixel(img, 0, 0)
    X.XDestroyImage(img)
    return (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF


def watching(display):
    """A connection to the display that hears of every window the window manager takes in."""
    dpy = X.XOpenDisplay(display.encode())
    X.XSelectInput(dpy, X.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    X.XSync(dpy, 0)
    return dpy


def settled_hwm(proc, quiet=0.2, deadline=10.0):
    """VmHWM in KiB once the process has used less than 1 % of a CPU for `quiet` seconds
    (or has ended, or `deadline` seconds have passed)."""
    wait_quiet(proc.pid, quiet, 0.01, deadline, alive=lambda: proc.poll() is None)
    return status_field(proc.pid, "VmHWM")


def libraries(pid):
    """How many shared objects the process has mapped."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return len({line.split()[-1] for line in f if ".so" in line.rsplit("/", 1)[-1]})
    except OSError:
        return 0


class Start:
    """One start: painted (s or None), CPU time by then (s), peak memory (KiB) then and once
    settled, libraries."""

    def __init__(self):
        self.painted = None
        self.cpu = 0.0
        self.hwm = 0
        self.settled_hwm = 0
        self.libraries = 0


def watch_start(dpy, argv, env, at_paint=lambda proc: None):
    """Starts argv and waits until the first window it maps has its client area painted.
    Returns (start, painted, what at_paint(proc) gave): the moment before the start and the
    moment it was seen painted on time.perf_counter()'s clock (CLOCK_MONOTONIC), painted None
    when it never was. at_paint runs at once when it is seen, with the process still running;
    the process is stopped afterwards."""
    while X.XPending(dpy):
        X.XNextEvent(dpy, ctypes.create_string_buffer(192))
    ev = ctypes.create_string_buffer(192)
    fd = X.XConnectionNumber(dpy)
    painted = seen = None
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    win = None
    try:
        while time.perf_counter() - t0 < DEADLINE and proc.poll() is None:
            # The window manager takes in the first window the program maps.
            while X.XPending(dpy):
                X.XNextEvent(dpy, ev)
                if win is None and ctypes.c_int.from_buffer(ev).value == REPARENT_NOTIFY:
                    win = ctypes.c_ulong.from_buffer(ev, 40).value  # XReparentEvent.window
            if win is not None and all(pixel(dpy, win, x, y) == BACKGROUND for x, y in PROBES):
                painted = time.perf_counter()
                seen = at_paint(proc)
                break
            if win is None:
                select.select([fd], [], [], 0.001)
            else:
                time.sleep(0.0005)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return t0, painted, seen


def time_to_paint(dpy, binary, env):
    def measure(proc):
        result = Start()
        result.hwm = status_field(proc.pid, "VmHWM")
        result.cpu = cpu_time(proc.pid)
        result.libraries = libraries(proc.pid)
        result.settled_hwm = settled_hwm(proc)
        return result

    t0, painted, result = watch_start(dpy, [binary], env, measure)
    if painted is None:
        return Start()
    result.painted = painted - t0
    return result


def helper_peak(helper, recordings):
    """Peak resident size in KiB of one run of the decoding helper, as the lesson starts it."""
    status, kib = facts.run_decoder(helper, recordings)
    if status != 0:
        raise RuntimeError("%s ended with status %d: its peak is no figure" % (helper, status))
    return kib


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--programs", default="floor,dulbet,dulbet_silent",
                    help="comma-separated; floor is dulbet_floor; a path is taken as it is")
    ap.add_argument("--language", default=None,
                    help="the desktop's language (LANGUAGE), for instance de; English when not given")
    a = ap.parse_args()
    programs = {}
    for name in a.programs.split(","):
        binary = name if os.sep in name else os.path.join(
            a.build, "bin", "dulbet_floor" if name == "floor" else name)
        programs[name] = os.path.abspath(binary)

    helper = os.path.join(a.build, facts.DECODER)
    vezir = os.path.join(a.build, facts.VEZIR)
    recordings = [os.path.join(vezir, r) for r in facts.RECORDINGS] if os.path.isdir(vezir) else []

    with session.Session(audio=True) as s:
        env = session.speaking(s.env, a.language)
        dpy = watching(s.display)
        for binary in programs.values():  # once each, so that no run pays for a cold cache
            time_to_paint(dpy, binary, env)
        results = {name: [] for name in programs}
        helper_runs = []
        for _ in range(a.runs):  # interleaved, so that all see the same machine
            for name, binary in programs.items():
                results[name].append(time_to_paint(dpy, binary, env))
            if os.access(helper, os.X_OK) and recordings:
                helper_runs.append(helper_peak(helper, recordings) / 1024)
        X.XCloseDisplay(dpy)

    rows = []
    for name, starts in results.items():
        done = [r for r in starts if r.painted is not None]
        if not done:
            rows.append((name, None))
            continue
        ms = median_min_max([r.painted * 1000 for r in done])
        cpu = median_min_max([r.cpu * 1000 for r in done])
        mib = median_min_max([r.hwm / 1024 for r in done])
        settled = median_min_max([r.settled_hwm / 1024 for r in done])
        rows.append((name, dict(ms=ms, cpu=cpu, mib=mib, settled=settled,
                                libs=statistics.median(r.libraries for r in done), n=len(done))))
    floor = dict(rows).get("floor")

    def ratio(v, key):
        return " (%.2fx)" % (v / floor[key][0]) if floor else ""

    print(f"{a.runs} interleaved starts each, Xvfb + openbox, exec to the title painted, medians:")
    for name, r in rows:
        if r is None:
            print(f"{name:14s} never painted")
            continue
        ms, mib = r["ms"], r["mib"]
        print(f"{name:14s} painted {ms[0]:6.1f} ms{ratio(ms[0], 'ms'):9s} min {ms[1]:6.1f} max {ms[2]:6.1f}"
              f" | CPU {r['cpu'][0]:6.1f} ms{ratio(r['cpu'][0], 'cpu'):9s}"
              f" | peak memory {mib[0]:5.1f} MiB{ratio(mib[0], 'mib'):9s} min {mib[1]:5.1f} max {mib[2]:5.1f}"
              f" | settled {r['settled'][0]:5.1f} MiB{ratio(r['settled'][0], 'settled'):9s}"
              f" | {r['libs']:.0f} libraries"
              + ("" if r["n"] == a.runs else f" | painted in {r['n']} of {a.runs}"))
    print()
    print("| program | painted, median (min–max) | ratio | CPU by then | ratio "
          "| peak memory, median (min–max) | ratio | settled | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, r in rows:
        if r is None:
            continue
        ms, mib = r["ms"], r["mib"]
        print(f"| {name} | {ms[0]:.0f} ms ({ms[1]:.0f}–{ms[2]:.0f}) | {ms[0] / floor['ms'][0] if floor else 0:.2f}× "
              f"| {r['cpu'][0]:.0f} ms | {r['cpu'][0] / floor['cpu'][0] if floor else 0:.2f}× "
              f"| {mib[0]:.1f} MiB ({mib[1]:.1f}–{mib[2]:.1f}) | {mib[0] / floor['mib'][0] if floor else 0:.2f}× "
              f"| {r['settled'][0]:.1f} MiB | {r['settled'][0] / floor['settled'][0] if floor else 0:.2f}× |")
    if helper_runs:
        h = median_min_max(helper_runs)
        print(f"\nthe decoding helper's peak memory: median {h[0]:.1f} MiB, min {h[1]:.1f}, max {h[2]:.1f}")
        lesson = dict(rows).get("dulbet")
        if lesson:
            print(f"dulbet and its helper together: {lesson['mib'][0] + h[0]:.1f} MiB")


if __name__ == "__main__":
    main()
