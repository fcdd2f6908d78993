"""Input through a Wayland compositor, as a person's mouse and keys reach it.

Under GNOME's Wayland session a click goes to Mutter first: it picks the
surface under the pointer, moves and focuses windows, and hands XWayland what
falls on an X window. XTEST input stays inside XWayland (22.1 passes none of it
to the compositor), so Mutter never sees it: a title bar dragged through XTEST
does not move. `MutterInput` sends the same pointer motions, buttons and keys
through Mutter's remote desktop interface (org.gnome.Mutter.RemoteDesktop) on
the desktop's session bus instead, with the methods of x11's XTEST connection.

`monitor_picture` takes what Mutter shows on its monitor, compositing and
enlarging included, through its screen cast interface and PipeWire.

It speaks D-Bus through GObject introspection (python3-gi).
"""

import os
import shutil
import subprocess
import tempfile
import time

try:
    from gi.repository import Gio, GLib
except ImportError as e:
    raise ImportError("%s: input through Mutter needs GObject introspection (python3-gi) "
                      "for the Python that runs the tests (DULBET_GI_PYTHON in the CMake cache)"
                      % e) from e

CALL_DEADLINE_MS = 20000
# Linux's codes for the X buttons 1, 2 and 3.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
# X key codes are the kernel's plus 8.
X_KEYCODE_OFFSET = 8
# Further than any screen: a motion by this much leaves the pointer in the top-left corner.
FAR = 1e6
# Mutter's name for laying the monitors out in their own pixels (its default).
PHYSICAL_LAYOUT = 2


class _Mutter:
    """A connection of our own to the desktop's session bus, for Mutter's interfaces:
    org.gnome.Mutter.NAME at /org/gnome/Mutter/NAME. A session that Mutter opens for a
    caller (remote desktop, screen cast) lasts as long as the caller's connection."""

    def __init__(self, env, what):
        address = env.get("DBUS_SESSION_BUS_ADDRESS")
        if not address:
            raise RuntimeError("%s needs the desktop's session bus (DBUS_SESSION_BUS_ADDRESS)" % what)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, name, method, args=None, reply="()", path=None, interface=None):
        """Calls method on Mutter's NAME, or on one of its objects (path, interface)."""
        service = "org.gnome.Mutter." + name
        return self.bus.call_sync(service, path or "/org/gnome/Mutter/" + name, interface or service, method,
                                  args, reply and GLib.VariantType(reply), Gio.DBusCallFlags.NONE,
                                  CALL_DEADLINE_MS, None).unpack()

    def close(self):
        try:
            self.bus.close_sync(None)
        except GLib.Error:  # the compositor went first
            pass


