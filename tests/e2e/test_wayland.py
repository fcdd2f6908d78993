"""A Wayland session: a real compositor (weston, headless) with XWayland, and
Qt's Wayland platform installed. The lesson runs through XWayland all the same,
so the title screen comes up as an X11 window, shown by the compositor, and is
the main window that owns the other screens.

Weston is started here with its own XDG_RUNTIME_DIR and socket; the lesson
gets WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland and XWayland's DISPLAY, and no
QT_QPA_PLATFORM, as in a user's Wayland session.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import learner
import session
import x11
from learner import DULBET, Learner

SIZE = (1280, 800)


def setUpModule():
    learner.need_program()


class Weston:
    """weston --backend=headless-backend.so --xwayland in a temp folder of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="dulbet-e2e-weston-")
        self.run = os.path.join(self.dir, "run")
        os.mkdir(self.run, 0o700)
        self.socket = "dulbet-e2e-%d" % os.getpid()
        self.log_path = os.path.join(self.dir, "weston.log")
        session.x11_socket_folder()  # XWayland listens there
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run, HOME=self.dir)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "PULSE_SERVER"):
            env.pop(var, None)
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + self.socket,
             "--width=%d" % SIZE[0], "--height=%d" % SIZE[1], "--idle-time=0", "--no-config", "--use-pixman", "--debug"],
            env=env, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=session._die_with_parent)
        try:
            number = session.wait_until(self._x_display, session.START_DEADLINE, "weston's XWayland display")
            self.display = ":" + number
            self.env = dict(env, DISPLAY=self.display, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
            self.env.pop("QT_QPA_PLATFORM", None)
            desk = x11.Desktop(self.env)
            # The first X client starts XWayland; weston's window manager then claims the screen.
            session.wait_until(lambda: self._alive() and desk.window_manager(),
                               session.START_DEADLINE, "weston's X11 window manager")
        except BaseException:
            self.stop()
            raise

    def _alive(self):
        if self.proc.poll() is not None:
            raise RuntimeError("weston exited with status %s:\n%s" % (self.proc.returncode, self.log()))
        return True

    def _x_display(self):
        self._alive()
        m = re.search(r"xserver listening on display :(\d+)", self.log())
        return m and m.group(1)

    def log(self):
        self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")[-4000:]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(session.STOP_DEADLINE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class XWaylandDesktop(x11.Desktop):
    """Weston's X11 window manager keeps no _NET_CLIENT_LIST and puts every managed
    window in a frame of its own: the lesson's windows are found by their class, and
    its mapped ones stand for the managed ones."""

    def _lesson_windows(self, visible):
        """The lesson's windows (viewable ones only, or all) wherever they are in the tree."""
        found, todo = [], self.children(None)
        while todo:
            win = todo.pop()
            todo.extend(self.children(win))
            if (any("dulbet" in c.lower() for c in self.wm_class(win))
                    and (not visible or self.is_viewable(win))):
                found.append(win)
        return found

    def client_list(self):
        return self._lesson_windows(True)

    def _lesson_top_levels(self):
        return self._lesson_windows(False)


class WaylandSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("weston", "Xwayland", "weston-screenshooter"):
            if not shutil.which(tool):
                raise AssertionError("%s is needed (apt-get install weston xwayland)" % tool)
        cls.weston = Weston()

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()

    def compositor_shot(self):
        """The compositor's whole output, as weston's own screenshooter takes it."""
        folder = tempfile.mkdtemp(prefix="dulbet-e2e-shot-", dir=self.weston.dir)
        subprocess.run(["weston-screenshooter"], env=self.weston.env, cwd=folder, check=True,
                       capture_output=True, timeout=x11.DEADLINE)
        (name,) = os.listdir(folder)
        return x11.Image.open(os.path.join(folder, name))

    def test_the_lesson_runs_through_xwayland_and_owns_its_screens(self):
        desk = XWaylandDesktop(self.weston.env)
        lr = Learner(self, desk=desk, argv=[DULBET], env=self.weston.env)
        title = lr.win("zbfm01")
        self.assertEqual(desk.geometry(title)[2:], learner.SIZE["zbfm01"])
        # Weston 10 puts new X11 windows where its own shell likes (inside a frame of
        # its own at the X origin), so the place cannot be read back here; placement
        # itself is tested under the X11 window managers.
        # The compositor shows it: the lesson's background on its output.
        shot = lr.wait(lambda: (lambda img: sum(learner.is_bg(img.pixel(x, y))
                                                for y in range(0, img.height, 4)
                                                for x in range(0, img.width, 4)) > 1000)(
            self.compositor_shot()), "the title screen on the compositor's output")
        self.assertTrue(shot)
        # The title screen is the main window: owned by no other screen, it owns the
        # screens that follow. (They cannot be opened here: weston's headless backend
        # has no input devices, and Xwayland 22.1 dies on an XTEST pointer motion
        # without a seat. Their ownership is shown under an X11 window manager.)
        self.assertNotIn(desk.transient_for(title), desk.screens(lr.app.pid).values())
        self.assertTrue(lr.app.running(), lr.app.output())


if __name__ == "__main__":
    unittest.main()
