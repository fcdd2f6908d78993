"""The command line: --help and --version answer and end the program, with or
without a display; the help speaks the desktop's language; Qt's own options
still reach Qt and other arguments are ignored; a session with only a Wayland
display gets one line and status 1."""

import os
import re
import subprocess
import unittest

import learner
import session
from learner import DULBET, Learner

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def setUpModule():
    learner.need_program()


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(dulbet VERSION ([0-9.]+)", f.read()).group(1)


def without_display(env):
    env = dict(env)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    return env


def run(args, env):
    return subprocess.run([DULBET] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=learner.x11.DEADLINE)


class CommandLineTest(unittest.TestCase):
    def test_help_and_version_answer_with_or_without_a_display(self):
        desktop = session.shared().env
        version = "dulbet %s\n" % project_version()
        for where, env in (("on a desktop", desktop), ("without a display", without_display(desktop))):
            for args, check in ((["--version"], lambda out: out == version),
                                (["--help"], lambda out: out.startswith("Usage: dulbet") and "--version" in out),
                                (["-platform", "xcb", "--version"], lambda out: out == version)):
                with self.subTest(where=where, args=args):
                    proc = run(args, env)
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                    self.assertTrue(check(proc.stdout), proc.stdout)
                    self.assertEqual(proc.stderr, "")

    def test_help_speaks_the_language_the_desktop_asks_for(self):
        # As Qt reads them: LANGUAGE first (a list), then LC_ALL, LC_MESSAGES and
        # LANG. The locales need not be installed: the program reads the names.
        # Each help lists the lesson's keys, the arrows by the name the language
        # gives them.
        cases = [({"LANGUAGE": "de"}, "Aufruf: dulbet [--help] [--version] [Qt-Optionen]", "Rechts"),
                 ({"LANGUAGE": "eo"}, "Uzo: dulbet [--help] [--version] [opcioj de Qt]", "Dekstren"),
                 ({"LC_ALL": "fr_FR.UTF-8"}, "Utilisation : dulbet [--help] [--version] [options de Qt]", "Droite"),
                 ({"LC_MESSAGES": "es_MX.UTF-8"}, "Uso: dulbet [--help] [--version] [opciones de Qt]", "Derecha"),
                 ({"LANG": "pt_BR.UTF-8"}, "Uso: dulbet [--help] [--version] [op\u00e7\u00f5es do Qt]", "Direita"),
                 ({"LANGUAGE": "en_GB:de"}, "Usage: dulbet [--help] [--version] [Qt options]", "Right"),
                 ({"LANGUAGE": "ja:fr"}, "Utilisation : dulbet [--help] [--version] [options de Qt]", "Droite"),
                 ({}, "Usage: dulbet [--help] [--version] [Qt options]", "Right")]
        for settings, usage, right in cases:
            with self.subTest(**settings):
                env = without_display(session.speaking(os.environ))
                env.update(settings)
                proc = run(["--help"], env)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stdout.splitlines()[0], usage)
                keys = proc.stdout.split("\n\n")[-1].splitlines()
                self.assertIn("Alt", keys[0])
                self.assertEqual([line.split()[0] for line in keys[1:3]], [right, {"Right": "Left", "Rechts": "Links",
                                 "Dekstren": "Maldekstren", "Droite": "Gauche", "Derecha": "Izquierda",
                                 "Direita": "Esquerda"}[right]])
                self.assertEqual(proc.stderr, "")

    def test_only_a_wayland_display_one_line_and_status_1(self):
        env = without_display(session.speaking(os.environ))
        env["WAYLAND_DISPLAY"] = "wayland-dulbet-absent"
        proc = run([], env)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
        self.assertIn("needs X11 or XWayland", proc.stderr)
        self.assertIn("wayland-dulbet-absent", proc.stderr)
        self.assertEqual(proc.stdout, "")

    def test_qt_options_reach_qt_and_other_arguments_are_ignored(self):
        desktop = session.shared().env
        env = without_display(desktop)
        lr = Learner(self, argv=[DULBET, "--lesson", "eo", "-display", desktop["DISPLAY"], "extra"], env=env)
        lr.win("zbfm01")
        lr.go("zbfm01")
        self.assertTrue(lr.app.running(), lr.app.output())


if __name__ == "__main__":
    unittest.main()
