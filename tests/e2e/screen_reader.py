"""A real screen reader on the test desktop: Orca, speaking through speech-dispatcher.

    with a11y.AccessibilityBus(desk.env) as bus, ScreenReader(bus.env) as orca:
        program runs with bus.env
        heard = orca.key("KP_Up")            # a key stroke and what Orca answers
        orca.find("forward"); orca.click()   # flat review to an item, Orca's left click
        orca.wait_heard(lambda text: ...)    # what Orca says by itself

speech-dispatcher runs with one output module of ours (speech_module.py),
which writes each utterance down instead of saying it aloud, taking as long
as a brisk voice would; Orca runs with settings of its own in a folder of its
own (as installed, the desktop keyboard layout, but key echo off). The learner
drives Orca with its keys alone, as XTEST key strokes, and listens before
pressing the next one. Both programs live and die with the ScreenReader.

In GNOME's Wayland session Orca hears the keys from the compositor: Mutter
48 offers screen readers its keyboard monitor (org.freedesktop.a11y.Manager
on its session bus), which Orca 48 uses through libatspi 2.56 where
WAYLAND_DISPLAY is set; the keys Orca grabs there never reach the program.
The learner's keys then go through Mutter (compositor.MutterInput): XTEST
keys stay inside XWayland, and Mutter never sees them. Mutter 43 (Debian
12) has no such monitor, and Orca there hears no key at all on Wayland
(`keyboard_monitor` says whether the desktop has one).
"""

import json
import os
import re
import subprocess
import sys
import threading
import time

from Xlib import X

import a11y
import session
import x11

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(HERE, "speech_module.py")
START_DEADLINE = 60.0  # Orca loads a great deal of Python
# Characters a second that the voice says: brisker than a person listens,
# slow enough that Orca is done with what it was doing by the time a word is
# said, and that its interruptions cut words short as they would a real voice's.
SPEECH_RATE = 80
# Orca's double-press interval (settings.doubleClickTimeout), padded for the
# time a key stroke takes to reach it.
ORCA_DOUBLE_PRESS = 0.6
# Orca's command keys on the desktop layout (NumLock off).
DOUBLE_PRESS_KEYS = {"KP_Begin", "KP_Up", "KP_Down", "KP_Add", "KP_Enter"}  # pressed twice: another command
REVIEW_HOME = "KP_Insert+KP_Home"  # to the top left of the window
CURRENT_ITEM = "KP_Begin"
NEXT_ITEM = "KP_Right"
REVIEW_TOGGLE = "KP_Subtract"      # in and out of flat review
ROUTE_POINTER = "KP_Insert+KP_Divide"
LEFT_CLICK = "KP_Divide"
# From this version on, Orca's left click in flat review performs the item's
# own action (click, press, ...) where it has one, and clicks with the pointer
# only where it has none; Orca 43 clicks with the pointer. Orca 48 routes the
# pointer to the item's first character where flat review reads a word of its
# name, and gives up, saying nothing, where the item has no text of its own
# (a push button): it never moves the pointer to our signs.
ORCA_CLICKS_BY_ACTION = 48

# Mutter's keyboard monitor for screen readers (Mutter 48; not in Mutter 43).
KEYBOARD_MONITOR = "org.freedesktop.a11y.Manager"
# There a key reaches Orca at once, by Mutter's signal, at times before Orca
# has begun to say what the last click brought (the program's new description,
# which comes over the accessibility bus): the key would cut that short, and
# Orca's answer to the key with it. The learner listens until Orca has been
# quiet this long, as a person waits for a pause.
WAYLAND_PAUSE = 0.3

SPEECHD_CONF = """\
AddModule "dulbet-text" "sd_dulbet_text" "dulbet-text.conf"
DefaultModule dulbet-text
LanguageDefaultModule "en" "dulbet-text"
LogLevel 3
"""


class Utterance:
    def __init__(self, record):
        self.t = record["t"]
        self.what = record["what"]  # said, done (said whole) or cut (stopped)
        self.kind = record.get("kind", "")
        self.text = record["text"]
        self.spoken = record.get("spoken", len(self.text))

    def __repr__(self):
        return "%.3f %s %r%s" % (self.t, self.what, self.text,
                                 " after %d" % self.spoken if self.what == "cut" else "")


