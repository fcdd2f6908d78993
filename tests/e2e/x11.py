"""Driving and inspecting a program on a real X desktop (see session.py).

X goes through python-xlib (Debian's python3-xlib), which speaks the X protocol
itself. One standing connection answers the questions the tests ask all the
time (which windows there are, mapped or not, where, their properties, what
they show) and sends the input: XTEST events, which travel through the X
server, the window manager and the toolkit as a person's clicks and keys do.
Requests to the window manager are the client messages and configure requests
that a taskbar or a pager sends. Pictures are Pillow images (python3-pil), and
sound is recorded from the sound server with PulseAudio's parec.

Coordinates called "client" are relative to a window's client area, the ones
used in the screen layouts; "root" coordinates are relative to the desktop.
"""

import array
import atexit
import fcntl
import math
import os
import pty
import subprocess
import tempfile
import termios
import threading
import time
import weakref

try:
    import PIL.Image
    from Xlib import X, XK, Xatom, Xutil
    from Xlib.display import Display
    from Xlib.error import CatchError, XError
    from Xlib.ext import xtest  # noqa: F401 (adds xtest_fake_input to the display)
    from Xlib.protocol import display as xdisplay, event as xevent
except ImportError as e:
    raise ImportError("%s: the end-to-end harness needs python3-xlib and python3-pil "
                      "(scripts/install-deps.sh), which Debian installs for its own python3; "
                      "the build finds a Python that has them (DULBET_E2E_PYTHON in the CMake cache)"
                      % e) from e

from session import MONITOR, wait_until, _die_with_parent

# Key sym names beyond Latin-1: the keyboard's own (ISO_Level3_Shift for AltGr, the
# dead keys) and Esperanto's letters (ccircumflex, ubreve).
XK.load_keysym_group("xkb")
XK.load_keysym_group("latin3")

DEADLINE = 20.0  # seconds for anything to happen; failures show up as TimeoutError
# Qt's defaults (QPlatformTheme): two presses closer than this in time and place make a
# double click. The interval is padded for the time a click takes to travel.
DOUBLE_CLICK_INTERVAL = 0.6
DOUBLE_CLICK_DISTANCE = 5
# Between the events of one key stroke, and between key strokes, by the server's clock.
KEY_DELAY_MS = 20
# Between the pointer's steps in a drag, by the server's clock.
DRAG_STEP_MS = 50
# The last step of the pointer coming to rest, by the server's clock, as a hand
# brings it. Mutter 48.7 (Debian 13) under X11 lets go a press that follows at
# once the jump of the pointer onto a window (one just shown, most of all): it
# gives the press to no window, and the click is lost.
HAND_STEP_MS = 20
# A pointer moved through a compositor that the X server has not seen arrive by then is
# moved again (Desktop._compositor_pointer_at); arriving takes some milliseconds.
COMPOSITOR_NUDGE_AFTER = 0.5
# How far around a press the screen must show the window there before the pointer goes
# there (Desktop._shown_at): about a button's half.
SHOWN_REACH = 16
# Modifier names in key combinations ('alt+F4'), as the key syms they press.
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L",
             "super": "Super_L"}


