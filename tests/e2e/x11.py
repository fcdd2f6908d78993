"""Driving and inspecting a program on a real X desktop (see session.py).

Everything goes through the ordinary X tools (xdotool, xprop, xwininfo, ImageMagick's import)
and PulseAudio's parec, plus a few direct libX11 calls through ctypes for the
client messages that no tool sends. Input is real: XTEST events from xdotool
that travel through the X server, the window manager and the toolkit.

Coordinates called "client" are relative to a window's client area, the ones
used in the screen layouts; "root" coordinates are relative to the desktop.
"""

import array
import atexit
import ctypes
import ctypes.util
import fcntl
import math
import os
import pty
import re
import struct
import subprocess
import tempfile
import termios
import threading
import time
import zlib

from session import MONITOR, wait_until, _die_with_parent

DEADLINE = 20.0  # seconds for anything to happen; failures show up as TimeoutError
# Qt's defaults (QPlatformTheme): two presses closer than this in time and place make a
# double click. The interval is padded for the time a click takes to travel.
DOUBLE_CLICK_INTERVAL = 0.6
DOUBLE_CLICK_DISTANCE = 5


class Desktop:
    """One X display (and its sound server), as given by an environment."""

    def __init__(self, env):
        self.env = dict(env)
        self._last_click = (0.0, None)
        self._x = None

    @property
    def x(self):
        """The standing connection to the display (opened on first use)."""
        if self._x is None:
            # Left open to the end: the process's exit closes it. Closing it then
            # ourselves would fail fatally where the desktop was stopped first.
            self._x = _XClient(self.env["DISPLAY"])
        return self._x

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

    def stacking(self):
        """Managed windows bottom to top."""
        return self.x.ints(None, "_NET_CLIENT_LIST_STACKING")

    def screens(self, pid=None):
        """{role: window} for every top-level window that has a role, mapped or not.

        Hidden windows are found too (as long as the toolkit has created them).
        With pid, only windows whose _NET_WM_PID is pid.
        """
        found = {}
        for win in self.x.top_levels("dulbet"):
            role = (self.x.strings(win, "WM_WINDOW_ROLE") or [None])[0]
            if role is None:
                continue
            if pid is not None and self.x.ints(win, "_NET_WM_PID") != [pid]:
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

    def props(self, win, *names):
        """Raw properties: {name: (type, value text, continuation lines)}; missing ones left out.

        win None means the root window.
        """
        where = ["-root"] if win is None else ["-id", str(win)]
        out = self._out("xprop", "-len", "4096", *where, *names, check=False)
        return _parse_xprop(out)

    def name(self, win):
        return _string(self.props(win, "WM_NAME").get("WM_NAME"))

    def net_name(self, win):
        return _string(self.props(win, "_NET_WM_NAME").get("_NET_WM_NAME"))

    def wm_class(self, win):
        return _strings(self.props(win, "WM_CLASS").get("WM_CLASS"))

    def role(self, win):
        return (self.x.strings(win, "WM_WINDOW_ROLE") or [None])[0]

    def pid(self, win):
        v = self.x.ints(win, "_NET_WM_PID")
        return v[0] if v else None

    def transient_for(self, win):
        v = self.x.ints(win, "WM_TRANSIENT_FOR")
        return v[0] if v else None

    def normal_hints(self, win):
        """WM_NORMAL_HINTS as a dict; sizes as (w, h): 'min', 'max', 'size', 'base', 'inc';
        'position' as (x, y); 'gravity' as text. Missing fields are left out."""
        p = self.props(win, "WM_NORMAL_HINTS").get("WM_NORMAL_HINTS")
        hints = {}
        if not p:
            return hints
        keys = {"minimum size": "min", "maximum size": "max", "size": "size",
                "base size": "base", "resize increment": "inc", "location": "position"}
        for line in p[2]:
            line = line.strip()
            m = re.match(r"(?:program|user) specified (.+?): (-?\d+)(?: by|,) (-?\d+)$", line)
            if m and m.group(1) in keys:
                hints[keys[m.group(1)]] = (int(m.group(2)), int(m.group(3)))
            elif line.startswith("window gravity:"):
                hints["gravity"] = line.split(":", 1)[1].strip()
        return hints

    def frame_extents(self, win):
        """(left, right, top, bottom) of the window manager's frame."""
        v = self.x.ints(win, "_NET_FRAME_EXTENTS")
        return tuple(v) if len(v) == 4 else None

    def allowed_actions(self, win):
        """Set of _NET_WM_ALLOWED_ACTIONS without the prefix: {'MOVE', 'CLOSE', ...}."""
        p = self.props(win, "_NET_WM_ALLOWED_ACTIONS").get("_NET_WM_ALLOWED_ACTIONS")
        return {a.replace("_NET_WM_ACTION_", "") for a in _atoms(p)}

    def wm_state(self, win):
        """Set of _NET_WM_STATE without the prefix: {'ABOVE', 'MODAL', ...}."""
        p = self.props(win, "_NET_WM_STATE").get("_NET_WM_STATE")
        return {a.replace("_NET_WM_STATE_", "") for a in _atoms(p)}

    def window_type(self, win):
        p = self.props(win, "_NET_WM_WINDOW_TYPE").get("_NET_WM_WINDOW_TYPE")
        return [a.replace("_NET_WM_WINDOW_TYPE_", "") for a in _atoms(p)]

    def has_icon(self, win):
        """Whether the window offers an icon in _NET_WM_ICON."""
        out = self._out("xprop", "-len", "8", "-id", str(win), "-notype", "_NET_WM_ICON", check=False)
        return "not found" not in out and "Icon (" in out

    def workarea(self):
        """(x, y, width, height) of the current desktop's work area."""
        return tuple(self.x.ints(None, "_NET_WORKAREA")[:4])

    def display_size(self):
        a = self.x.attributes(self.x.root)
        return a.width, a.height

    def active_window(self):
        v = self.x.ints(None, "_NET_ACTIVE_WINDOW")
        return v[0] if v and v[0] else None

    def focus_window(self):
        """The window that has the X input focus."""
        out = self._out("xdotool", "getwindowfocus", check=False).strip()
        return int(out) if out.isdigit() else None

    # -- geometry -------------------------------------------------------

    def info(self, win):
        """xwininfo as a dict: x, y (client origin in root coordinates), width, height, map_state."""
        a, at = self.x.attributes(win), self.x.origin(win)
        if a is None or at is None:
            raise RuntimeError("no window 0x%x" % win)
        return {"x": at[0], "y": at[1], "width": a.width, "height": a.height,
                "map_state": ("IsUnMapped", "IsUnviewable", "IsViewable")[a.map_state]}

    def exists(self, win):
        return self.x.attributes(win) is not None

    def children(self, win):
        """The X windows inside win, as ids."""
        out = self._out("xwininfo", "-children", "-id", str(win))
        return [int(line.split()[0], 16) for line in out.splitlines() if line.strip().startswith("0x")]

    def is_viewable(self, win):
        """Mapped with all its ancestors; False also when the window no longer exists."""
        a = self.x.attributes(win)
        return a is not None and a.map_state == _IS_VIEWABLE

    def geometry(self, win):
        """Client area (x, y, width, height) in root coordinates."""
        i = self.info(win)
        return i["x"], i["y"], i["width"], i["height"]

    def frame_geometry(self, win):
        """Outer rectangle of the window including the frame, in root coordinates."""
        x, y, w, h = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    # -- input ----------------------------------------------------------

    def pointer_to(self, win, x, y):
        """Moves the pointer to client (x, y) of win and waits until it is there."""
        ox, oy, _, _ = self.geometry(win)
        self.x.move_pointer(ox + x, oy + y)
        self.wait(lambda: self.pointer() == (ox + x, oy + y), "the pointer to reach %d,%d" % (ox + x, oy + y))

    def pointer(self):
        """The pointer's root (x, y)."""
        return self.x.pointer()

    def click(self, win, x, y, button=1):
        """A real press and release at client (x, y) of win.

        A click that would fall within the double-click interval near the last one is
        held back until the interval has passed (as a learner clicking one button on
        two screens in a row does): the toolkit would take the two as a double click.
        """
        self.pointer_to(win, x, y)
        here = self.pointer()
        last_time, last_at = self._last_click
        if (last_at and abs(here[0] - last_at[0]) <= DOUBLE_CLICK_DISTANCE
                and abs(here[1] - last_at[1]) <= DOUBLE_CLICK_DISTANCE):
            time.sleep(max(0.0, last_time + DOUBLE_CLICK_INTERVAL - time.monotonic()))
        self.x.buttons(button, True, False)
        # Read after the server took the click in: its time stamp is not later.
        self._last_click = (time.monotonic(), here)

    def double_click(self, win, x, y, button=1):
        """Two clicks 80 ms apart by the server's clock, however busy this side is."""
        self.pointer_to(win, x, y)
        self.x.buttons(button, True, False, True, False, delay_ms=40)
        self._last_click = (time.monotonic(), self.pointer())

    def press(self, win, x, y, button=1):
        self.pointer_to(win, x, y)
        self.x.buttons(button, True)
        self._last_click = (time.monotonic(), self.pointer())

    def release(self, win, x, y, button=1):
        """Moves to client (x, y) of win with the button held, then releases it."""
        self.pointer_to(win, x, y)
        self.x.buttons(button, False)

    def key(self, *keys):
        """Key presses (xdotool key names: 'Return', 'Tab', 'a', 'alt+F4') to the focused window."""
        self._out("xdotool", "key", "--delay", "40", *keys)

    def type_text(self, text):
        self._out("xdotool", "type", "--delay", "40", text)

    # -- window manager -------------------------------------------------

    def close(self, win):
        """Asks the window manager to close win (_NET_CLOSE_WINDOW), as its close box does:
        the window manager sends WM_DELETE_WINDOW to the program."""
        _client_message(self.env["DISPLAY"], None, win, "_NET_CLOSE_WINDOW", [0, 2])

    def send_delete(self, win):
        """Sends WM_DELETE_WINDOW to the program directly, bypassing the window manager."""
        with _XDisplay(self.env["DISPLAY"]) as d:
            delete = d.atom("WM_DELETE_WINDOW")
        _client_message(self.env["DISPLAY"], win, win, "WM_PROTOCOLS", [delete, 0])

    def activate(self, win):
        """Asks the window manager to activate win (raise and focus) and waits for it."""
        self._out("xdotool", "windowactivate", "--sync", str(win))

    def move(self, win, x, y):
        """Asks for the client area of win to move to root (x, y) and waits until it has.

        Qt windows use static gravity, so the request is for the client's own
        origin and the window manager keeps the frame around it.
        """
        self._out("xdotool", "windowmove", "--sync", str(win), str(x), str(y))
        self.wait(lambda: self.geometry(win)[:2] == (x, y), "window 0x%x to move to %d,%d" % (win, x, y))

    def drag_title(self, win, dx, dy):
        """Drags the window by its title bar with the mouse, as a person would."""
        x, y, w, _ = self.geometry(win)
        top = (self.frame_extents(win) or (0, 0, 0, 0))[2]
        if top <= 0:
            raise RuntimeError("window 0x%x has no title bar" % win)
        sx, sy = x + w // 2, y - (top + 1) // 2
        self._out("xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1")
        steps = 8
        for i in range(1, steps + 1):
            self._out("xdotool", "mousemove", "--sync",
                      str(sx + dx * i // steps), str(sy + dy * i // steps))
        want = (x + dx, y + dy)
        what = "window 0x%x to be dragged by %d,%d" % (win, dx, dy)
        try:
            # The button stays down until the window manager has caught up with
            # the pointer (a busy one may still be on its way).
            self.wait(lambda: self.geometry(win)[:2] == want, what)
        finally:
            self._out("xdotool", "mouseup", "1")
        self.wait(lambda: self.geometry(win)[:2] == want, what + " and dropped")

    def reserve(self, left=0, right=0, top=0, bottom=0):
        """Puts a dock (a panel, like a taskbar) along the screen edges so that
        the work area shrinks by these many pixels; returns it, close() removes
        it. Waits until the window manager has moved the work area."""
        width, height = self.display_size()
        dock = _Dock(self.env["DISPLAY"], width, height, left, right, top, bottom)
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
        return Image(*got)


# -- the program under test ---------------------------------------------------

class Program:
    """The program run as a child with the desktop's environment.

    Its output goes to a log file that failure messages can quote. With
    terminal=True it is started as from a shell in a terminal: in a session of
    its own whose controlling terminal is a new pseudo-terminal, which is its
    standard input, output and error; what it writes there is logged too.
    """

    def __init__(self, argv, env, cwd=None, terminal=False):
        self.log_path = tempfile.mkstemp(prefix="dulbet-e2e-", suffix=".log")[1]
        self._log = open(self.log_path, "wb")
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


# -- pictures -----------------------------------------------------------------

class Image:
    """RGB pixels, row by row, 3 bytes each."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @classmethod
    def from_ppm(cls, data):
        """Decodes a binary PPM (P6) with 8-bit samples."""
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
        if magic != b"P6" or maxval != 255:
            raise ValueError("unsupported picture: %r with maximum %d" % (magic, maxval))
        pos += 1  # the single whitespace after the header
        return cls(width, height, data[pos:pos + width * height * 3])

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel %d,%d outside %dx%d" % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    get_pixel = pixel

    def crop(self, x, y, w, h):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def colours(self):
        """{(r, g, b): count} over the whole picture."""
        counts = {}
        for i in range(0, len(self.rgb), 3):
            c = tuple(self.rgb[i:i + 3])
            counts[c] = counts.get(c, 0) + 1
        return counts

    def count(self, colour):
        return self.colours().get(tuple(colour), 0)

    def save_png(self, path):
        """Writes the picture as PNG, to look at when a test fails."""
        raw = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw))
                    + chunk(b"IEND", b""))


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
        return wait_until(loud, timeout, "sound above RMS %d" % threshold)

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


# -- xprop output ---------------------------------------------------------------

_PROP_LINE = re.compile(r"^([A-Za-z0-9_]+)(?:\(([^)]*)\))?(?:\s=\s?(.*)|:\s*(.*))$")


def _parse_xprop(out):
    props, current = {}, None
    for line in out.splitlines():
        if line[:1] in ("\t", " ") and current is not None:
            current[2].append(line)
            continue
        m = _PROP_LINE.match(line)
        if not m:
            current = None
            continue
        name, typ, value, rest = m.groups()
        if rest is not None and ("not found" in rest or "no such atom" in rest):
            current = None
            continue
        current = (typ, value if value is not None else (rest or ""), [])
        props[name] = current
    return props


def _strings(p):
    if not p:
        return []
    return [re.sub(r"\\(.)", r"\1", s) for s in re.findall(r'"((?:[^"\\]|\\.)*)"', p[1])]


def _string(p):
    v = _strings(p)
    return v[0] if v else None


def _atoms(p):
    if not p:
        return []
    return [a.strip() for a in p[1].split(",") if a.strip()]


# -- client messages through libX11 --------------------------------------------

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY = 1 << 19
_SUBSTRUCTURE_REDIRECT = 1 << 20


class _XDisplay:
    _lib = None

    def __init__(self, name):
        if _XDisplay._lib is None:
            lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            lib.XOpenDisplay.restype = ctypes.c_void_p
            lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            lib.XInternAtom.restype = ctypes.c_ulong
            lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            lib.XDefaultRootWindow.restype = ctypes.c_ulong
            lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                       ctypes.POINTER(_XEvent)]
            lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            _XDisplay._lib = lib
        self.lib = _XDisplay._lib
        self.dpy = self.lib.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % name)

    def atom(self, name):
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.lib.XCloseDisplay(self.dpy)
        return False


class _Dock:
    """A window of type dock that reserves space at the screen edges (_NET_WM_STRUT).

    It lives as long as its own X connection, so close() removes it.
    """

    def __init__(self, display, width, height, left, right, top, bottom):
        self._x = _XDisplay(display)
        d, lib = self._x, self._x.lib
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 \
            + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        # One window covering the reserved band of the first non-empty edge is enough:
        # the struts, not the window's size, decide the work area.
        x, y, w, h = ((0, 0, left, height) if left else (width - right, 0, right, height) if right
                      else (0, 0, width, top) if top else (0, height - bottom, width, bottom))
        win = lib.XCreateSimpleWindow(d.dpy, lib.XDefaultRootWindow(d.dpy), x, y, max(w, 1),
                                      max(h, 1), 0, 0, 0x404040)

        def put(name, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            lib.XChangeProperty(d.dpy, win, d.atom(name), kind, 32, 0, data, len(values))

        # Where it asked to be, so that the window manager does not place it (openbox
        # would centre it, over the windows under test). 41: WM_SIZE_HINTS; flags
        # USPosition | USSize | PPosition | PSize, then x, y, width, height.
        put("WM_NORMAL_HINTS", 41, [15, x, y, max(w, 1), max(h, 1)] + [0] * 13)
        put("_NET_WM_WINDOW_TYPE", 4, [d.atom("_NET_WM_WINDOW_TYPE_DOCK")])  # 4: ATOM
        put("_NET_WM_STRUT", 6, [left, right, top, bottom])  # 6: CARDINAL
        put("_NET_WM_STRUT_PARTIAL", 6, [left, right, top, bottom,
                                         0, height - 1 if left else 0, 0, height - 1 if right else 0,
                                         0, width - 1 if top else 0, 0, width - 1 if bottom else 0])
        lib.XMapWindow(d.dpy, win)
        lib.XSync(d.dpy, 0)

    def close(self):
        if self._x is not None:
            self._x.__exit__()
            self._x = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _client_message(display, dest, win, message, data):
    """Sends a 32-bit client message about win; dest None means the root window,
    where the window manager listens."""
    with _XDisplay(display) as d:
        ev = _XEvent()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.send_event = 1
        ev.xclient.window = win
        ev.xclient.message_type = d.atom(message)
        ev.xclient.format = 32
        for i, v in enumerate(data):
            ev.xclient.l[i] = v
        if dest is None:
            target, mask = d.lib.XDefaultRootWindow(d.dpy), _SUBSTRUCTURE_REDIRECT | _SUBSTRUCTURE_NOTIFY
        else:
            target, mask = dest, 0
        if not d.lib.XSendEvent(d.dpy, target, 0, mask, ctypes.byref(ev)):
            raise RuntimeError("XSendEvent failed")
        d.lib.XSync(d.dpy, 0)


# -- a standing connection for the frequent questions and for input ------------

class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_IS_VIEWABLE = 2
_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF
_X_ERRORS = []  # (error code, request code) of failed requests; the default handler would exit


@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def _record_x_error(dpy, event):
    # XErrorEvent: type, display, resourceid, serial, error_code (unsigned char), request_code, ...
    raw = ctypes.cast(event, ctypes.POINTER(ctypes.c_ubyte))
    _X_ERRORS.append((raw[ctypes.sizeof(ctypes.c_long) * 4], raw[ctypes.sizeof(ctypes.c_long) * 4 + 1]))
    return 0


class _XClient:
    """One open connection to the display for the questions the tests ask all the
    time (which windows are there and mapped, where, what they show) and for
    pointer input through XTEST. Every answer is a round trip to the server, so it
    is current, and costs no process start: under load, starting xprop, xwininfo
    and xdotool for every poll made the polls themselves the slow part."""

    _lib = _tst = None

    def __init__(self, name):
        if _XClient._lib is None:
            lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            P, U, I, L = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long
            PU, PI = ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)
            sigs = {
                "XOpenDisplay": (P, [ctypes.c_char_p]), "XCloseDisplay": (I, [P]),
                "XSetErrorHandler": (P, [P]), "XSync": (I, [P, I]), "XFlush": (I, [P]),
                "XDefaultRootWindow": (U, [P]), "XInternAtom": (U, [P, ctypes.c_char_p, I]),
                "XGetWindowProperty": (I, [P, U, U, L, L, I, U, PU, PI, PU, PU,
                                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]),
                "XFree": (I, [P]),
                "XQueryTree": (I, [P, U, PU, PU, ctypes.POINTER(PU), ctypes.POINTER(ctypes.c_uint)]),
                "XGetWindowAttributes": (I, [P, U, ctypes.POINTER(_XWindowAttributes)]),
                "XTranslateCoordinates": (I, [P, U, U, I, I, PI, PI, PU]),
                "XQueryPointer": (I, [P, U, PU, PU, PI, PI, PI, PI, ctypes.POINTER(ctypes.c_uint)]),
                "XGetInputFocus": (I, [P, PU, PI]),
                "XGetImage": (ctypes.POINTER(_XImage), [P, U, I, I, ctypes.c_uint, ctypes.c_uint, U, I]),
                "XDestroyImage": (I, [ctypes.POINTER(_XImage)]),
            }
            for fn, (res, args) in sigs.items():
                getattr(lib, fn).restype, getattr(lib, fn).argtypes = res, args
            tst.XTestFakeMotionEvent.argtypes = [P, I, I, I, U]
            tst.XTestFakeButtonEvent.argtypes = [P, ctypes.c_uint, I, U]
            lib.XSetErrorHandler(ctypes.cast(_record_x_error, P))
            _XClient._lib, _XClient._tst = lib, tst
        self.lib, self.tst = _XClient._lib, _XClient._tst
        self.dpy = self.lib.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % name)
        self.root = self.lib.XDefaultRootWindow(self.dpy)
        self._atoms = {}
        self._classes = {}  # window -> whether its WM_CLASS names the program

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.lib.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def _ok(self, status):
        """Whether a request went through: the server may have destroyed the window
        in the meantime, which is an answer, not a failure of the harness. (Every
        request asked here waits for its reply, so its error has arrived by now.)"""
        failed = bool(_X_ERRORS)
        del _X_ERRORS[:]
        return status and not failed

    def property(self, win, name):
        """(format, values) of a property: bytes for format 8, a list of ints otherwise;
        None when the window or the property is not there."""
        kind, fmt, n, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = self.lib.XGetWindowProperty(self.dpy, win or self.root, self.atom(name), 0, 1 << 16, 0, 0,
                                             ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                                             ctypes.byref(after), ctypes.byref(data))
        if not self._ok(status == 0) or not kind.value:
            if data:
                self.lib.XFree(data)
            return None
        try:
            if fmt.value == 8:
                return 8, ctypes.string_at(data, n.value)
            item = ctypes.c_long if fmt.value == 32 else ctypes.c_short  # format 32 comes as C longs
            return fmt.value, list(ctypes.cast(data, ctypes.POINTER(item))[:n.value])
        finally:
            self.lib.XFree(data)

    def strings(self, win, name):
        p = self.property(win, name)
        return p[1].decode(errors="replace").rstrip("\0").split("\0") if p and p[0] == 8 else []

    def ints(self, win, name):
        """The values of a CARDINAL, WINDOW or ATOM property (all unsigned)."""
        p = self.property(win, name)
        return [v & 0xFFFFFFFF for v in p[1]] if p and p[0] == 32 else []

    def children(self, win):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._ok(self.lib.XQueryTree(self.dpy, win, ctypes.byref(root), ctypes.byref(parent),
                                            ctypes.byref(kids), ctypes.byref(n))):
            return []
        try:
            return list(kids[:n.value])
        finally:
            if kids:
                self.lib.XFree(kids)

    def top_levels(self, wm_class):
        """Client windows (those with a WM_CLASS naming wm_class): under the root while
        withdrawn, in the window manager's client list while managed. A window's class
        is asked once: it is set before the window is ever mapped and never changes."""
        want = wm_class.lower()
        found = []
        for win in dict.fromkeys(self.children(self.root) + self.ints(None, "_NET_CLIENT_LIST")):
            if win not in self._classes:
                names = self.strings(win, "WM_CLASS")
                if not names:
                    continue  # not a client (yet): asked again next time
                self._classes[win] = any(want in n.lower() for n in names)
            if self._classes[win]:
                found.append(win)
        return found

    def attributes(self, win):
        a = _XWindowAttributes()
        return a if self._ok(self.lib.XGetWindowAttributes(self.dpy, win, ctypes.byref(a))) else None

    def origin(self, win):
        """Root coordinates of win's (0, 0), or None when win is gone."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self._ok(self.lib.XTranslateCoordinates(self.dpy, win, self.root, 0, 0, ctypes.byref(x),
                                                       ctypes.byref(y), ctypes.byref(child))):
            return None
        return x.value, y.value

    def pointer(self):
        r, c = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
        self.lib.XQueryPointer(self.dpy, self.root, ctypes.byref(r), ctypes.byref(c), ctypes.byref(rx),
                               ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return rx.value, ry.value

    def focus(self):
        win, revert = ctypes.c_ulong(), ctypes.c_int()
        self.lib.XGetInputFocus(self.dpy, ctypes.byref(win), ctypes.byref(revert))
        return win.value

    # Input goes through XTEST, and every call returns once the server has taken
    # the events in (XSync): the time a caller reads afterwards is never earlier
    # than the events' own time stamps, which the double-click rule depends on.

    def move_pointer(self, x, y):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.lib.XSync(self.dpy, 0)

    def buttons(self, button, *presses, delay_ms=0):
        """Button events in one go: True a press, False a release; each after the
        previous one by delay_ms of the server's own time."""
        for i, down in enumerate(presses):
            self.tst.XTestFakeButtonEvent(self.dpy, button, int(down), delay_ms if i else 0)
        self.lib.XSync(self.dpy, 0)

    def image(self, win):
        """(width, height, RGB bytes) of what the screen shows of win; None if win is
        gone or not viewable."""
        a = self.attributes(win or self.root)
        if a is None or a.map_state != _IS_VIEWABLE:
            return None
        img = self.lib.XGetImage(self.dpy, win or self.root, 0, 0, a.width, a.height, _ALL_PLANES, _Z_PIXMAP)
        if not self._ok(bool(img)):
            return None
        try:
            im = img.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000:
                raise RuntimeError("unexpected pixel layout: %d bits, order %d, red %x"
                                   % (im.bits_per_pixel, im.byte_order, im.red_mask))
            w, h, bpl = im.width, im.height, im.bytes_per_line
            raw = ctypes.string_at(im.data, bpl * h)
        finally:
            self.lib.XDestroyImage(img)
        if bpl != w * 4:
            raw = b"".join(raw[y * bpl:y * bpl + w * 4] for y in range(h))
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]  # BGRX, little-endian
        return w, h, bytes(rgb)
