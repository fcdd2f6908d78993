#!/usr/bin/env python3
"""From a click on ">" or "<", or its key, to Orca's first word about the screen it brings.

A private desktop (Xvfb, openbox: the end-to-end harness) with an
accessibility bus, and Orca speaking through speech-dispatcher into the
harness's output module, which writes down when each utterance begins
(CLOCK_MONOTONIC, the clock this script reads too). The programs take turns
in that one desktop and one Orca: the lesson; its floor, a plain Qt program
of dialogs (first_word_floor.cpp), the least a Qt program does to go from
screen to screen as the lesson does, once with the ten dialogs walked, made
as they are first shown, and once with as many as the lesson has screens,
all made at the start as the lesson's are; and the same in GTK 3
(first_word_gtk.py), a reference. Each is started several times, in turns
(lesson, floors, GTK; first by clicks, then by keys); in each start the
learner goes forward from the title screen to screen 11 and back to screen
03, the same ten screens and seventeen steps in the floor and in GTK.

A click is real input (XTEST) on the button of the screen being left, as a
sighted helper or a switch would give it; a key is Alt+Right or Alt+Left,
pressed and let go through XTEST as the harness strokes a key (20 ms between
its events by the X server's clock). The clock starts right before the press
and stops at the beginning of the first utterance after it that speaks of
the new screen (its step or its text; the floor's and GTK's titles and
texts). The lesson and the Qt floor go on as a key is let go, 40 ms into
the stroke; GTK's accelerator goes on as it goes down, 20 ms in.

Before each step the program and Orca have settled (used almost no CPU for a
moment), the program's window is the active one and Orca is silent, as when
a learner has listened to the screen and acts. The accessibility events each
program sends are counted by a monitor of the accessibility bus, from one
press to the next.

Orca 43 lets some steps pass without a word (it takes the new window for
one it is already in when it hears the end of the click or the key after
the window is up): such a step counts as silent once the window is up and
active, the program and Orca have settled and Orca has said nothing of it
for SILENT seconds; it has no time. Orca 48 begins to say the new window and
stops at once when it takes in a key press that came before the window (a
plain Qt shortcut acts on the press, as the floor's did): such a step counts
as cut, with no time either, since nothing of the screen was heard.

Prints, per program and way, the median, min and max of those times (first
shows and shows again apart for the lesson), the steps passed in silence
and cut, the events per step, the lesson's ratio to the floor (medians) and the load
average. Prints figures; asserts nothing.

    /usr/bin/python3 benchmarks/first_word.py [--starts 3] [--build build] [--only lesson|floor|made|gtk]

FIRST_WORD_DEBUG=1 prints every step and what Orca said to it; FIRST_WORD_WAYS=key
(or click) walks one way only; DULBET_ORCA_DEBUG=PATH has Orca write its debug log.
"""
import argparse
import os
import re
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import a11y  # noqa: E402
import facts  # noqa: E402
facts.use_layout_of(facts.option("--build", os.path.join(HERE, "..", "build")))  # before learner reads it
import session  # noqa: E402
import x11  # noqa: E402
from learner import NAV, ROLES, SCREENS, VOCABULARY  # noqa: E402
from lesson_model import SPOKEN, TEXT  # noqa: E402
from process import median_min_max, spread, wait_quiet  # noqa: E402
from screen_reader import ScreenReader  # noqa: E402

DEADLINE = 20.0  # seconds for any one step
QUIET = 0.2      # seconds of (almost) no CPU that make a process settled
# Orca 43 lets some screens that a click or a key brings pass in silence (docs/performance.md):
# one it has said nothing of this long after the press, once it is up and active
# and the program and Orca have settled, counts as passed in silence.
SILENT = 2.0
SILENCE = object()
# The screens walked: the title, then forward to the last vocabulary screen and
# back to the first; as indices into the walk's screens.
WALK = [ROLES[0]] + VOCABULARY
STEPS = [(i, i + 1) for i in range(len(WALK) - 1)] + [(i, i - 1) for i in range(len(WALK) - 1, 1, -1)]
WAYS = ("click", "key")
# The floor's and GTK's places for their buttons (first_word_floor.cpp, first_word_gtk.py).
PLAIN_BACK = (24, 280, 57, 41)
PLAIN_FORWARD = (104, 280, 57, 41)


def settle(pid):
    if not wait_quiet(pid, QUIET, 0.03, DEADLINE):
        raise TimeoutError("process %d never settled within %.0f s" % (pid, DEADLINE))


def combo(key):
    """The harness's key combination ('alt+Right') for a layout's key ('Alt+Right')."""
    *mods, last = key.split("+")
    return "+".join([m.lower() for m in mods] + [last])


class Lesson:
    name = "lesson"

    def __init__(self, build):
        self.argv = [os.path.abspath(os.environ.get("DULBET") or os.path.join(build, facts.PROGRAM))]

    def window(self, desk, pid, i):
        return desk.shown(WALK[i], pid)

    def button(self, i, forward):
        return NAV[WALK[i]][1 if forward else 0]

    def key(self, i, forward):
        return combo(SCREENS[WALK[i]].one("Forward" if forward else "Back").key)

    def speaks_of(self, i, text):
        n = int(WALK[i][4:])
        w = SPOKEN["en"]
        step = w["title"] if n == 1 else w["vocabulary"] % (n - 2)
        return any(word in text for word in (step, TEXT[n].split()[0]))