class ButtonWatch:
    """Counts the pointer's button releases anywhere on the display, as the X
    server sees them (XInput 2 raw events): Orca's clicks as well as ours."""

    def __init__(self, env):
        from Xlib.ext import xinput
        self._d = x11._open(env)  # with XWayland's key under a Wayland compositor
        if not self._d.has_extension("XInputExtension"):
            raise RuntimeError("the X server has no XInput extension")
        # From 2.1 on, raw events come during grabs too: a press grabs the pointer
        # for the window under it until the release.
        xinput.XIQueryVersion(display=self._d.display, opcode=self._d.display.get_extension_major(xinput.extname),
                              major_version=2, minor_version=2)
        # Raw events come from the devices themselves (the XTEST pointer among them).
        self._d.screen().root.xinput_select_events([(xinput.AllDevices, xinput.RawButtonReleaseMask)])
        self._d.sync()
        self._raw_release = xinput.RawButtonRelease
        self.releases = 0

    def count(self):
        """Button releases seen so far."""
        while self._d.pending_events():
            e = self._d.next_event()
            if getattr(e, "evtype", None) == self._raw_release:
                self.releases += 1
        return self.releases

    def close(self):
        self._d.close()


class ActionWatch:
    """Counts the accessible actions performed in the program, as the
    accessibility bus carries them (Action.DoAction calls): Orca's left click
    where it presses an item through its action."""

    RULE = "type='method_call',interface='org.a11y.atspi.Action',member='DoAction'"

    def __init__(self, address):
        from gi.repository import Gio
        self._lock = threading.Lock()
        self.calls = 0
        self._monitor = a11y.BusMonitor(address, self.RULE, Gio.DBusMessageType.METHOD_CALL, self._seen)

    def _seen(self, message):
        if message.get_member() == "DoAction":
            with self._lock:
                self.calls += 1

    def count(self):
        with self._lock:
            return self.calls

    def close(self):
        self._monitor.close()


