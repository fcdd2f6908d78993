#!/usr/bin/env python3
"""A private desktop for end-to-end runs: Xvfb, a window manager and a sound server,
or GNOME's Wayland session (Mutter's compositor with XWayland) and a sound server.

The sound server is PulseAudio, or with audio="pipewire" (--audio pipewire)
PipeWire with WirePlumber and its pulse server, on a private session bus; either
way with a null sink as the default sink, reached through PULSE_SERVER. GNOME's
session has PipeWire unless told otherwise, as Debian's GNOME does.

As a module:

    with Session() as s:
        subprocess.run([...], env=s.env)

As a command, to run anything (usually the test runner) inside one desktop:

    python3 session.py run -- python3 -m unittest discover -s tests/e2e -v

The command gets DISPLAY and PULSE_SERVER of the desktop, and also
DULBET_E2E_SESSION=1 so that the tests use this desktop instead of starting
their own (see shared()). The exit status is the command's.

The window manager is openbox unless Session(wm=...), `run --wm NAME` or the
environment variable DULBET_E2E_WM names another one of WINDOW_MANAGERS, or
GNOME_WAYLAND for GNOME's Wayland session.

Everything lives in one temporary folder that is removed at the end; the
servers are stopped on normal exit, on an exception, on Ctrl-C and on SIGTERM,
and they die with this process if it is killed outright.
"""

import argparse
import atexit
import ctypes
import glob
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SINK = "dulbet_null"
MONITOR = SINK + ".monitor"
SCREEN = (1280, 800, 24)
START_DEADLINE = 30.0  # seconds; generous, a loaded CI machine can be slow
STOP_DEADLINE = 10.0

_PR_SET_PDEATHSIG = 1

# The window managers a desktop can run: the command, and the name the manager
# gives its _NET_SUPPORTING_WM_CHECK window once it manages the screen.
# KWin draws frames only with a decoration plugin (kwin-style-breeze) and
# composites nothing under Xvfb.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "Openbox"),
    "xfwm4": (["xfwm4", "--compositor=off"], "Xfwm4"),
    "mutter": (["mutter", "--x11", "--replace", "--sm-disable"], "Mutter"),
    "metacity": (["metacity", "--replace", "--sm-disable", "--no-composite"], "Metacity"),
    "kwin": (["kwin_x11", "--replace"], "KWin"),
}
WM_START_DEADLINE = 120.0  # seconds; mutter and KWin take several on a loaded machine

# GNOME's Wayland session instead of Xvfb and an X11 window manager: Mutter as
# the Wayland compositor on a virtual monitor, headless, with XWayland, whose X
# windows it manages itself (its "--wayland" side, not "--x11"); and GNOME's
# settings daemon for X11 programs, which tells them the monitor's scale
# (Xft.dpi), as a GNOME session starts it with XWayland.
GNOME_WAYLAND = "gnome-wayland"
DESKTOPS = sorted(WINDOW_MANAGERS) + [GNOME_WAYLAND]
XSETTINGS = "/usr/libexec/gsd-xsettings"
# Mutter's name for its virtual monitor, which its monitor configuration goes by.
VIRTUAL_MONITOR = ("Meta-0", "MetaVendor", "MetaVirtualMonitor", "0x00")