class MutterInput:
    """A remote desktop session of Mutter's. Motions are relative (absolute ones
    would need a screen cast of the monitor), from the top-left corner, where the
    pointer is pushed first: the position is kept here.

    Its pointer and keyboard are the desktop's: headless, Mutter has no others, and
    XWayland has a pointer and a keyboard only while some session has. One session
    stays open for each desktop (`shared`), as a person's mouse stays plugged in:
    when the last one closed, XWayland 24.1 (Debian 13) left its pointer floating,
    detached from the core pointer, and re-attached it when the next one started,
    and a program started in between (Qt 6.8) never took a click. XWayland 22.1
    (Debian 12) kept it attached."""

    _shared = {}  # the session bus's address -> the session kept open on it

    @classmethod
    def shared(cls, env):
        """The session kept open on the desktop's bus, started on first use; close()
        ends it (Session.stop does, before it stops Mutter)."""
        address = env.get("DBUS_SESSION_BUS_ADDRESS")
        if address not in cls._shared:
            cls._shared[address] = cls(env)
        return cls._shared[address]

    def __init__(self, env):
        self._address = env.get("DBUS_SESSION_BUS_ADDRESS")
        # XWayland has no keyboard until the first key comes (Desktop._keyboard_plugged_in).
        self.keyboard_seen = False
        self._mutter = _Mutter(env, "input through Mutter")
        # Motions count the desktop's units. Where Mutter lays the monitor out in
        # its own pixels, XWayland's screen has those pixels, `scale` to a unit.
        _, _, monitors, layout = self._mutter.call("DisplayConfig", "GetCurrentState", reply=None)
        self._per_unit = monitors[0][2] if layout.get("layout-mode") == PHYSICAL_LAYOUT else 1.0
        (self._session,) = self._mutter.call("RemoteDesktop", "CreateSession", reply="(o)")
        self._notify("Start")
        self._at = (0.0, 0.0)
        self._notify("NotifyPointerMotionRelative", "(dd)", -FAR, -FAR)

    def _notify(self, method, signature=None, *args):
        self._mutter.call("RemoteDesktop", method, signature and GLib.Variant(signature, args),
                          path=self._session, interface="org.gnome.Mutter.RemoteDesktop.Session")

    def close(self):
        if self._shared.get(self._address) is self:
            del self._shared[self._address]
        try:
            self._notify("Stop")
        except GLib.Error:  # the compositor went first
            pass
        self._mutter.close()

    # -- what x11's XTEST connection offers -----------------------------------

    def move_pointer(self, x, y, delay_ms=0):
        time.sleep(delay_ms / 1000)
        self._notify("NotifyPointerMotionRelative", "(dd)", (x - self._at[0]) / self._per_unit,
                     (y - self._at[1]) / self._per_unit)
        self._at = (x, y)

    def buttons(self, button, *presses, delay_ms=0):
        for i, down in enumerate(presses):
            if i:
                time.sleep(delay_ms / 1000)
            self._notify("NotifyPointerButton", "(ib)", BUTTONS[button], down)

    def keys(self, events, delay_ms=0):
        for i, (code, down) in enumerate(events):
            if i:
                time.sleep(delay_ms / 1000)
            self._notify("NotifyKeyboardKeycode", "(ub)", code - X_KEYCODE_OFFSET, down)


def monitor_picture(env, timeout=20.0):
    """One frame of Mutter's monitor as a PNG file's bytes: a screen cast of it
    (org.gnome.Mutter.ScreenCast), read by GStreamer's PipeWire source
    (gstreamer1.0-pipewire, gst-launch-1.0 from gstreamer1.0-tools). The desktop
    needs PipeWire."""
    mutter = _Mutter(env, "a screen cast")
    session = "org.gnome.Mutter.ScreenCast.Session"
    (path,) = mutter.call("ScreenCast", "CreateSession", GLib.Variant("(a{sv})", ({},)), "(o)")
    (stream,) = mutter.call("ScreenCast", "RecordMonitor",
                            GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})), "(o)",
                            path=path, interface=session)
    nodes = []
    mutter.bus.signal_subscribe(None, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", stream, None,
                                Gio.DBusSignalFlags.NONE, lambda *args: nodes.append(args[-1].unpack()[0]))
    folder = tempfile.mkdtemp(prefix="dulbet-e2e-cast-")
    picture = os.path.join(folder, "monitor.png")
    try:
        mutter.call("ScreenCast", "Start", path=path, interface=session)
        deadline = time.monotonic() + timeout
        context = GLib.MainContext.default()
        while not nodes:
            if time.monotonic() > deadline:
                raise TimeoutError("Mutter's screen cast named no PipeWire stream within %g s" % timeout)
            if not context.iteration(False):
                time.sleep(0.01)
        subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % nodes[0], "num-buffers=1", "!",
                        "videoconvert", "!", "pngenc", "!", "filesink", "location=" + picture],
                       env=env, check=True, timeout=timeout, stdout=subprocess.DEVNULL)
        with open(picture, "rb") as f:
            return f.read()
    finally:
        try:
            mutter.call("ScreenCast", "Stop", path=path, interface=session)
        except GLib.Error:
            pass
        mutter.close()
        shutil.rmtree(folder, ignore_errors=True)