class Desktop:
    """One X display (and its sound server), as given by an environment."""

    def __init__(self, env):
        self.env = dict(env)
        self._last_click = (0.0, None)
        self._x = None
        self._input = None

    @property
    def x(self):
        """The standing connection to the display (opened on first use, closed with
        the Desktop)."""
        if self._x is None:
            self._x = _Connection(self.env)
            weakref.finalize(self, self._x.close)
        return self._x

    @property
    def input(self):
        """Where the pointer and the keys are worked: XTEST on the standing connection,
        through the X server; under a Wayland compositor, the compositor, which
        passes it on to XWayland as it does a person's input (compositor.py)."""
        if self._input is None:
            if self.env.get("WAYLAND_DISPLAY"):
                import compositor
                self._input = compositor.MutterInput.shared(self.env)
            else:
                self._input = self.x
        return self._input

    # -- plumbing -------------------------------------------------------

    def _out(self, *argv, check=True):
        proc = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        if check and proc.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                       proc.stderr.strip()))
        return proc.stdout

    def wait(self, predicate, what, timeout=DEADLINE):
        return wait_until(predicate, timeout, what)

    # -- finding windows ------------------------------------------------

    def client_list(self):
        """Windows that the window manager manages (mapped top-levels), oldest first."""
        return self.x.ints(None, "_NET_CLIENT_LIST")

    def windows_of(self, pid):
        """The managed windows of process pid, oldest first."""
        return [w for w in self.client_list() if self.pid(w) == pid]

    def stacking(self):
        """Managed windows bottom to top."""
        return self.x.ints(None, "_NET_CLIENT_LIST_STACKING")

    def _lesson_top_levels(self):
        """The lesson's client windows, mapped or not."""
        return self.x.top_levels("dulbet")

    def screens(self, pid=None):
        """{role: window} for every top-level window that has a role, mapped or not.

        Hidden windows are found too (as long as the toolkit has created them).
        With pid, only windows whose _NET_WM_PID is pid.
        """
        found = {}
        for win in self._lesson_top_levels():
            role = self.role(win)
            if role is None:
                continue
            if pid is not None and self.pid(win) != pid:
                continue
            found[role] = win
        return found

    def window(self, role, pid=None):
        return self.screens(pid).get(role)

    def shown(self, role, pid=None):
        """The window with this role if it is viewable and managed, else None.

        A hidden screen's X window may be gone altogether (the toolkit is free
        to destroy it and make a new one, with a new id, when it is shown
        again), so look windows up by role rather than keeping their ids.
        """
        win = self.window(role, pid)
        if win and self.is_viewable(win) and win in self.client_list():
            return win
        return None

    def wait_shown(self, role, pid=None, timeout=DEADLINE):
        """Waits until the window with this role is shown; returns it."""
        return self.wait(lambda: self.shown(role, pid), "window %s to be shown" % role, timeout)

    def wait_hidden(self, role, pid=None, timeout=DEADLINE):
        """Waits until no window with this role is shown."""
        self.wait(lambda: not self.shown(role, pid), "window %s to be hidden" % role, timeout)

    def wait_active(self, win, timeout=DEADLINE):
        self.wait(lambda: self.active_window() == win, "window 0x%x to be active" % win, timeout)

    # -- properties -----------------------------------------------------
    # win None means the root window. A window that is gone has no properties.

    def ints(self, win, name):
        """The values of a 32-bit property (CARDINAL, WINDOW, ATOM, ...); [] if there is none."""
        return self.x.ints(win, name)

    def name(self, win):
        return (self.x.strings(win, "WM_NAME") or [None])[0]

    def wm_class(self, win):
        return self.x.strings(win, "WM_CLASS")

    def role(self, win):
        return (self.x.strings(win, "WM_WINDOW_ROLE") or [None])[0]

    def pid(self, win):
        v = self.x.ints(win, "_NET_WM_PID")
        return v[0] if v else None

    def transient_for(self, win):
        v = self.x.ints(win, "WM_TRANSIENT_FOR")
        return v[0] if v else None

    def normal_hints(self, win):
        """WM_NORMAL_HINTS as a dict of the fields the program set: sizes as (w, h) under
        'min', 'max', 'base' and 'inc', and 'gravity' as X's number for it."""
        hints = self.x.normal_hints(win)
        if hints is None:
            return {}
        fields = {"min": (Xutil.PMinSize, hints.min_width, hints.min_height),
                  "max": (Xutil.PMaxSize, hints.max_width, hints.max_height),
                  "base": (Xutil.PBaseSize, hints.base_width, hints.base_height),
                  "inc": (Xutil.PResizeInc, hints.width_inc, hints.height_inc)}
        found = {key: (w, h) for key, (flag, w, h) in fields.items() if hints.flags & flag}
        if hints.flags & Xutil.PWinGravity:
            found["gravity"] = hints.win_gravity
        return found

    def frame_extents(self, win):
        """(left, right, top, bottom) of the window manager's frame."""
        v = self.x.ints(win, "_NET_FRAME_EXTENTS")
        return tuple(v) if len(v) == 4 else None

    def _atom_names(self, win, name, prefix):
        return [n[len(prefix):] if n.startswith(prefix) else n
                for n in map(self.x.atom_name, self.x.ints(win, name))]

    def allowed_actions(self, win):
        """Set of _NET_WM_ALLOWED_ACTIONS without the prefix: {'MOVE', 'CLOSE', ...}."""
        return set(self._atom_names(win, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_"))

    def wm_state(self, win):
        """Set of _NET_WM_STATE without the prefix: {'ABOVE', 'MODAL', ...}."""
        return set(self._atom_names(win, "_NET_WM_STATE", "_NET_WM_STATE_"))

    def window_type(self, win):
        return self._atom_names(win, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_")

    def has_icon(self, win):
        """Whether the window offers an icon in _NET_WM_ICON (one of some width and height)."""
        return len([n for n in self.x.ints(win, "_NET_WM_ICON", length=2) if n > 0]) == 2

    def workarea(self):
        """(x, y, width, height) of the current desktop's work area."""
        return tuple(self.x.ints(None, "_NET_WORKAREA")[:4])

    def display_size(self):
        return self.x.screen_size()

    def active_window(self):
        v = self.x.ints(None, "_NET_ACTIVE_WINDOW")
        return v[0] if v and v[0] else None

    def window_manager(self):
        """The window that the window manager names as its own (_NET_SUPPORTING_WM_CHECK),
        if it exists; None while no window manager has taken the screen."""
        v = self.x.ints(None, "_NET_SUPPORTING_WM_CHECK")
        return v[0] if v and self.exists(v[0]) else None

    # -- geometry -------------------------------------------------------

    def exists(self, win):
        return self.x.map_state(win) is not None

    def children(self, win):
        """The X windows inside win, as ids."""
        return self.x.children(win)

    def is_viewable(self, win):
        """Mapped with all its ancestors; False also when the window no longer exists."""
        return self.x.map_state(win) == X.IsViewable

    def geometry(self, win):
        """Client area (x, y, width, height) in root coordinates."""
        size, at = self.x.size(win), self.x.origin(win)
        if size is None or at is None:
            raise RuntimeError("no window 0x%x" % win)
        return at + size

    def frame_geometry(self, win):
        """Outer rectangle of the window including the frame, in root coordinates."""
        x, y, w, h = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    # -- input ----------------------------------------------------------

    def _pointer_at(self, x, y, delay_ms=0):
        """Moves the pointer to root (x, y) and waits until it is there."""
        if self.input is self.x:
            # From a pixel aside, and the last step at a hand's pace (HAND_STEP_MS).
            aside = (x + 1 if x == 0 else x - 1, y)
            self.input.move_pointer(*aside, delay_ms)
            self.input.move_pointer(x, y, max(delay_ms, HAND_STEP_MS))
            self.wait(lambda: self.pointer() == (x, y), "the pointer to reach %d,%d" % (x, y))
            return
        # Under a compositor the X server (XWayland) knows where the pointer is only from
        # what the compositor tells it while the pointer is over one of its windows, and
        # keeps the last position it was told when the pointer leaves them or the window
        # goes. A pointer that reads as already there may only be remembered: a click sent
        # then can reach the compositor before the window under the pointer does (one just
        # mapped), and is lost. So the pointer first goes one pixel aside and is seen there.
        aside = (x + 1 if x == 0 else x - 1, y)
        if self.pointer() == (x, y):
            self._compositor_pointer_at(aside, (x, y))
        self._compositor_pointer_at((x, y), aside, delay_ms)

    def _compositor_pointer_at(self, to, aside, delay_ms=0):
        """Moves the pointer to root `to` through the compositor and waits until the X
        server has it there. Mutter 48 (Debian 13) does not always tell XWayland of a
        pointer that came to rest over a window before the window took input (one just
        mapped): XWayland hears of it at the next motion only, so a pointer not there
        after a moment is moved to `aside` and back, as a hand would. (Not seen with
        Mutter 43, Debian 12.)"""
        self.input.move_pointer(*to, delay_ms=delay_ms)
        last = [time.monotonic()]

        def there():
            if self.pointer() == to:
                return True
            if time.monotonic() - last[0] >= COMPOSITOR_NUDGE_AFTER:
                self.input.move_pointer(*aside)
                self.input.move_pointer(*to)
                last[0] = time.monotonic()
            return False

        self.wait(there, "the pointer to reach %d,%d" % to)

    def pointer_to(self, win, x, y):
        """Moves the pointer to client (x, y) of win and waits until it is there."""
        ox, oy, _, _ = self.geometry(win)
        self._pointer_at(ox + x, oy + y)

    def pointer(self):
        """The pointer's root (x, y)."""
        return self.x.pointer()

    def _shown_at(self, win, x, y):
        """Waits until the screen shows win at its client (x, y) (y < 0: its title bar),
        before the pointer goes there to press. A compositing manager draws a window a
        frame or more after it is mapped, and Mutter 48 (Debian 13) under X11 gives a
        press to no window when it does not find the window in its own scene there: it
        lets the press go (XIAllowEvents SyncDevice, "Syncing events" in its log) and
        neither it nor the program sees it; on a title bar, the drag stops a step short.
        A person moves to what the screen shows, so the pointer does too. (Mutter 43,
        Debian 12, and the managers that do not composite are not seen to lose a press.)"""
        if self.input is not self.x:  # under a Wayland compositor the X screen is not what shows
            return
        ox, oy, _, _ = self.geometry(win)
        at = (ox + x, oy + y)
        if y < 0:  # on the title bar: the frame's, the top-level around win
            win = self.x.top_level_of(win)
        self.wait(lambda: self.x.shown_at(win, *at, SHOWN_REACH), "the screen to show window 0x%x at %d,%d"
                  % ((win,) + at))

    def click(self, win, x, y, button=1):
        """A real press and release at client (x, y) of win.

        A click that would fall within the double-click interval near the last one is
        held back until the interval has passed (as a learner clicking one button on
        two screens in a row does): the toolkit would take the two as a double click.
        """
        self._shown_at(win, x, y)
        self.pointer_to(win, x, y)
        here = self.pointer()
        last_time, last_at = self._last_click
        if (last_at and abs(here[0] - last_at[0]) <= DOUBLE_CLICK_DISTANCE
                and abs(here[1] - last_at[1]) <= DOUBLE_CLICK_DISTANCE):
            time.sleep(max(0.0, last_time + DOUBLE_CLICK_INTERVAL - time.monotonic()))
        self.input.buttons(button, True, False)
        # Read after the server took the click in: its time stamp is not later.
        self._last_click = (time.monotonic(), here)

    def double_click(self, win, x, y, button=1):
        """Two clicks 80 ms apart by the server's clock, however busy this side is."""
        self._shown_at(win, x, y)
        self.pointer_to(win, x, y)
        self.input.buttons(button, True, False, True, False, delay_ms=40)
        self._last_click = (time.monotonic(), self.pointer())

    def press(self, win, x, y, button=1):
        self._shown_at(win, x, y)
        self.pointer_to(win, x, y)
        self.input.buttons(button, True)
        self._last_click = (time.monotonic(), self.pointer())

    def release(self, win, x, y, button=1):
        """Moves to client (x, y) of win with the button held, then releases it."""
        self.pointer_to(win, x, y)
        self.input.buttons(button, False)

    def key(self, *keys):
        """Key strokes to the focused window, one after the other: key sym names ('Return',
        'Tab', 'a', 'F4'), or combinations with modifiers held ('alt+F4', 'ctrl+a')."""
        for combo in keys:
            codes = [self.x.keycode(MODIFIERS.get(n.lower(), n)) for n in combo.split("+")]
            self._keyboard_plugged_in()
            self.input.keys([(c, True) for c in codes] + [(c, False) for c in reversed(codes)], KEY_DELAY_MS)

    def type_text(self, text):
        """Types text, a key stroke for each character (with Shift where the keyboard
        has the character on its second level)."""
        for ch in text:
            code, shifted = self.x.keycode_of_char(ch)
            codes = [self.x.keycode("Shift_L"), code] if shifted else [code]
            self._keyboard_plugged_in()
            self.input.keys([(c, True) for c in codes] + [(c, False) for c in reversed(codes)], KEY_DELAY_MS)

    def _keyboard_plugged_in(self):
        """Under a compositor, the first time: Shift pressed until the X server has it
        down, then released. XWayland takes its keyboard in when the compositor sends
        the first key, and that key's press does not reach it (XWayland 24.1 under
        Mutter 48, Debian 13, and 22.1 under Mutter 43, Debian 12): the program
        would miss the first key stroke of a test."""
        if self.input is self.x or self.input.keyboard_seen:
            return
        shift = self.x.keycode("Shift_L")
        for down in (True, False):
            self.input.keys([(shift, down)])
            last = [time.monotonic()]

            def done():
                if self.x.key_down(shift) == down:
                    return True
                if time.monotonic() - last[0] >= COMPOSITOR_NUDGE_AFTER:
                    self.input.keys([(shift, not down), (shift, down)])
                    last[0] = time.monotonic()
                return False

            self.wait(done, "the X server to have Shift %s" % ("down" if down else "up"))
        self.input.keyboard_seen = True

    # -- window manager -------------------------------------------------

    def close(self, win):
        """Asks the window manager to close win (_NET_CLOSE_WINDOW), as its close box does:
        the window manager sends WM_DELETE_WINDOW to the program. The source is a pager's (2)."""
        self.x.message(None, win, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2])

    def send_delete(self, win):
        """Sends WM_DELETE_WINDOW to the program directly, bypassing the window manager."""
        self.x.message(win, win, "WM_PROTOCOLS", [self.x.atom("WM_DELETE_WINDOW"), X.CurrentTime])

    def activate(self, win):
        """Asks the window manager to activate win (raise and focus), as a pager or a
        taskbar does (_NET_ACTIVE_WINDOW, source 2), and waits until it is active and
        has the keyboard focus."""
        self.x.message(None, win, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime, 0])
        self.wait_active(win)
        self.wait(lambda: self.x.focus_in(win), "window 0x%x to have the keyboard focus" % win)

    def move(self, win, x, y):
        """Asks for the client area of win to move to root (x, y) and waits until it has.

        Qt windows use static gravity, so the request is for the client's own
        origin and the window manager keeps the frame around it.
        """
        self.x.configure(win, x=x, y=y)
        self.wait(lambda: self.geometry(win)[:2] == (x, y), "window 0x%x to move to %d,%d" % (win, x, y))

    def resize(self, win, width, height):
        """Asks for the client area of win to take this size (the window manager may refuse);
        returns at once."""
        self.x.configure(win, width=width, height=height)

    def drag_title(self, win, dx, dy):
        """Drags the window by its title bar with the mouse, as a person would."""
        x, y, w, _ = self.geometry(win)
        top = (self.frame_extents(win) or (0, 0, 0, 0))[2]
        if top <= 0:
            raise RuntimeError("window 0x%x has no title bar" % win)
        sx, sy = x + w // 2, y - (top + 1) // 2
        self._shown_at(win, sx - x, sy - y)
        self._pointer_at(sx, sy)
        self.input.buttons(1, True)
        want = (x + dx, y + dy)
        what = "window 0x%x to be dragged by %d,%d" % (win, dx, dy)
        try:
            # At a hand's pace: a window manager may take in one motion per frame at
            # most and drop the rest (Metacity does), the last one too if it came early.
            # Where the pointer is now is not asked: a compositor moving the window
            # keeps the pointer to itself, and XWayland does not see it move.
            steps = 8
            for i in range(1, steps + 1):
                self.input.move_pointer(sx + dx * i // steps, sy + dy * i // steps, DRAG_STEP_MS)
            # The button stays down until the window manager has caught up with
            # the pointer (a busy one may still be on its way).
            self.wait(lambda: self.geometry(win)[:2] == want, what)
        finally:
            self.input.buttons(1, False)
        self.wait(lambda: self.geometry(win)[:2] == want, what + " and dropped")
        # The window manager holds the pointer until it has taken the release in;
        # a press before that would still be its own.
        self.wait(lambda: not self.x.pointer_grabbed(), "the window manager to let go of the pointer")

    def reserve(self, left=0, right=0, top=0, bottom=0):
        """Puts a dock (a panel, like a taskbar) along the screen edges so that
        the work area shrinks by these many pixels; returns it, close() removes
        it. Each waits until the window manager has moved the work area."""
        width, height = self.display_size()
        # Before any dock, a window manager may publish no work area: the whole screen.
        whole = (0, 0, width, height)
        before = self.workarea() or whole
        dock = _Dock(self.env, width, height, left, right, top, bottom,
                     lambda: self.wait(lambda: (self.workarea() or whole) == before,
                                       "work area %s again" % (before,)))
        want = (left, top, width - left - right, height - top - bottom)
        try:
            self.wait(lambda: self.workarea() == want, "work area %s" % (want,))
        except BaseException:
            dock.close()
            raise
        return dock

    # -- pixels ---------------------------------------------------------

    def screenshot(self, win=None):
        """The client area of win (or the whole screen) as an Image.

        X keeps no hidden contents: what covers the window is what you get, so
        bring the window to the top first (activate()).
        """
        got = self.x.image(win)
        if got is None:
            raise RuntimeError("window 0x%x is not viewable: no screenshot" % win)
        return Image(got)


# -- the program under test ---------------------------------------------------

class Program:
    """The program run as a child with the desktop's environment.

    Its output goes to a log file that failure messages can quote. With
    terminal=True it is started as from a shell in a terminal: in a session of
    its own whose controlling terminal is a new pseudo-terminal, which is its
    standard input, output and error; what it writes there is logged too.
    """

    def __init__(self, argv, env, cwd=None, terminal=False):
        fd, self.log_path = tempfile.mkstemp(prefix="dulbet-e2e-", suffix=".log")
        self._log = os.fdopen(fd, "wb")
        self.tty = None
        self._copier = None
        if terminal:
            master, slave = pty.openpty()
            self.tty = os.ttyname(slave)

            def take_terminal():
                _die_with_parent()
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                         preexec_fn=take_terminal)
            os.close(slave)
            self._copier = threading.Thread(target=self._copy_terminal, args=(master,), daemon=True)
            self._copier.start()
        else:
            self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                         stdout=self._log, stderr=subprocess.STDOUT,
                                         preexec_fn=_die_with_parent)
        self.pid = self.proc.pid
        atexit.register(self.stop)

    def _copy_terminal(self, master):
        """Logs what the program writes to its terminal until the last writer is gone."""
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                self._log.write(chunk)
                self._log.flush()
        except OSError:  # EIO: every process on the terminal has closed it
            pass
        finally:
            os.close(master)

    def terminal_output(self):
        """The bytes the program wrote to its terminal, once it has ended and they are all in."""
        if self._copier:
            self._copier.join(DEADLINE)
        with open(self.log_path, "rb") as f:
            return f.read()

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=DEADLINE):
        """Exit status, waiting up to timeout; raises TimeoutError if it is still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError("program still running after %.0f s" % timeout) from None

    def output(self):
        if not self._copier:
            self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        """Ends the program if it still runs and removes its log."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self._copier:
            self._copier.join(DEADLINE)
        self._log.close()
        try:
            os.unlink(self.log_path)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


