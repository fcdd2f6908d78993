#!/usr/bin/env python3
"""Where the start-up time goes: dulbet and the floor, phase by phase, to the title painted.

Each start runs under `perf record` with uprobes on the functions that begin
and end each phase (in Qt's libraries and in the program itself), on the
clock that the start-up benchmark reads the screen with (CLOCK_MONOTONIC).
The start is timed as in startup.py, in a private Xvfb under openbox with a
sound server: from the exec (the kernel's sched_process_exec) until the
title's client area is seen painted on the X server.

Only the main thread is followed. Every moment of it goes to exactly one
phase, so the phases add up to the total:

- a moment inside a probed function goes to that function's phase (the
  innermost one, where they nest): fonts (fontconfig's database, finding and
  loading a font), translations (choosing and loading the language),
  accessibility (Qt's AT-SPI bridge, the lesson's interfaces), pictures
  (decoding), the decoding helper (starting it; waiting for its answer);
- any other moment goes by where the start is: before main, exec and dynamic
  loading (the kernel, ld.so and the libraries' constructors); then Qt
  start-up until QApplication's constructor returns; then building the
  screens until the first QWidget::show(); then the first paint, until the
  X server has the title's pixels.

Prints, for each program, the mean of each phase over the middle half of the
starts (those whose totals lie between the quartiles, so that the phases
still add up), as text and as a Markdown table, with the load average before
and after. It also starts each program once with LD_DEBUG=statistics and
prints how many relocations the dynamic loader made for it. Needs root
(uprobes) and perf (Debian's linux-perf). Prints figures; asserts nothing.

    sudo python3 benchmarks/phases.py [--runs 11] [--build build] [--programs floor,dulbet,PATH]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import session  # noqa: E402
from startup import X, watch_start, watching  # noqa: E402

GROUP = "dulbetphase"
LIBS = "/usr/lib/x86_64-linux-gnu"

PHASES = ("exec and dynamic loading", "Qt start-up", "fonts", "translations", "accessibility", "pictures",
          "the decoding helper", "building the screens", "first paint")

# (object, demangled name, phase): a phase's functions, timed from entry to return.
TIMED = [
    ("libQt6Gui.so.6", "QFontconfigDatabase::populateFontDatabase()", "fonts"),
    ("libQt6Gui.so.6", "QFontDatabasePrivate::findFont(QFontDef const&, int, bool)", "fonts"),
    ("libQt6Gui.so.6", "QSpiAccessibleBridge::QSpiAccessibleBridge()", "accessibility"),
    ("program", "dulbet::Language::Language(QString const&)", "translations"),
    ("program", "dulbet::Language::ofSystem()", "translations"),
    ("program", "dulbet::Language::install()", "translations"),
    ("program", "dulbet::installAccessibility()", "accessibility"),
    ("program", "dulbet::decodePicture(dulbet::Picture)", "pictures"),
    ("program", "dulbet::DecoderProcess::DecoderProcess(", "the decoding helper"),
    ("program", "dulbet::DecoderProcess::get(", "the decoding helper"),
]
# (object, demangled name, stage): where the start moves on to the next stage, at the
# function's entry or, with "%return", at its return.
MARKS = [
    ("program", "main", "Qt start-up"),
    ("libQt6Widgets.so.6", "QApplication::QApplication(int&, char**, int)%return", "building the screens"),
    ("libQt6Widgets.so.6", "QWidget::show()", "first paint"),
]
STAGES = ("exec and dynamic loading", "Qt start-up", "building the screens", "first paint")


def symbols(path):
    """Demangled name -> mangled name of the functions an object defines."""
    out = subprocess.run(["nm", "--defined-only", "-D" if ".so" in path else "-a", path],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    mangled = [line.split()[-1].split("@")[0] for line in out.splitlines()
               if len(line.split()) == 3 and line.split()[1] in "TtWw"]
    plain = subprocess.run(["c++filt"], input="\n".join(mangled), stdout=subprocess.PIPE,
                           text=True, check=True).stdout.splitlines()
    return dict(zip(plain, mangled))


def find(table, name):
    """The mangled name of the one function whose demangled name is `name` or, when name
    ends in "(", starts with it; None when the object has none."""
    if name in table:
        return table[name]
    found = sorted({m for d, m in table.items() if name.endswith("(") and d.startswith(name)})
    return found[0] if found else None


class Probes:
    """The uprobes on every program and library; removed again at the end."""

    def __init__(self, programs):
        self.names = {}  # event name -> (kind, what): ("enter"/"leave", phase) or ("mark", mark)
        tables = {}
        n = 0
        for program in programs:
            for obj, name, what, kind in [(o, nm, p, "timed") for o, nm, p in TIMED] + \
                                         [(o, nm, m, "mark") for o, nm, m in MARKS]:
                name, at = name.split("%") if "%" in name else (name, "")
                path = program if obj == "program" else os.path.join(LIBS, obj)
                if obj != "program" and program != programs[0]:
                    continue  # a library is probed once for all programs
                table = tables.setdefault(path, symbols(os.path.realpath(path)))
                mangled = find(table, name)
                if not mangled:
                    continue
                event = "p%d" % n
                n += 1
                self._add(path, "%s=%s%s" % (event, mangled, "%" + at if at else ""))
                if kind == "mark":
                    self.names[event] = ("mark", what)
                else:
                    self._add(path, "%sr=%s%%return" % (event, mangled))
                    self.names[event] = ("enter", what)
                    self.names[event + "r"] = ("leave", what)

    @staticmethod
    def _add(path, probe):
        subprocess.run(["perf", "probe", "-q", "-x", os.path.realpath(path), "--no-demangle",
                        "-a", GROUP + ":" + probe], check=True, stdout=subprocess.DEVNULL)

    def remove(self):
        subprocess.run(["perf", "probe", "-q", "-d", GROUP + ":*"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def events(self):
        return ["-e", GROUP + ":*", "-e", "sched:sched_process_exec"]


EVENT = re.compile(r"^\s*(\d+)\s+(\d+\.\d+):\s+(\S+):")


def phases(script, pid, painted, names):
    """Milliseconds of each phase of one start, from `perf script -F tid,time,event`."""
    spent = dict.fromkeys(PHASES, 0.0)
    stack, stage, last = [], None, None
    for line in script.splitlines():
        m = EVENT.match(line)
        if not m or int(m.group(1)) != pid:
            continue
        t, event = float(m.group(2)), m.group(3)
        if event == "sched:sched_process_exec":
            stage, last = "exec and dynamic loading", t
            continue
        if last is None:
            continue
        spent[stack[-1] if stack else stage] += t - last
        last = t
        kind, what = names[event.split(":")[1].removesuffix("__return")]
        if kind == "enter":
            stack.append(what)
        elif kind == "leave":
            if what in stack:
                del stack[len(stack) - 1 - stack[::-1].index(what)]
        elif STAGES.index(what) > STAGES.index(stage):  # a stage is never gone back to
            stage = what
    if last is None or painted < last:
        return None
    spent[stack[-1] if stack else stage] += painted - last
    return {k: v * 1000 for k, v in spent.items()}


def loader_statistics(dpy, binary, env, tmp):
    """What the dynamic loader reports of one start (LD_DEBUG=statistics), until the title is painted."""
    out = os.path.join(tmp, "ld-" + os.path.basename(binary))
    watch_start(dpy, [binary], dict(env, LD_DEBUG="statistics", LD_DEBUG_OUTPUT=out))
    text = ""
    for name in os.listdir(tmp):
        if name.startswith(os.path.basename(out) + "."):
            with open(os.path.join(tmp, name)) as f:
                text = f.read()
            os.remove(os.path.join(tmp, name))

    def figure(label):
        m = re.search(r"%s:\s+(\d+)" % label, text)
        return int(m.group(1)) if m else 0

    return figure("number of relocations"), figure("number of relative relocations"), \
        figure("total startup time in dynamic loader")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--programs", default="floor,dulbet",
                    help="comma-separated; floor is dulbet_floor; a path is taken as it is")
    a = ap.parse_args()
    programs = {name: os.path.abspath(name if os.sep in name else
                                      os.path.join(a.build, "bin", "dulbet_floor" if name == "floor" else name))
                for name in a.programs.split(",")}
    load = os.getloadavg()[0]
    probes = Probes(list(programs.values()))
    results = {name: [] for name in programs}
    loader = {}
    try:
        with session.Session(audio=True) as s, tempfile.TemporaryDirectory(prefix="dulbet-phases-") as tmp:
            dpy = watching(s.display)
            for name, binary in programs.items():
                loader[name] = loader_statistics(dpy, binary, session.speaking(s.env), tmp)
            data = os.path.join(tmp, "perf.data")
            for run in range(a.runs + 1):  # the first round warms the caches and is not counted
                for name, binary in programs.items():
                    argv = ["perf", "record", "-q", "--no-inherit", "-k", "CLOCK_MONOTONIC", "-o", data] + probes.events() + \
                           ["--", binary]
                    _, painted, _ = watch_start(dpy, argv, session.speaking(s.env))
                    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,tid,time,event"],
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
                    pid = next((int(line.split()[1]) for line in script.splitlines()
                                if "sched_process_exec" in line and line.split()[0] == os.path.basename(binary)[:15]),
                               None)
                    lines = "\n".join(line.split(None, 1)[1] for line in script.splitlines() if line.strip())
                    got = phases(lines, pid, painted, probes.names) if painted and pid else None
                    if run and got:
                        results[name].append(got)
            X.XCloseDisplay(dpy)
    finally:
        probes.remove()
    report(results, a.runs, loader, (load, os.getloadavg()[0]))


def middle(starts):
    """The starts whose totals lie between the quartiles (all of them when there are few)."""
    ordered = sorted(starts, key=lambda p: sum(p.values()))
    q = len(ordered) // 4
    return ordered[q:len(ordered) - q] or ordered


def report(results, runs, loader, load):
    means = {}
    for name, starts in results.items():
        if starts:
            mid = middle(starts)
            means[name] = {k: statistics.mean(p[k] for p in mid) for k in PHASES}
    names = list(means)
    print(f"{runs} interleaved starts each under perf's uprobes, Xvfb + openbox, main thread, exec to the title"
          f" painted; mean of the starts between the quartiles, ms (load average {load[0]:.2f}, after {load[1]:.2f}):")
    print("%-26s" % "phase" + "".join("%12s" % n for n in names))
    for k in PHASES:
        print("%-26s" % k + "".join("%12.1f" % means[n][k] for n in names))
    print("%-26s" % "total" + "".join("%12.1f" % sum(means[n].values()) for n in names))
    for n in names:
        relocations, relative, cycles = loader.get(n, (0, 0, 0))
        print(f"LD_DEBUG=statistics, {n}: {relocations} relocations by symbol, {relative} relative,"
              f" {cycles} cycles in the dynamic loader before main")
    print()
    print("| phase | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    for k in PHASES + ("total",):
        cells = [sum(means[n].values()) if k == "total" else means[n][k] for n in names]
        print("| %s | " % k + " | ".join("%.1f ms" % c for c in cells) + " |")


if __name__ == "__main__":
    main()