class Plain:
    """The floor or the GTK program: dialogs named "<title> 1" to "<title> N"."""

    def __init__(self, name, argv, title, text, count=len(WALK), made=False):
        self.name, self.argv = name, argv + [str(count)] + (["made"] if made else [])
        self.title, self.text = title, text

    def window(self, desk, pid, i):
        for win in desk.windows_of(pid):
            if desk.name(win) == "%s %d" % (self.title, i + 1) and desk.is_viewable(win):
                return win
        return None

    def button(self, i, forward):
        return PLAIN_FORWARD if forward else PLAIN_BACK

    def key(self, i, forward):
        return "alt+Right" if forward else "alt+Left"

    def speaks_of(self, i, text):
        return re.search(r"\b(%s|%s) %d\b" % (self.title, self.text, i + 1), text) is not None


class EventWatch:
    """Counts the AT-SPI events (signals of org.a11y.atspi.Event.*) on the
    accessibility bus by the process that sent them: a monitor of the bus,
    which only listens, and a plain connection that asks the bus whose a
    sender is."""

    RULE = "type='signal'"

    def __init__(self, address):
        from gi.repository import Gio
        self._lock = threading.Lock()
        self._by_sender = {}
        self._pids = {}
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self._ask = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self._monitor = a11y.BusMonitor(address, self.RULE, Gio.DBusMessageType.SIGNAL, self._seen)

    def _seen(self, message):
        if (message.get_interface() or "").startswith("org.a11y.atspi.Event."):
            sender = message.get_sender()
            with self._lock:
                self._by_sender[sender] = self._by_sender.get(sender, 0) + 1

    def _pid(self, sender):
        from gi.repository import Gio, GLib
        if sender not in self._pids:
            try:
                reply = self._ask.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                                            None, Gio.DBusCallFlags.NONE, int(DEADLINE * 1000), None)
                self._pids[sender] = reply.unpack()[0]
            except GLib.Error:  # gone before it was asked about
                self._pids[sender] = None
        return self._pids[sender]

    def count(self, pid):
        """Events that process pid has sent so far."""
        with self._lock:
            counts = dict(self._by_sender)
        return sum(n for sender, n in counts.items() if self._pid(sender) == pid)

    def close(self):
        self._monitor.close()
        self._ask.close_sync(None)


class Results:
    def __init__(self):
        self.times = {}   # (program, way, first show) -> [seconds]
        self.events = {}  # (program, way) -> [events per step]
        self.silent = {}  # (program, way) -> steps that Orca let pass in silence
        self.cut = {}     # (program, way) -> steps whose announcement Orca stopped before its first word

    def add(self, program, way, first, seconds):
        self.times.setdefault((program, way, first), []).append(seconds)

    def all(self, program, way):
        return self.times.get((program, way, True), []) + self.times.get((program, way, False), [])