def _die_with_parent():
    """preexec_fn: the child gets SIGTERM when the process that started it dies."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def stop_group(proc, timeout=STOP_DEADLINE):
    """Ends proc and the process group it leads (what it started): SIGTERM,
    then SIGKILL after timeout seconds."""
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


class Helpers:
    """Programs a fixture runs beside the desktop (a bus, a screen reader): each
    in a process group of its own, stopped with all it started, and its output
    in a log file of a temporary folder that is the fixture's own. A subclass
    sets env and starts them with _spawn in its start(); stop() ends them."""

    prefix = "dulbet-"

    def __init__(self, env):
        self.env = dict(env)
        self.dir = None
        self._procs = []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def _make_dir(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)

    def _spawn(self, name, argv, env=None, **kw):
        with open(os.path.join(self.dir, name + ".log"), "wb") as log:
            proc = subprocess.Popen(argv, env=self.env if env is None else env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=_die_with_parent, **kw)
        self._procs.append(proc)
        return proc

    def log_of(self, name, tail=4000):
        """The end of what the program started as `name` wrote."""
        try:
            with open(os.path.join(self.dir, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")[-tail:]
        except (OSError, TypeError):
            return ""

    def stop(self):
        while self._procs:
            stop_group(self._procs.pop())
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


def _accepts(path):
    """Whether a Unix socket at path takes a connection."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        try:
            sock.connect(path)
            return True
        except OSError:
            return False


def wait_until(predicate, timeout, what, interval=0.01, longest=0.2):
    """Polls predicate until it returns something true; returns that value.

    The pause between polls starts short and grows to `longest`: quick answers
    come quickly, and a slow one is not kept from its CPU by the polling.
    Raises TimeoutError naming `what` when the deadline passes; the predicate is
    asked once more at the deadline, however long the last poll took.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(min(interval, max(0.0, deadline - time.monotonic())))
        interval = min(longest, interval * 1.5)


def read_line(fd, what, exited, timeout):
    """The first line a starting server writes to fd (its address, its display),
    without the newline. exited() is asked when fd closes and returns a text on
    how the writer ended; raises naming `what` on a close or when timeout passes."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("%s did not report within %g s" % (what, timeout))
        if not select.select([fd], [], [], left)[0]:
            continue
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError("%s closed its pipe before a whole line: %s" % (what, exited()))
        line += chunk
    return line.decode().strip()


AUDIO = ("pulseaudio", "pipewire")


def x11_socket_folder():
    """/tmp/.X11-unix as X servers want it, sticky and open to all: XWayland listens
    there, and Mutter starts no XWayland while it is otherwise."""
    folder = "/tmp/.X11-unix"
    if not os.path.isdir(folder):
        os.makedirs(folder, exist_ok=True)
    if os.stat(folder).st_mode & 0o7777 != 0o1777:
        try:
            os.chmod(folder, 0o1777)
        except OSError as e:
            raise RuntimeError("%s must have mode 1777 for XWayland: %s" % (folder, e)) from e
    return folder


def speaking(env, language=None):
    """env with the desktop's language set to `language` (LANGUAGE, as desktops
    set it), or to English when None: a test hears the program's English unless
    it asks for another language, whatever the language of the machine."""
    env = dict(env)
    for var in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env.pop(var, None)
    env["LANG"] = "C.UTF-8"
    if language:
        env["LANGUAGE"] = language
    return env


def default_wm():
    return os.environ.get("DULBET_E2E_WM") or "openbox"