# -- sound ----------------------------------------------------------------------

RATE, CHANNELS = 44100, 2
BLOCK = RATE // 20  # 50 ms of frames


def levels(samples):
    """(rms, peak) of s16 samples, on the 0..32768 scale."""
    if not samples:
        return 0.0, 0
    return math.sqrt(sum(s * s for s in samples) / len(samples)), max(abs(s) for s in samples)


class SoundMonitor:
    """Records what is played into the null sink, from its monitor, while it is open.

    blocks holds (rms, peak) per 50 ms block as it arrives; wait_for_sound()
    returns as soon as a block is louder than the threshold.
    """

    def __init__(self, env, device=MONITOR):
        self.env = env
        self.blocks = []
        self.samples = array.array("h")
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=%d" % CHANNELS,
             "--latency-msec=20", "-d", device],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # parec is recording once the first block arrives (the null sink runs on a clock).
        wait_until(lambda: self.blocks or self.proc.poll() is not None, DEADLINE, "parec to start")
        if self.proc.poll() is not None:
            raise RuntimeError("parec exited with status %d" % self.proc.returncode)

    def _read(self):
        size = BLOCK * CHANNELS * 2
        while True:
            data = self.proc.stdout.read(size)
            if not data:
                return
            block = array.array("h")
            block.frombytes(data[:len(data) - len(data) % 2])
            with self._lock:
                self.samples.extend(block)
                self.blocks.append(levels(block))

    def peak(self):
        with self._lock:
            return max((p for _, p in self.blocks), default=0)

    def wait_for_sound(self, threshold=1000, timeout=DEADLINE):
        """Waits until some 50 ms block has an RMS above threshold; returns that block's (rms, peak)."""
        def loud():
            with self._lock:
                return next((b for b in self.blocks if b[0] > threshold), None)
        try:
            return wait_until(loud, timeout, "sound above RMS %d" % threshold)
        except TimeoutError as e:
            # Whether the sound server still answers, and who plays into it.
            server = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=DEADLINE)
            raise TimeoutError("%s (%d blocks recorded, loudest %d; the server's streams: %s)"
                               % (e, len(self.blocks), self.peak(), server.stdout.strip() or "none")) from None

    def stop(self):
        """Stops recording; returns (rms, peak) over everything recorded."""
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self._reader.join(5)
        self.proc.stdout.close()
        with self._lock:
            return levels(self.samples)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def record(env, seconds, device=MONITOR):
    """Records `seconds` from the null sink's monitor; returns (rms, peak)."""
    with SoundMonitor(env, device) as mon:
        time.sleep(seconds)
        return mon.stop()


