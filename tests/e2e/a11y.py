"""An accessibility bus of our own, as a desktop with a screen reader has one.

`AccessibilityBus` starts a private D-Bus session bus and at-spi2-core's bus
launcher on it; the launcher starts the accessibility bus, and the registry
comes up on it when first asked. Its IsEnabled property is switched on, as a
screen reader does when it starts, so toolkits expose their applications.

    with AccessibilityBus(desk.env) as bus:
        program runs with bus.env; the test reads it through atspi()

A desktop that runs an accessibility bus of its own, named on its root window
(GNOME's session does: toolkits look there first), keeps it: that bus is
switched on through the desktop's session bus, as a screen reader there does,
and switched off again at the end.

`atspi()` gives GObject-introspection's Atspi bound to this bus (one bus per
process: libatspi connects once).
"""

import os
import subprocess

from session import Helpers, read_line, wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
START_DEADLINE = 30.0


class AccessibilityBus(Helpers):
    prefix = "dulbet-a11y-"

    def __init__(self, env):
        super().__init__(env)
        self.address = None  # of the accessibility bus
        self._desktops = False  # the desktop's own accessibility bus

    def start(self):
        self._make_dir()
        try:
            self._desktops = "AT_SPI_BUS(STRING)" in subprocess.run(
                ["xprop", "-root", "AT_SPI_BUS"], env=self.env, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True).stdout
            launcher = None
            if not self._desktops:
                self._start_session_bus()
                launcher = self._spawn("launcher", [LAUNCHER, "--launch-immediately"])
            self._switch_on(launcher)
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        if self._desktops:
            self._gdbus("--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "IsEnabled", "<false>")
            self._desktops = False
        # Each was started in a group of its own: the launcher's group holds the
        # accessibility bus and the registry it started.
        super().stop()

    def log(self):
        return "\n".join("--- %s ---\n%s" % (name, self.log_of(name, 3000)) for name in ("dbus", "launcher"))

    def _start_session_bus(self):
        r, w = os.pipe()
        try:
            proc = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--print-address=%d" % w], pass_fds=(w,))
            os.close(w)
            w = None
            address = read_line(r, "dbus-daemon (--print-address)",
                                lambda: "status %s; log:\n%s" % (proc.poll(), self.log()), START_DEADLINE)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        for var in ("AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            self.env.pop(var, None)

    def _gdbus(self, *args):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                               "--object-path", "/org/a11y/bus"] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def _switch_on(self, launcher):
        """Switches the accessibility bus on once it is there; `launcher` is ours, if we started it."""
        def address():
            if launcher is not None and launcher.poll() is not None:
                raise RuntimeError("at-spi-bus-launcher exited (%s):\n%s" % (launcher.returncode, self.log()))
            out = self._gdbus("--method", "org.a11y.Bus.GetAddress")
            # ('unix:path=...,guid=...',)
            return out.returncode == 0 and out.stdout.split("'")[1]

        self.address = wait_until(address, START_DEADLINE, "the accessibility bus")
        set_on = self._gdbus("--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                             "IsEnabled", "<true>")
        if set_on.returncode != 0:
            raise RuntimeError("could not switch accessibility on")

        def registry():
            return subprocess.run(
                ["gdbus", "call", "--address", self.address, "--dest", "org.a11y.atspi.Registry",
                 "--object-path", "/org/a11y/atspi/accessible/root", "--method",
                 "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible", "ChildCount"],
                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

        wait_until(registry, START_DEADLINE, "the accessibility registry")


_atspi = None


def atspi(bus):
    """The Atspi module connected to bus (the first bus asked for, for the whole process)."""
    global _atspi
    if _atspi is None:
        saved = {v: os.environ.get(v) for v in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["AT_SPI_BUS_ADDRESS"] = bus.address
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
            Atspi.init()
            # A slow machine must not turn a call into an error.
            Atspi.set_timeout(int(START_DEADLINE * 1000), int(START_DEADLINE * 1000))
            Atspi.get_desktop(0).get_child_count()  # connects now, while the addresses are set
        finally:
            for var, value in saved.items():
                if value is None:
                    os.environ.pop(var, None)
                else:
                    os.environ[var] = value
        _atspi = Atspi
    return _atspi


class BusMonitor:
    """A monitor of the bus at `address` for the messages that `rule` (a
    D-Bus match rule) matches: each incoming one of `message_type` (a
    Gio.DBusMessageType) goes to `seen` and no further. A monitor connection
    only listens: it may send nothing, so a call it sees is dropped
    unanswered."""

    def __init__(self, address, rule, message_type, seen):
        from gi.repository import Gio, GLib
        self._type, self._seen = message_type, seen
        self._bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._filter = self._bus.add_filter(self._take)
        self._bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                            "BecomeMonitor", GLib.Variant("(asu)", ([rule], 0)), None,
                            Gio.DBusCallFlags.NONE, int(START_DEADLINE * 1000), None)

    def _take(self, connection, message, incoming):
        if incoming and message.get_message_type() == self._type:
            self._seen(message)
            return None
        return message

    def close(self):
        self._bus.remove_filter(self._filter)
        self._bus.close_sync(None)
