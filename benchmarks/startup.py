#!/usr/bin/env python3
"""Start-up of dulbet, with and without its sounds, as whole processes.

Starts each program repeatedly in a private Xvfb under openbox and prints how
long it takes from exec until the title screen's window is mapped, and how much
memory the process has touched by then (VmHWM). Prints figures; asserts nothing.

    python3 benchmarks/startup.py [--runs 15] [--build build]
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import session  # noqa: E402

X = ctypes.CDLL("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XConnectionNumber.argtypes = [ctypes.c_void_p]
MAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK = 19, 1 << 19


def time_to_window(binary, env, dpy):
    """Seconds from exec to the first top-level map, and VmHWM in KiB then."""
    import select
    while X.XPending(dpy):
        X.XNextEvent(dpy, ctypes.create_string_buffer(192))
    t0 = time.perf_counter()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ev = ctypes.create_string_buffer(192)
    fd = X.XConnectionNumber(dpy)
    elapsed = None
    while elapsed is None and time.perf_counter() - t0 < 20:
        if not X.XPending(dpy):
            select.select([fd], [], [], 0.05)
            continue
        X.XNextEvent(dpy, ev)
        if ctypes.c_int.from_buffer(ev).value == MAP_NOTIFY:
            elapsed = time.perf_counter() - t0
    hwm = 0
    try:
        with open(f"/proc/{proc.pid}/status") as f:
            hwm = next(int(l.split()[1]) for l in f if l.startswith("VmHWM"))
    except (OSError, StopIteration):
        pass
    proc.terminate()
    proc.wait(10)
    return elapsed, hwm


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    a = ap.parse_args()
    programs = {"with sounds": os.path.join(a.build, "bin", "dulbet"),
                "without sounds": os.path.join(a.build, "bin", "dulbet_silent")}
    with session.Session(audio=True) as s:
        env = dict(os.environ, **s.env)
        dpy = X.XOpenDisplay(s.display.encode())
        X.XSelectInput(dpy, X.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
        results = {name: [] for name in programs}
        for _ in range(a.runs):  # interleaved, so both see the same machine
            for name, binary in programs.items():
                results[name].append(time_to_window(binary, env, dpy))
    for name, runs in results.items():
        ms = sorted(r[0] * 1000 for r in runs if r[0] is not None)
        kib = [r[1] for r in runs]
        print(f"{name:15s} window after: median {statistics.median(ms):6.1f} ms, min {ms[0]:6.1f} ms, "
              f"max {ms[-1]:6.1f} ms ({len(ms)} runs); peak memory then {statistics.median(kib) / 1024:5.1f} MiB")


if __name__ == "__main__":
    main()