# -- pictures -----------------------------------------------------------------

class Image:
    """A picture in RGB (a Pillow image, `picture`), read pixel by pixel in the
    tests' coordinates."""

    def __init__(self, picture):
        self.picture = picture if picture.mode == "RGB" else picture.convert("RGB")
        self.width, self.height = self.picture.size
        self._pixels = self.picture.load()
        self._rgb = None

    @classmethod
    def open(cls, path):
        """A picture file in any format that Pillow reads (PNG, PPM, ...)."""
        with PIL.Image.open(path) as picture:
            return cls(picture.convert("RGB"))

    @property
    def rgb(self):
        """The pixels as bytes, row by row, 3 bytes each."""
        if self._rgb is None:
            self._rgb = self.picture.tobytes()
        return self._rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d outside %dx%d" % (x, y, self.width, self.height))
        return self._pixels[x, y]

    def crop(self, x, y, w, h):
        return Image(self.picture.crop((x, y, x + w, y + h)))

    def colours(self):
        """{(r, g, b): count} over the whole picture."""
        return {colour: n for n, colour in self.picture.getcolors(self.width * self.height)}

    def save_png(self, path):
        """Writes the picture as PNG, to look at when a test fails."""
        self.picture.save(path, "PNG")


# -- the X connections ----------------------------------------------------------