class Session:
    """Xvfb + a window manager + a sound server with a null sink, private to one temp folder;
    or GNOME's Wayland session (wm=GNOME_WAYLAND) + a sound server.

    audio is "pulseaudio", "pipewire", True for the desktop's own (PipeWire in
    GNOME, PulseAudio elsewhere), or None (also False) for no sound.

    GNOME's virtual monitor has `scale` device pixels to each of the desktop's
    (1 or 2; its monitor configuration, monitors.xml, says so), and is `screen`
    in the desktop's pixels. With scaled_framebuffer, Mutter lays the desktop
    out in those pixels and enlarges X11 windows itself (the experimental
    feature "scale-monitor-framebuffer", set through GSettings); without, as
    by default, XWayland's screen has the monitor's own pixels.
    """

    def __init__(self, screen=SCREEN, audio=True, keep_logs=False, wm=None, scale=1,
                 scaled_framebuffer=False):
        self.wm = wm or default_wm()
        if self.wm not in DESKTOPS:
            raise ValueError("unknown window manager %r; known: %s" % (self.wm, ", ".join(DESKTOPS)))
        if (scale != 1 or scaled_framebuffer) and self.wm != GNOME_WAYLAND:
            raise ValueError("a scaled monitor is set up in %s only" % GNOME_WAYLAND)
        if scale not in (1, 2):
            raise ValueError("scale is 1 or 2, not %r" % (scale,))
        self.screen = screen
        self.scale = scale
        self.scaled_framebuffer = scaled_framebuffer
        self.dbus_address = None
        if audio is True:
            audio = "pipewire" if self.wm == GNOME_WAYLAND else "pulseaudio"
        self.audio = audio or None
        if self.audio not in AUDIO + (None,):
            raise ValueError("audio is one of %s or None" % (AUDIO,))
        self.keep_logs = keep_logs
        self.dir = None
        self.display = None
        self.wayland_display = None  # GNOME's: its socket in the runtime folder
        self.xauthority = None       # XWayland's key file, for GNOME's
        self._input = None           # GNOME's pointer and keyboard (compositor.MutterInput)
        self.pulse_server = None
        self._procs = []  # (name, Popen) in start order
        self._logs = []

    # -- public ---------------------------------------------------------

    @property
    def env(self):
        """Environment for a program that should run on this desktop."""
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        if self.wayland_display:
            # As in a user's Wayland session: the program finds XWayland by itself.
            env.update(WAYLAND_DISPLAY=self.wayland_display, XDG_SESSION_TYPE="wayland",
                       XAUTHORITY=self.xauthority)
            env.pop("QT_QPA_PLATFORM", None)
        else:
            env.pop("WAYLAND_DISPLAY", None)
            env["QT_QPA_PLATFORM"] = "xcb"
        env["XDG_RUNTIME_DIR"] = os.path.join(self.dir, "run")
        if self.pulse_server:
            env["PULSE_SERVER"] = self.pulse_server
        else:
            env.pop("PULSE_SERVER", None)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        return speaking(env)

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="dulbet-e2e-")
        os.chmod(self.dir, 0o700)
        for sub in ("run", "home"):
            os.mkdir(os.path.join(self.dir, sub), 0o700)
        atexit.register(self.stop)
        try:
            self._start_dbus()
            if self.wm == GNOME_WAYLAND:
                self._start_gnome_wayland()
            else:
                self._start_x()
                self._start_wm()
            if self.audio == "pulseaudio":
                self._start_pulse()
            elif self.audio == "pipewire":
                self._start_pipewire()
        except BaseException:
            self.stop(failed=True)
            raise
        return self

    def stop(self, failed=False):
        """Stops the servers, last started first; safe to call more than once."""
        if self._input:
            self._input.close()
            self._input = None
        while self._procs:
            name, proc = self._procs.pop()
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(STOP_DEADLINE)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        for log in self._logs:
            log.close()
        self._logs = []
        if self.dir and os.path.isdir(self.dir):
            if failed or self.keep_logs:
                self._dump_logs()
            if not self.keep_logs:
                shutil.rmtree(self.dir, ignore_errors=True)
        self.dir = None

    def sound_server(self):
        """The process that serves PULSE_SERVER: PulseAudio, or PipeWire's pulse server."""
        name = {"pulseaudio": "pulseaudio", "pipewire": "pipewire-pulse"}[self.audio]
        return next(proc for started, proc in self._procs if started == name)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop(failed=exc[0] is not None)
        return False

    # -- servers --------------------------------------------------------

    def _spawn(self, name, argv, env=None, **kw):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        self._logs.append(log)
        proc = subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True,  # a Ctrl-C in the terminal reaches us, and we stop them in order
            preexec_fn=_die_with_parent, **kw)
        self._procs.append((name, proc))
        return proc

    def _exit_text(self, name, proc):
        rc = proc.poll()
        return "%s; log:\n%s" % ("still running" if rc is None else "exited with status %s" % rc,
                                  self._read_log(name))

    def _check_alive(self, name, proc):
        if proc.poll() is not None:
            raise RuntimeError("%s exited with status %s during start-up; log:\n%s"
                               % (name, proc.returncode, self._read_log(name)))

    def _start_x(self):
        r, w = os.pipe()
        try:
            w_, h_, d_ = self.screen
            proc = self._spawn("xvfb", [
                "Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (w_, h_, d_),
                "-nolisten", "tcp", "-noreset"], pass_fds=(w,))
            os.close(w)
            w = None
            # Xvfb writes the display number and a newline once it accepts connections.
            number = read_line(r, "Xvfb (-displayfd)", lambda: self._exit_text("xvfb", proc), START_DEADLINE)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.display = ":" + number

    def _start_dbus(self):
        """A session bus of its own, as every desktop session has: Mutter, KWin, xfwm4's
        settings and WirePlumber want one, and so does Qt's accessibility in the
        program. Without one, libdbus would start a bus itself, forking the
        many-threaded program, and a sanitized child can deadlock there before it
        runs dbus-launch (seen as a program that never shows its first window)."""
        env = self._private_env()
        r, w = os.pipe()
        try:
            proc = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=unix:path=%s" % os.path.join(env["XDG_RUNTIME_DIR"], "bus"),
                                        "--print-address=%d" % w], env=env, pass_fds=(w,))
            os.close(w)
            w = None
            self.dbus_address = read_line(r, "dbus-daemon (--print-address)",
                                          lambda: self._exit_text("dbus", proc), START_DEADLINE)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    def _start_wm(self):
        argv, wm_name = WINDOW_MANAGERS[self.wm]
        env = self._private_env()
        if self.dbus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        if self.wm == "kwin":
            env.update(QT_QPA_PLATFORM="xcb", KWIN_COMPOSE="N")
        self._wait_managed(self._spawn("wm", argv, env=env), wm_name, env)

    def _wait_managed(self, proc, wm_name, env):
        """Waits until the window manager that proc runs manages the screen."""
        def ready():
            self._check_alive("wm", proc)
            out = _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env)
            if "window id #" not in out:
                return False
            check = out.split("#")[1].split()[0]
            # The check window carries the manager's name once it has set itself up.
            return wm_name.lower() in _run(["xprop", "-id", check, "_NET_WM_NAME"], env).lower()

        wait_until(ready, WM_START_DEADLINE, "%s to manage the screen" % self.wm)

    def _start_gnome_wayland(self):
        x11_socket_folder()
        env = self._private_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        if self.scale != 1:
            self._configure_monitor(env["XDG_CONFIG_HOME"])
        if self.scaled_framebuffer:
            # Mutter reads it at start, from dconf on the session bus.
            subprocess.run(["gsettings", "set", "org.gnome.mutter", "experimental-features",
                            "['scale-monitor-framebuffer']"], env=env, check=True, timeout=START_DEADLINE)
        width, height, _ = self.screen
        proc = self._spawn("wm", ["mutter", "--wayland", "--headless", "--virtual-monitor",
                                  "%dx%d" % (width * self.scale, height * self.scale)], env=env)

        def started():
            # Mutter names its displays in its log and writes XWayland's key file
            # into the runtime folder before it starts XWayland.
            self._check_alive("wm", proc)
            with open(os.path.join(self.dir, "wm.log"), "rb") as f:
                log = f.read().decode(errors="replace")
            x = re.search(r"Using public X11 display (:\d+)", log)
            wayland = re.search(r"Using Wayland display name '([^']+)'", log)
            key = glob.glob(os.path.join(env["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))
            return x and wayland and key and (x.group(1), wayland.group(1), key[0])

        self.display, self.wayland_display, self.xauthority = wait_until(
            started, WM_START_DEADLINE, "Mutter to start XWayland")
        env.update(DISPLAY=self.display, XAUTHORITY=self.xauthority)
        self._wait_managed(proc, "Mutter", env)
        xsettings = self._spawn("xsettings", [XSETTINGS], env=env)

        # Where XWayland's screen has the monitor's own pixels, X11 programs are
        # told to draw that many to each of theirs.
        dpi = 96 * (1 if self.scaled_framebuffer else self.scale)

        def told():
            self._check_alive("xsettings", xsettings)
            # xprop shows the resources' tab as \t
            said = re.search(r"Xft\.dpi:\\t(\d+)", _run(["xprop", "-root", "RESOURCE_MANAGER"], env))
            return said and int(said.group(1)) == dpi

        wait_until(told, START_DEADLINE, "GNOME's settings daemon to tell X11 programs Xft.dpi %d" % dpi)
        # It starts the session's accessibility bus too, which is named on the
        # root window, where toolkits look for it first.
        def named():
            self._check_alive("xsettings", xsettings)
            return "AT_SPI_BUS(STRING)" in _run(["xprop", "-root", "AT_SPI_BUS"], env)

        wait_until(named, START_DEADLINE, "GNOME's accessibility bus")
        # The desktop's pointer and keyboard, there before any program starts
        # (compositor.MutterInput).
        import compositor
        self._input = compositor.MutterInput.shared(self.env)

    def _configure_monitor(self, config):
        """Mutter's monitor configuration: its virtual monitor at self.scale."""
        width, height, _ = self.screen
        names = "".join("<%s>%s</%s>" % (tag, value, tag) for tag, value in
                        zip(("connector", "vendor", "product", "serial"), VIRTUAL_MONITOR))
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "monitors.xml"), "w") as f:
            f.write('<monitors version="2"><configuration><logicalmonitor>'
                    "<x>0</x><y>0</y><scale>%d</scale><primary>yes</primary>"
                    "<monitor><monitorspec>%s</monitorspec>"
                    "<mode><width>%d</width><height>%d</height><rate>60.000</rate></mode>"
                    "</monitor></logicalmonitor></configuration></monitors>\n"
                    % (self.scale, names, width * self.scale, height * self.scale))

    def _start_pulse(self):
        sock = os.path.join(self.dir, "pulse.sock")
        argv = [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=no", "--log-target=stderr",
            "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % sock,
            "-L", "module-null-sink sink_name=%s" % SINK,
            "-L", "module-always-sink",
        ]
        env = self._private_env()
        env.pop("DISPLAY", None)  # nothing to do with X; keeps it from trying to start a D-Bus for it
        proc = self._spawn("pulseaudio", argv, env=env)
        self.pulse_server = "unix:" + sock
        env = self.env

        def ready():
            self._check_alive("pulseaudio", proc)
            return subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0

        wait_until(ready, START_DEADLINE, "pulseaudio to accept clients")
        subprocess.run(["pactl", "set-default-sink", SINK], env=env, check=True)
        info = _run(["pactl", "info"], env)
        if "Default Sink: " + SINK not in info:
            raise RuntimeError("null sink is not the default sink:\n" + info)

    def _start_pipewire(self):
        env = self._private_env()
        env.pop("DISPLAY", None)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        # The session manager and the pulse server are clients of the graph:
        # started before its socket listens, WirePlumber gives up at once
        # ("Failed to connect to PipeWire").
        pipewire = self._spawn("pipewire", ["pipewire"], env=env)
        graph = os.path.join(env["XDG_RUNTIME_DIR"], "pipewire-0")

        def listening():
            self._check_alive("pipewire", pipewire)
            return _accepts(graph)

        wait_until(listening, START_DEADLINE, "pipewire to listen")
        procs = [("pipewire", pipewire)] + [(name, self._spawn(name, [name], env=env))
                                            for name in ("wireplumber", "pipewire-pulse")]
        self.pulse_server = "unix:" + os.path.join(env["XDG_RUNTIME_DIR"], "pulse", "native")
        client = self.env

        def ready():
            for name, p in procs:
                self._check_alive(name, p)
            return subprocess.run(["pactl", "info"], env=client, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0

        wait_until(ready, START_DEADLINE, "pipewire-pulse to accept clients")
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + SINK],
                       env=client, check=True, stdout=subprocess.DEVNULL)

        def default_sink():
            # The session manager takes the new sink on in its own time.
            subprocess.run(["pactl", "set-default-sink", SINK], env=client,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return "Default Sink: " + SINK in _run(["pactl", "info"], client)

        wait_until(default_sink, START_DEADLINE, "the null sink to be the default sink", interval=0.2)

    def _private_env(self):
        """Environment for the servers: no user config, runtime files in the temp folder."""
        env = dict(os.environ)
        home = os.path.join(self.dir, "home")
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "run"))
        for var in ("DISPLAY", "XAUTHORITY", "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def _read_log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")[-4000:]
        except OSError:
            return ""

    def _dump_logs(self):
        for name in ("xvfb", "dbus", "wm", "xsettings", "pulseaudio", "pipewire", "wireplumber",
                     "pipewire-pulse"):
            text = self._read_log(name).strip()
            if text:
                sys.stderr.write("--- %s log ---\n%s\n" % (name, text))