def orca_version():
    """Orca's major version, as `orca --version` says it ("Orca 48.1")."""
    out = subprocess.run(["orca", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, timeout=START_DEADLINE).stdout
    found = re.search(r"(\d+)\.\d+", out)
    if not found:
        raise RuntimeError("no version in orca --version: %r" % out)
    return int(found.group(1))


def keyboard_monitor(env):
    """Whether the compositor on env's session bus offers screen readers its
    keyboard monitor (KEYBOARD_MONITOR)."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                          KEYBOARD_MONITOR], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, check=True, timeout=START_DEADLINE).stdout
    return "true" in out  # (true,)


class ScreenReader(session.Helpers):
    prefix = "dulbet-orca-"
    started = 0  # Orcas started by this process, to name their debug logs

    def __init__(self, env, language=None, rate=SPEECH_RATE):
        super().__init__(env)
        self.language = language
        self.rate = rate
        self.desk = x11.Desktop(env)
        # In a Wayland session Orca hears the keys from the compositor.
        self.wayland = bool(env.get("WAYLAND_DISPLAY"))
        self._buttons = None
        self._actions = None
        self.version = None
        self._last_click = (0.0, None)  # when and where Orca last clicked
        self._last_key = (0.0, None)    # when and which key combination the learner last pressed

    # -- starting and stopping ------------------------------------------

    def start(self):
        self._make_dir()
        # A key held until Orca has acted must not repeat; a person's never does.
        self.desk.x.d.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self.desk.x.d.sync()
        try:
            if self.wayland and not keyboard_monitor(self.env):
                raise RuntimeError("the Wayland compositor offers no keyboard monitor (%s) through which "
                                   "Orca could hear the keys" % KEYBOARD_MONITOR)
            self._buttons = ButtonWatch(self.env)
            self.version = orca_version()
            # Only an Orca that clicks through the item's action is watched doing so.
            if self.version >= ORCA_CLICKS_BY_ACTION:
                self._actions = ActionWatch(self._a11y_address())
            self._start_speechd()
            self._start_orca()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        if self._buttons:
            self._buttons.close()
            self._buttons = None
        if self._actions:
            self._actions.close()
            self._actions = None
        super().stop()

    def _a11y_address(self):
        """The accessibility bus's address, from its launcher on the session bus."""
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                              "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
        return out.split("'")[1]  # ('unix:path=...,guid=...',)

    def _path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _check(self, name, proc):
        if proc.poll() is not None:
            raise RuntimeError("%s exited with status %s:\n%s" % (name, proc.returncode, self.log_of(name)))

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
        # Orca as installed, but for key echo, which many who use it turn off:
        # it says each command key's name ("slash") in a breath of its own
        # before the command's words, and the learner could not tell when Orca
        # is done answering a key.
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": {"enableKeyEcho": False}, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                                                "keybindings": {}}}}, f)
        env = dict(self.env, SPEECHD_ADDRESS=self.speechd_address, HOME=self._path(),
                   XDG_CONFIG_HOME=self._path("config"), XDG_DATA_HOME=self._path("data"),
                   XDG_RUNTIME_DIR=self._path(), PYTHONDONTWRITEBYTECODE="1")
        if self.wayland:
            # A Wayland client looks for the display's socket in its runtime
            # folder, which is Orca's own here: the socket is named by its path.
            env["WAYLAND_DISPLAY"] = os.path.join(self.env["XDG_RUNTIME_DIR"], self.env["WAYLAND_DISPLAY"])
        # In a PID namespace of its own, with its own /proc, Orca sees no other
        # Orca: it neither refuses to start beside the learner's own ("Another
        # screen reader process is already running") nor needs --replace,
        # which would end every other Orca of the user, the learner's too.
        argv = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "orca", "-u", prefs]
        if os.geteuid() != 0:
            argv[1:1] = ["--user", "--map-current-user"]
        if os.environ.get("DULBET_ORCA_DEBUG"):
            ScreenReader.started += 1
            argv += ["--debug-file", "%s.%d" % (os.environ["DULBET_ORCA_DEBUG"], ScreenReader.started)]
        proc = self._spawn("orca", argv, session.speaking(env, self.language))
        self.orca = proc

        def greeted():  # Orca says it is on once it listens
            self._check("orca", proc)
            return self.said()

        session.wait_until(greeted, START_DEADLINE, "Orca to start speaking")
        self.wait_quiet()

    def orca_pid(self):
        """Orca's own process, below the namespace's unshare."""
        path = "/proc/%d/task/%d/children" % (self.orca.pid, self.orca.pid)
        return session.wait_until(lambda: open(path).read().split(), START_DEADLINE, "Orca's process")[0]

    # -- what Orca says -------------------------------------------------

    def utterances(self):
        with open(self.speech_log, encoding="utf-8") as f:
            return [Utterance(json.loads(line)) for line in f if line.endswith("\n")]

    def mark(self):
        """A place in what Orca says, to listen from."""
        return len(self.utterances())

    def said(self, since=0):
        """The texts Orca began to say from the mark on."""
        return [u.text for u in self.utterances()[since:] if u.what == "said"]

    def heard(self, since=0):
        """The texts Orca said whole from the mark on: what a learner heard."""
        return [u.text for u in self.utterances()[since:] if u.what == "done"]

    def cut(self, since=0):
        """What Orca began to say from the mark on and stopped before the end."""
        return [u for u in self.utterances()[since:] if u.what == "cut"]

    def speaking(self):
        every = self.utterances()
        return sum(u.what == "said" for u in every) > sum(u.what != "said" for u in every)

    def wait_quiet(self, what="Orca to finish speaking"):
        try:
            session.wait_until(lambda: not self.speaking(), x11.DEADLINE, what)
        except TimeoutError as e:
            raise AssertionError("%s\n%s" % (e, self.transcript(max(0, self.mark() - 10)))) from None

    def wait_pause(self, pause=WAYLAND_PAUSE):
        """Waits until Orca has said nothing for `pause` seconds."""
        last = [self.mark(), time.monotonic()]

        def paused():
            now = self.mark()
            if now != last[0] or self.speaking():
                last[:] = [now, time.monotonic()]
            return time.monotonic() - last[1] >= pause

        self.wait_quiet()
        try:
            session.wait_until(paused, x11.DEADLINE, "a pause in what Orca says")
        except TimeoutError as e:
            raise AssertionError("%s\n%s" % (e, self.transcript(max(0, self.mark() - 10)))) from None

    def wait_heard(self, predicate, since, what):
        """Waits until predicate holds for the texts Orca has said whole from the
        mark on (words cut short are not heard) and Orca is quiet; returns them."""
        try:
            session.wait_until(lambda: predicate(self.heard(since)), x11.DEADLINE, what)
        except TimeoutError as e:
            raise AssertionError("%s; Orca said:\n%s" % (e, self.transcript(since))) from None
        self.wait_quiet()
        return self.heard(since)

    def transcript(self, since=0):
        """What happened to each utterance from the mark on, a line each."""
        return "\n".join(map(repr, self.utterances()[since:]))

    # -- the learner's keys ---------------------------------------------

    def hold(self, combo, until, what):
        """Presses the keys of combo, keeps them down until until() gives a true
        value, releases them and returns that value.

        A person holds a key for a tenth of a second or so, long after Orca has
        acted on the press. Orca acts inside the accessibility registry's call
        that tells it of the key; a release arriving while Orca is still at it
        (moving or clicking the pointer, which it asks of the same registry)
        stalls both, and the program then takes the key as typed."""
        codes = [self.desk.x.keycode(name) for name in combo.split("+")]
        # Orca takes a key pressed again within its interval for a double press
        # (KP_Begin twice spells the item): such a key is held back until the
        # interval has passed.
        last_time, last_combo = self._last_key
        if last_combo == combo and combo in DOUBLE_PRESS_KEYS:
            time.sleep(max(0.0, last_time + ORCA_DOUBLE_PRESS - time.monotonic()))
        if self.wayland:
            # Mutter tells Orca of a key by a signal and waits on nothing:
            # no release can stall Orca, and the stroke is whole at once.
            self.desk._keyboard_plugged_in()
            self.desk.input.keys([(c, True) for c in codes] + [(c, False) for c in reversed(codes)])
            self._last_key = (time.monotonic(), combo)
            return session.wait_until(until, x11.DEADLINE, what)
        self.desk.x.keys([(c, True) for c in codes])
        self._last_key = (time.monotonic(), combo)
        try:
            return session.wait_until(until, x11.DEADLINE, what)
        finally:
            self.desk.x.keys([(c, False) for c in reversed(codes)])

    def key(self, combo, tries=3):
        """A key stroke once Orca is quiet, and all that Orca says to it. Where
        all it said was cut short (Orca stops talking when the registry reports
        a click of its own late), the learner presses the key again, once Orca
        has paused: what cut the answer short may not have been said yet."""
        for attempt in range(tries):
            self.wait_quiet()
            if self.wayland or attempt:
                self.wait_pause()
            mark = self.mark()
            try:
                self.hold(combo, lambda: self.said(mark), "Orca to answer %s" % combo)
            except TimeoutError as e:
                raise AssertionError("%s; before that, Orca said:\n%s"
                                     % (e, self.transcript(max(0, mark - 12)))) from None
            self.wait_quiet()
            if self.heard(mark):
                return self.heard(mark)
        raise AssertionError("Orca's answers to %s were cut short each time:\n%s" % (combo, self.transcript(mark)))

    def find(self, item, limit=60):
        """A fresh flat review from the top left of the window, item by item,
        until the review cursor is on `item`; returns the words heard on the way.

        Orca 43 reviews a snapshot of the window, taken when the review began,
        and begins anew only when the focus moves. A screen that Orca went to by
        itself (when the registry reports its click late) is reviewed as the
        screen before it was, and one where an answer changed things as it was
        before the answer; so the learner begins each search with a fresh review
        (refresh). Orca reads the whole first line on going to the top; then
        each key reads one item: a picture whole, a button or a line of text a
        word at a time."""
        self.refresh()
        self.key(REVIEW_HOME)
        words = self.key(CURRENT_ITEM)[-1].split()
        target = item.split()
        while words[-len(target):] != target:
            if len(words) > limit:
                raise AssertionError("no %r in flat review; heard %r" % (item, words))
            words += self.key(NEXT_ITEM)[-1].split()
        return words

    def refresh(self):
        """Leaves flat review, or enters it anew: either way what is reviewed
        next is the window as it is now."""
        return self.key(REVIEW_TOGGLE)

    def click(self):
        """Clicks the reviewed item with Orca's keys; returns the mark to listen
        from for what the click brings.

        Orca 48 presses the item through its action: its left click alone, known
        done when the action reaches the program. Orca 43 clicks with the
        pointer: the learner routes the pointer there first, then clicks, known
        done when the X server has the button's release. The pointer is moved
        out of the way first: Orca 43 otherwise sometimes clicks again where it
        last was. A second click on the same item is held back until the
        double-click interval has passed, as in Desktop.click: the toolkit takes
        two quick clicks there for a double click."""
        self.wait_quiet()
        if self.version >= ORCA_CLICKS_BY_ACTION:
            mark = self.mark()
            actions, clicks = self._actions.count(), self._buttons.count()
            self.hold(LEFT_CLICK, lambda: self._actions.count() > actions or self._buttons.count() > clicks,
                      "Orca to click")
            return mark
        self.desk.x.move_pointer(0, 0, 0)
        self.desk.wait(lambda: self.desk.pointer() == (0, 0), "the pointer to move away")
        self.hold(ROUTE_POINTER, lambda: self.desk.pointer() != (0, 0), "Orca to route the pointer")
        here = self.desk.pointer()
        last_time, last_at = self._last_click
        if last_at and max(abs(here[0] - last_at[0]), abs(here[1] - last_at[1])) <= x11.DOUBLE_CLICK_DISTANCE:
            time.sleep(max(0.0, last_time + x11.DOUBLE_CLICK_INTERVAL - time.monotonic()))
        mark = self.mark()
        clicks = self._buttons.count()
        self.hold(LEFT_CLICK, lambda: self._buttons.count() > clicks, "Orca to click")
        self._last_click = (time.monotonic(), here)
        return mark


def main():
    """Starts the program and Orca on a desktop of their own and prints what Orca
    says, for a person to listen in: python3 screen_reader.py PROGRAM."""
    import time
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