def _open(env):
    """A python-xlib connection to env's display. python-xlib takes the display's
    key from the file that this process's XAUTHORITY names, and a desktop may
    keep its own (XWayland's under a Wayland compositor): env's is used."""
    saved = os.environ.get("XAUTHORITY")
    if env.get("XAUTHORITY"):
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
    try:
        # python-xlib keeps the extensions' event numbers in one table for all the
        # connections of a process, and two X servers may number them differently
        # (XWayland and Xvfb do): each connection gets a table of its own.
        xdisplay.Display.event_classes = xevent.event_class.copy()
        d = Display(env["DISPLAY"])
        d.display.event_classes = xdisplay.Display.event_classes
        return d
    finally:
        if saved is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = saved


class _Connection:
    """One open connection to the display for the questions the tests ask all the
    time (which windows are there and mapped, where, what they show) and for input
    through XTEST. Every answer is a round trip to the server, so it is current,
    and costs no process start: under load, starting a tool for every poll made
    the polls themselves the slow part.

    A window may be destroyed between two questions: that is an answer (None, or
    nothing), not a failure of the harness."""

    def __init__(self, env):
        self.d = _open(env)
        if not self.d.has_extension("XTEST"):
            raise RuntimeError("the X server at %s has no XTEST extension" % env["DISPLAY"])
        self.screen = self.d.screen()
        self.root = self.screen.root
        self._atoms = {}
        self._atom_names = {}
        self._classes = {}  # window -> whether its WM_CLASS names the program

    def close(self):
        """Closes the connection; where the desktop was stopped first, it is closed already."""
        try:
            self.d.close()
        except Exception:  # the server went first: nothing is left to close
            pass

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._atom_names:
            self._atom_names[atom] = self.d.get_atom_name(atom)
        return self._atom_names[atom]

    def window(self, win):
        return self.root if win is None else self.d.create_resource_object("window", win)

    # -- questions ------------------------------------------------------

    def property(self, win, name, length=1 << 16):
        """The property (with format, value and property_type), up to `length` 32-bit
        units of it; None when the window or the property is not there."""
        try:
            return self.window(win).get_property(self.atom(name), X.AnyPropertyType, 0, length)
        except XError:
            return None

    def strings(self, win, name):
        """A text property's strings (as many as it holds, separated by NULs)."""
        p = self.property(win, name)
        if p is None or p.format != 8:
            return []
        encoding = "latin-1" if p.property_type == Xatom.STRING else "utf-8"
        return p.value.decode(encoding, errors="replace").rstrip("\0").split("\0")

    def ints(self, win, name, length=1 << 16):
        """The values of a 32-bit property (CARDINAL, WINDOW, ATOM: all unsigned)."""
        p = self.property(win, name, length)
        return list(p.value) if p is not None and p.format == 32 else []

    def normal_hints(self, win):
        try:
            return self.window(win).get_wm_normal_hints()
        except XError:
            return None

    def children(self, win):
        try:
            return [c.id for c in self.window(win).query_tree().children]
        except XError:
            return []

    def top_levels(self, wm_class):
        """Client windows (those with a WM_CLASS naming wm_class): under the root while
        withdrawn, in the window manager's client list while managed. A window's class
        is asked once: it is set before the window is ever mapped and never changes."""
        want = wm_class.lower()
        found = []
        for win in dict.fromkeys(self.children(None) + self.ints(None, "_NET_CLIENT_LIST")):
            if win not in self._classes:
                names = self.strings(win, "WM_CLASS")
                if not names:
                    continue  # not a client (yet): asked again next time
                self._classes[win] = any(want in n.lower() for n in names)
            if self._classes[win]:
                found.append(win)
        return found

    def map_state(self, win):
        """X.IsUnmapped, X.IsUnviewable or X.IsViewable; None when win is gone."""
        try:
            return self.window(win).get_attributes().map_state
        except XError:
            return None

    def size(self, win):
        """(width, height) of win, None when it is gone."""
        try:
            g = self.window(win).get_geometry()
        except XError:
            return None
        return g.width, g.height

    def screen_size(self):
        return self.screen.width_in_pixels, self.screen.height_in_pixels

    def origin(self, win):
        """Root coordinates of win's (0, 0), or None when win is gone."""
        try:
            at = self.root.translate_coords(win, 0, 0)
        except XError:
            return None
        return at.x, at.y

    def pointer(self):
        at = self.root.query_pointer()
        return at.root_x, at.root_y

    def key_down(self, code):
        """Whether the server has key code down."""
        return bool(self.d.query_keymap()[code // 8] & (1 << code % 8))

    def focus_in(self, win):
        """Whether the keyboard focus is on win or a window inside it."""
        focus = self.d.get_input_focus().focus
        at = getattr(focus, "id", None)  # else PointerRoot or None
        try:
            while at and at != self.root.id:
                if at == win:
                    return True
                at = self.window(at).query_tree().parent.id
        except XError:
            pass
        return False

    def top_level_of(self, win):
        """The child of the root that holds win (its frame, where it has one)."""
        while True:
            parent = self.window(win).query_tree().parent.id
            if parent == self.root.id:
                return win
            win = parent

    def shown_at(self, win, x, y, reach):
        """Whether the screen shows, within reach pixels of root (x, y), what win holds
        itself there: with a compositing manager, whether it has drawn win there yet.
        True without one (the screen is the windows' own pixels)."""
        if not self.d.get_selection_owner(self.atom("_NET_WM_CM_S%d" % self.d.get_default_screen())):
            return True
        win = self.window(win)
        try:
            size = win.get_geometry()
            origin = self.root.translate_coords(win, 0, 0)
            width, height = self.screen_size()
            x0, y0 = max(x - reach, origin.x, 0), max(y - reach, origin.y, 0)
            x1 = min(x + reach + 1, origin.x + size.width, width)
            y1 = min(y + reach + 1, origin.y + size.height, height)
            if x1 <= x0 or y1 <= y0:  # nothing of win there
                return True
            own = win.get_image(x0 - origin.x, y0 - origin.y, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
            seen = self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
        except XError:  # the window went, or is not viewable (yet)
            return False
        a, b = own.data, seen.data
        if len(a) != len(b):
            raise RuntimeError("unexpected pixel layouts: depth %d and %d" % (own.depth, seen.depth))
        # Pixels at 32 bits, blue, green, red and (for a window with an alpha channel, such
        # as a frame with rounded corners) alpha: only opaque pixels must be the same.
        return all(a[i:i + 3] == b[i:i + 3] for i in range(0, len(a), 4)
                   if own.depth != 32 or a[i + 3] == 0xFF)

    def pointer_grabbed(self):
        """Whether another client holds the pointer: asked by trying to grab it (let go
        at once)."""
        status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                        X.CurrentTime)
        if status == X.GrabSuccess:
            self.d.ungrab_pointer(X.CurrentTime)
            self.d.sync()
        return status != X.GrabSuccess

    def image(self, win):
        """What the screen shows of win as a Pillow image; None if win is gone or not
        viewable (or not wholly on the screen)."""
        size = self.size(win)
        if size is None or self.map_state(win) != X.IsViewable:
            return None
        try:
            got = self.window(win).get_image(0, 0, size[0], size[1], X.ZPixmap, 0xFFFFFFFF)
        except XError:
            return None
        bits = next((f.bits_per_pixel for f in self.d.display.info.pixmap_formats if f.depth == got.depth), 0)
        visual = next((v for d in self.screen.allowed_depths for v in d.visuals if v.visual_id == got.visual),
                      None)
        order = self.d.display.info.image_byte_order
        if bits != 32 or order != X.LSBFirst or visual is None or visual.red_mask != 0xFF0000:
            raise RuntimeError("unexpected pixel layout: depth %d, %d bits, byte order %d, red %s"
                               % (got.depth, bits, order, visual and "%x" % visual.red_mask))
        return PIL.Image.frombytes("RGB", size, got.data, "raw", "BGRX")

    # -- requests -------------------------------------------------------
    # Each returns once the server has taken it in (a round trip): the time a caller
    # reads afterwards is never earlier than the server's own time stamps on the
    # events, which the double-click rule depends on.

    def _sync(self, catch):
        self.d.sync()
        return catch.get_error() is None

    def move_pointer(self, x, y, delay_ms=0):
        """Moves the pointer, delay_ms of the server's own time after the last event."""
        self.d.xtest_fake_input(X.MotionNotify, x=x, y=y, time=delay_ms or X.CurrentTime)
        self.d.sync()

    def buttons(self, button, *presses, delay_ms=0):
        """Button events in one go: True a press, False a release; each after the
        previous one by delay_ms of the server's own time."""
        for i, down in enumerate(presses):
            self.d.xtest_fake_input(X.ButtonPress if down else X.ButtonRelease, button,
                                    time=delay_ms if i else X.CurrentTime)
        self.d.sync()

    def keycode(self, keysym_name):
        keysym = XK.string_to_keysym(keysym_name)
        code = self.d.keysym_to_keycode(keysym) if keysym else 0
        if not code:
            raise ValueError("no key for %r on this keyboard" % keysym_name)
        return code

    def keycode_of_char(self, ch):
        """(keycode, whether Shift is needed) for a character the keyboard has."""
        special = {"\n": "Return", "\t": "Tab", " ": "space"}
        if ch in special:
            return self.keycode(special[ch]), False
        # Latin-1 characters are their own key syms; the rest of Unicode is offset.
        keysym = ord(ch) if 0x20 <= ord(ch) <= 0x7E or 0xA0 <= ord(ch) <= 0xFF else 0x1000000 + ord(ch)
        for code, index in self.d.keysym_to_keycodes(keysym):
            if index in (0, 1):
                return code, index == 1
        raise ValueError("no key for %r on this keyboard" % ch)

    def keys(self, events, delay_ms=0):
        """Key events in one go, (keycode, True for a press): each after the previous one
        by delay_ms of the server's own time."""
        for i, (code, down) in enumerate(events):
            self.d.xtest_fake_input(X.KeyPress if down else X.KeyRelease, code,
                                    time=delay_ms if i else X.CurrentTime)
        self.d.sync()

    def message(self, dest, win, message, data):
        """Sends a 32-bit client message about win; dest None means the root window,
        where the window manager listens. False if dest is gone."""
        ev = xevent.ClientMessage(window=win, client_type=self.atom(message),
                                  data=(32, (list(data) + [0] * 5)[:5]))
        if dest is None:
            target, mask = self.root, X.SubstructureRedirectMask | X.SubstructureNotifyMask
        else:
            target, mask = self.window(dest), X.NoEventMask
        catch = CatchError()
        target.send_event(ev, event_mask=mask, onerror=catch)
        return self._sync(catch)

    def configure(self, win, **changes):
        """A configure request for win (x, y, width, height): the window manager decides.
        False if win is gone."""
        catch = CatchError()
        self.window(win).configure(onerror=catch, **changes)
        return self._sync(catch)


class _Dock:
    """A window of type dock that reserves space at the screen edges (_NET_WM_STRUT).

    It lives as long as its own X connection, so close() removes it.
    """

    def __init__(self, env, width, height, left, right, top, bottom, gone):
        self._gone = gone  # waits until the window manager has taken the space back
        self._d = _open(env)
        screen = self._d.screen()
        # One window covering the reserved band of the first non-empty edge is enough:
        # the struts, not the window's size, decide the work area.
        x, y, w, h = ((0, 0, left, height) if left else (width - right, 0, right, height) if right
                      else (0, 0, width, top) if top else (0, height - bottom, width, bottom))
        w, h = max(w, 1), max(h, 1)
        win = screen.root.create_window(x, y, w, h, 0, screen.root_depth, background_pixel=0x404040)

        def put(name, kind, values):
            win.change_property(self._d.intern_atom(name), kind, 32, values)

        # Where it asked to be, so that the window manager does not place it (openbox
        # would centre it, over the windows under test): flags USPosition | USSize |
        # PPosition | PSize, then x, y, width and height, which ICCCM keeps for these.
        put("WM_NORMAL_HINTS", Xatom.WM_SIZE_HINTS,
            [Xutil.USPosition | Xutil.USSize | Xutil.PPosition | Xutil.PSize, x, y, w, h] + [0] * 13)
        put("_NET_WM_WINDOW_TYPE", Xatom.ATOM, [self._d.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
        put("_NET_WM_STRUT", Xatom.CARDINAL, [left, right, top, bottom])
        put("_NET_WM_STRUT_PARTIAL", Xatom.CARDINAL,
            [left, right, top, bottom,
             0, height - 1 if left else 0, 0, height - 1 if right else 0,
             0, width - 1 if top else 0, 0, width - 1 if bottom else 0])
        win.map()
        self._d.sync()

    def close(self):
        if self._d is not None:
            self._d.close()
            self._d = None
            self._gone()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