def _run(argv, env):
    return subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout


# -- shared desktop for the tests -----------------------------------------

_shared = None


def shared():
    """The desktop for a test module.

    Under `session.py run` the desktop of the wrapper is used (nothing to
    stop); otherwise one is started here and stopped at interpreter exit, so a
    test module also runs on its own with plain `python3 -m unittest`.
    """
    global _shared
    if _shared is None:
        if os.environ.get("DULBET_E2E_SESSION") == "1":
            _shared = _Borrowed()
        else:
            _shared = Session().start()
    return _shared


class _Borrowed:
    """The desktop that an enclosing `session.py run` set up."""

    def __init__(self):
        self.display = os.environ["DISPLAY"]
        self.pulse_server = os.environ.get("PULSE_SERVER")
        self.env = speaking(os.environ)

    def stop(self, failed=False):
        pass


# -- command line ---------------------------------------------------------

def _raise_interrupt(signum, frame):
    raise KeyboardInterrupt


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="action", required=True)
    run = sub.add_parser("run", help="run CMD inside a fresh desktop and return its exit status")
    run.add_argument("--no-audio", action="store_true", help="start no sound server")
    run.add_argument("--audio", choices=AUDIO, default=None,
                     help="the sound server (pipewire in %s, else pulseaudio)" % GNOME_WAYLAND)
    run.add_argument("--wm", choices=DESKTOPS, default=None,
                     help="window manager (default: $DULBET_E2E_WM or openbox)")
    run.add_argument("--keep", action="store_true", help="keep the temp folder and print the server logs")
    run.add_argument("cmd", nargs=argparse.REMAINDER, help="-- CMD [ARG...]")
    args = ap.parse_args(argv)
    cmd = args.cmd[1:] if args.cmd[:1] == ["--"] else args.cmd
    if not cmd:
        ap.error("run needs a command after --")

    signal.signal(signal.SIGTERM, _raise_interrupt)
    session = Session(audio=None if args.no_audio else args.audio or True, keep_logs=args.keep, wm=args.wm)
    child = None
    try:
        session.start()
        env = session.env
        env["DULBET_E2E_SESSION"] = "1"
        env["DULBET_E2E_WM"] = session.wm
        sys.stderr.write("session: DISPLAY=%s PULSE_SERVER=%s window manager %s\n"
                         % (session.display, session.pulse_server or "-", session.wm))
        child = subprocess.Popen(cmd, env=env, preexec_fn=_die_with_parent)
        status = child.wait()
        return 128 - status if status < 0 else status  # killed by a signal: as a shell reports it
    except KeyboardInterrupt:
        if child is not None and child.poll() is None:
            child.terminate()
            try:
                child.wait(STOP_DEADLINE)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        return 130
    finally:
        if args.keep and session.dir:
            sys.stderr.write("session: kept %s\n" % session.dir)
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
