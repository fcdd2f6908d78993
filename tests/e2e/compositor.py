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

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
CALL_DEADLINE_MS = 20000
# Linux's codes for the X buttons 1, 2 and 3.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
# X key codes are the kernel's plus 8.
X_KEYCODE_OFFSET = 8
# Further than any screen: a motion by this much leaves the pointer in the top-left corner.
FAR = 1e6
# Mutter's name for laying the monitors out in their own pixels (its default).
PHYSICAL_LAYOUT = 2


class MutterInput:
    """A remote desktop session of Mutter's, open as long as this object's bus
    connection. Motions are relative (absolute ones would need a screen cast of
    the monitor), from the top-left corner, where the pointer is pushed first:
    the position is kept here."""

    def __init__(self, env):
        address = env.get("DBUS_SESSION_BUS_ADDRESS")
        if not address:
            raise RuntimeError("input through Mutter needs the desktop's session bus "
                               "(DBUS_SESSION_BUS_ADDRESS)")
        self._bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        # Motions count the desktop's units. Where Mutter lays the monitor out in
        # its own pixels, XWayland's screen has those pixels, `scale` to a unit.
        _, _, monitors, layout = self._bus.call_sync(
            "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
            "org.gnome.Mutter.DisplayConfig", "GetCurrentState", None, None, Gio.DBusCallFlags.NONE,
            CALL_DEADLINE_MS, None).unpack()
        self._per_unit = monitors[0][2] if layout.get("layout-mode") == PHYSICAL_LAYOUT else 1.0
        (self._session,) = self._call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                                      None, "(o)")
        self._call(self._session, SESSION, "Start")
        self._at = (0.0, 0.0)
        self._notify("NotifyPointerMotionRelative", "(dd)", -FAR, -FAR)

    def _call(self, path, interface, method, args=None, reply="()"):
        return self._bus.call_sync(SERVICE, path, interface, method, args, GLib.VariantType(reply),
                                   Gio.DBusCallFlags.NONE, CALL_DEADLINE_MS, None).unpack()

    def _notify(self, method, signature, *args):
        self._call(self._session, SESSION, method, GLib.Variant(signature, args))

    def close(self):
        try:
            self._call(self._session, SESSION, "Stop")
            self._bus.close_sync(None)
        except GLib.Error:  # the compositor went first
            pass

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
    bus = Gio.DBusConnection.new_for_address_sync(
        env["DBUS_SESSION_BUS_ADDRESS"], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    cast = "org.gnome.Mutter.ScreenCast"

    def call(path, interface, method, args=None, reply="()"):
        return bus.call_sync(cast, path, interface, method, args, GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, CALL_DEADLINE_MS, None).unpack()

    (session,) = call("/org/gnome/Mutter/ScreenCast", cast, "CreateSession", GLib.Variant("(a{sv})", ({},)),
                      "(o)")
    (stream,) = call(session, cast + ".Session", "RecordMonitor",
                     GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})), "(o)")
    nodes = []
    bus.signal_subscribe(None, cast + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, lambda *args: nodes.append(args[-1].unpack()[0]))
    folder = tempfile.mkdtemp(prefix="dulbet-e2e-cast-")
    path = os.path.join(folder, "monitor.png")
    try:
        call(session, cast + ".Session", "Start")
        deadline = time.monotonic() + timeout
        context = GLib.MainContext.default()
        while not nodes:
            if time.monotonic() > deadline:
                raise TimeoutError("Mutter's screen cast named no PipeWire stream within %g s" % timeout)
            if not context.iteration(False):
                time.sleep(0.01)
        subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % nodes[0], "num-buffers=1", "!",
                        "videoconvert", "!", "pngenc", "!", "filesink", "location=" + path],
                       env=env, check=True, timeout=timeout, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return f.read()
    finally:
        try:
            call(session, cast + ".Session", "Stop")
        except GLib.Error:
            pass
        bus.close_sync(None)
        shutil.rmtree(folder, ignore_errors=True)
