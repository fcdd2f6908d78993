#!/usr/bin/env python3
"""Builds the Debian package with CPack and checks it as a user's system would.

Usage: check_package.py BUILD_DIR

- lintian reports no error and no warning (informational tags are printed);
- the program and every helper in it are stripped ELF files, and the decoder
  is not a sanitized build (its filter is in force);
- Depends lists what the program needs at run time, dpkg-shlibdeps' findings
  included;
- the desktop entry, the metainfo, the icons, the manual page, the changelog,
  the copyright file and the recordings are where a desktop looks for them,
  and appstreamcli accepts the installed tree as a whole;
- every language of packaging/po/LINGUAS is installed: the menu entry's and
  the metainfo's texts, the manual page, and the program's own (its help).
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import facts  # noqa: E402

BUILD = None
APP_ID = "org.dulbet.dulbet"
RUNTIME_NEEDS = ["qt6-qpa-plugins", "fonts-crosextra-carlito", "libqt6widgets6", "libpulse0", "libc6"]
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
# Each language with the first words of its help and of its manual page's name line.
SPOKEN = {"eo": ("Uzo: dulbet", "dulbet - unua leciono"),
          "de": ("Aufruf: dulbet", "dulbet - eine erste Lektion"),
          "fr": ("Utilisation : dulbet", "dulbet - une premi\u00e8re le\u00e7on"),
          "es": ("Uso: dulbet", "dulbet - una primera lecci\u00f3n"),
          "pt_BR": ("Uso: dulbet", "dulbet - uma primeira li\u00e7\u00e3o")}


def run(argv, **kw):
    proc = subprocess.run(argv, capture_output=True, text=True, **kw)
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr))
    return proc.stdout


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dulbet-package-")
        out = os.path.join(cls.tmp.name, "out")
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("expected one package, got %s" % debs)
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.tmp.name, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])
        cls.files = set()
        for line in run(["dpkg-deb", "-c", cls.deb]).splitlines():
            path = line.split()[5]
            cls.files.add(path[2:].rstrip("/") if path.startswith("./") else path)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_lintian_finds_no_error_and_no_warning(self):
        proc = subprocess.run(["lintian", "--display-info", "--allow-root", self.deb],
                              capture_output=True, text=True)
        print(proc.stdout, end="")
        tags = [l for l in proc.stdout.splitlines() if re.match(r"[A-Z]: ", l)]
        bad = [t for t in tags if not t.startswith(("I: ", "P: ", "X: ", "N: "))]
        self.assertEqual(bad, [], proc.stderr)
        self.assertIn(proc.returncode, (0, 2), proc.stderr)

    def test_every_program_file_is_stripped(self):
        elves = []
        for dirpath, _, names in os.walk(self.root):
            for n in names:
                path = os.path.join(dirpath, n)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        elves.append(path)
        self.assertIn(os.path.join(self.root, "usr", facts.PROGRAM), elves)
        for path in elves:
            desc = run(["file", "-b", path])
            self.assertIn(", stripped", desc, path)
            self.assertNotIn("with debug_info", desc, path)

    def test_the_decoder_is_the_one_that_shuts_itself_in(self):
        """A sanitized decoder runs without its system call filter: none may be packaged. The
        packaged one links no sanitizer runtime and says, at the opening of its answer, that
        its filter is in force."""
        decoder = os.path.join(self.root, "usr", facts.DECODER)
        dynamic = run(["readelf", "-d", decoder])
        self.assertNotRegex(dynamic, r"lib(asan|ubsan|tsan|lsan)", dynamic)
        answer = subprocess.run([decoder, "--budget=4096", "/nonexistent/dulbet.wma"], capture_output=True,
                                env={}, timeout=60)
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.assertEqual(answer.stdout[:9], b"DLBTPCM2\x01", "the opening: the filter is in force")

    def test_depends_lists_every_run_time_need(self):
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        for need in RUNTIME_NEEDS:
            self.assertIn(need, depends)

    def test_a_desktop_finds_everything_where_it_looks(self):
        share = "usr/share/"
        expected = (["usr/bin/dulbet", share + "applications/%s.desktop" % APP_ID,
                     share + "metainfo/%s.metainfo.xml" % APP_ID,
                     share + "icons/hicolor/scalable/apps/%s.svg" % APP_ID,
                     share + "man/man6/dulbet.6.gz", share + "doc/dulbet/changelog.gz",
                     share + "doc/dulbet/copyright"]
                    + [share + "icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]
                    + ["usr/%s/%s" % (facts.VEZIR, r) for r in facts.RECORDINGS])
        self.assertEqual([f for f in expected if f not in self.files], [])
        with open(os.path.join(self.root, share, "doc/dulbet/copyright")) as f:
            self.assertTrue(f.readline().startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        # The changelog's latest entry is this version.
        with gzip.open(os.path.join(self.root, share, "doc/dulbet/changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith("dulbet (%s) " % self.field("Version")))
        run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", self.root])

    def test_every_language_is_installed(self):
        self.assertEqual(sorted(facts.LANGUAGES), sorted(SPOKEN))
        share = os.path.join(self.root, "usr/share")
        with open(os.path.join(share, "applications", APP_ID + ".desktop"), encoding="utf-8") as f:
            entry = f.read()
        with open(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"), encoding="utf-8") as f:
            metainfo = f.read()
        for lang, (usage, name) in SPOKEN.items():
            with self.subTest(lang=lang):
                for key in ("GenericName", "Comment", "Keywords"):
                    self.assertIn("\n%s[%s]=" % (key, lang), entry)
                for element in ("summary", "p", "li"):
                    self.assertIn('<%s xml:lang="%s">' % (element, lang), metainfo)
                with gzip.open(os.path.join(share, "man", lang, "man6", "dulbet.6.gz"), "rt", encoding="utf-8") as f:
                    self.assertIn(name, f.read().replace("\\-", "-"))
                # The program carries its translations inside: the packaged one speaks them.
                env = dict(os.environ, LANGUAGE=lang, LANG="C.UTF-8")
                env.pop("LC_ALL", None)
                env.pop("LC_MESSAGES", None)
                help_text = run([os.path.join(self.root, "usr/bin/dulbet"), "--help"], env=env)
                self.assertTrue(help_text.startswith(usage), help_text)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