def one_start(desk, orca, watch, program, env, way, results, clicks):
    """One start of program, the walk by `way`."""
    if os.environ.get("FIRST_WORD_DEBUG"):
        print("start", program.name, way, flush=True)
    with x11.Program(program.argv, env) as app:
        before = None
        for n, (i, to) in enumerate(STEPS):
            forward = to > i
            win = desk.wait(lambda: program.window(desk, app.pid, i), "%s's screen %d" % (program.name, i))
            desk.wait(lambda: desk.active_window() == win, "%s's screen %d to be active" % (program.name, i))
            if way == "click":
                x, y, w, h = program.button(i, forward)
                # Alternate sides of the button: no two clicks make a double click.
                desk.pointer_to(win, x + 10 if clicks[0] % 2 else x + w - 11, y + h // 2)
                clicks[0] += 1
            settle(app.pid)
            orca.wait_quiet()
            settle(orca_pid(orca))
            now = watch.count(app.pid)
            if before is not None:
                results.events.setdefault((program.name, way), []).append(now - before)
            before = now
            mark = orca.mark()
            t0 = time.monotonic()
            if way == "click":
                desk.input.buttons(1, True, False)
            else:
                desk.key(program.key(i, forward))

            def spoken():
                for u in orca.utterances()[mark:]:
                    if u.what == "said" and program.speaks_of(to, u.text):
                        return u
                return None

            u = heard_or_silent(desk, orca, app, program, to, t0, spoken)
            if u is None:
                results.silent[(program.name, way)] = results.silent.get((program.name, way), 0) + 1
            else:
                orca.wait_heard(lambda said: True, mark, "Orca to finish")
                if cut_unheard(orca, mark, u):
                    results.cut[(program.name, way)] = results.cut.get((program.name, way), 0) + 1
                    u = None
                else:
                    # A screen is shown for the first time on the way forward.
                    results.add(program.name, way, forward, u.t - t0)
            if os.environ.get("FIRST_WORD_DEBUG"):
                print("%s %d->%d %s" % (way, i, to, "silent" if u is None else "%.0f ms" % ((u.t - t0) * 1000)),
                      orca.transcript(mark), flush=True)
        settle(app.pid)
        orca.wait_quiet()
        results.events.setdefault((program.name, way), []).append(watch.count(app.pid) - before)


def heard_or_silent(desk, orca, app, program, to, t0, spoken):
    """The utterance that spoke of the new screen; None when Orca let it pass
    in silence: the screen is up and active, the program and Orca have settled,
    and Orca has said nothing of it for SILENT seconds."""
    def outcome():
        u = spoken()
        if u is not None or time.monotonic() - t0 < SILENT or orca.speaking():
            return u
        win = program.window(desk, app.pid, to)
        if win is None or desk.active_window() != win:
            return None
        settle(app.pid)
        settle(orca_pid(orca))
        return spoken() or (SILENCE if not orca.speaking() else None)

    try:
        u = session.wait_until(outcome, DEADLINE, "Orca to speak of %s's screen %d" % (program.name, to))
    except TimeoutError as e:
        shown = [(hex(w), desk.name(w)) for w in desk.windows_of(app.pid)]
        raise TimeoutError("%s; its windows %s, the active one %s; Orca said:\n%s"
                           % (e, shown, hex(desk.active_window() or 0), orca.transcript(mark_of(orca, t0)))) from None
    return None if u is SILENCE else u


def cut_unheard(orca, mark, said):
    """Whether Orca stopped the utterance that spoke of the new screen before
    its first word was out: nothing of the screen was heard. (Orca 48 stops
    what it says of a window when it takes in a key press that came before
    the window: a plain Qt shortcut acts on the press.)"""
    first = len(said.text.split(None, 1)[0]) if said.text.split() else 0
    return any(u.what == "cut" and u.text == said.text and u.t >= said.t and u.spoken < first
               for u in orca.utterances()[mark:])


def mark_of(orca, t0):
    """The place in what Orca says where the utterances after t0 begin."""
    every = orca.utterances()
    return next((n for n, u in enumerate(every) if u.t >= t0), len(every))


def orca_pid(orca):
    if not hasattr(orca, "_pid"):
        orca._pid = int(orca.orca_pid())
    return orca._pid


def line(label, values):
    if not values:
        return "%-26s  -" % label
    m = spread(values)
    return "%-26s %6.0f ms (min %4.0f, max %4.0f, %d)" % (label, m[0], m[1], m[2], len(values))


def report(results, programs, starts, load):
    print("%d starts of each program and way; from a click on \">\" or \"<\", or its key, to Orca's first word "
          "about the new screen:" % starts)
    for p in programs:
        for way in WAYS:
            print(line("%s, %s" % (p.name, way), results.all(p.name, way)), end="")
            ev = results.events.get((p.name, way))
            print("  silent %2d  cut %2d  events/step %s" % (results.silent.get((p.name, way), 0),
                                                            results.cut.get((p.name, way), 0),
                                                    "%.0f (min %d, max %d)" % median_min_max(ev) if ev else "-"))
            if p.name == "lesson":
                print("  " + line("first show", results.times.get((p.name, way, True), [])))
                print("  " + line("shown again", results.times.get((p.name, way, False), [])))
    for way in WAYS if len(programs) > 1 else ():
        lesson, *others = (statistics.median(results.all(p.name, way) or [float("nan")]) for p in programs)
        print("%-5s lesson / %s" % (way, ", ".join("%s %.0f ms %.2fx" % (p.name, m * 1000, lesson / m)
                                                   for p, m in zip(programs[1:], others))))
    print("load average %.2f -> %.2f" % (load, os.getloadavg()[0]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--starts", type=int, default=3)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--only", help="one program alone: lesson, floor, made (the floor with as many windows as "
                    "the lesson, all made at the start) or gtk (no ratios)")
    a = ap.parse_args()
    floor = [os.path.abspath(os.path.join(a.build, "bin", "first_word_floor"))]
    programs = [Lesson(a.build),
                Plain("Qt floor", floor, "Floor", "floor text"),
                Plain("Qt floor, %d made" % len(ROLES), floor, "Floor", "floor text", len(ROLES), True),
                Plain("GTK 3", [sys.executable, os.path.join(HERE, "first_word_gtk.py")],
                      "Reference", "reference text")]
    if a.only:
        programs = [programs[["lesson", "floor", "made", "gtk"].index(a.only)]]
    results = Results()
    clicks = [0]
    load = os.getloadavg()[0]
    with session.Session(audio=None) as s, a11y.AccessibilityBus(s.env) as bus, ScreenReader(bus.env) as orca:
        desk = x11.Desktop(bus.env)
        watch = EventWatch(bus.address)
        try:
            for _ in range(a.starts):
                for way in os.environ.get("FIRST_WORD_WAYS", ",".join(WAYS)).split(","):
                    for p in programs:
                        one_start(desk, orca, watch, p, session.speaking(bus.env), way, results, clicks)
        finally:
            watch.close()
    report(results, programs, a.starts, load)


if __name__ == "__main__":
    main()
