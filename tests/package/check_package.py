#!/usr/bin/env python3
"""Builds the Debian package with CPack and checks it as a user's system would.

Usage: check_package.py BUILD_DIR

- lintian reports no error and no warning (informational tags are printed);
- the program and every helper in it are stripped ELF files, and the decoder
  is not a sanitized build (its filter is in force);
- Depends names exactly what the program needs at run time: the package of
  every library that the program and its helper link, as dpkg-shlibdeps finds
  it on this release (Debian 13's libqt6core6t64 where Debian 12 has
  libqt6core6), and RUNTIME_NEEDS, which no linker sees;
- the desktop entry, the metainfo, the icons, the manual page, the changelog,
  the copyright file and the recordings are where a desktop looks for them,
  and appstreamcli accepts the installed tree as a whole (with the overrides
  given, and nothing found but what appstream_check.py accepts);
- every language of packaging/po/LINGUAS is installed: the menu entry's and
  the metainfo's texts, the manual page, and the program's own (its help).

Usage: check_package.py BUILD_DIR [--appstreamcli=PATH] [--override=TAG=SEVERITY...]
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import facts  # noqa: E402
import appstream_check  # noqa: E402

BUILD = None
APPSTREAMCLI = "appstreamcli"
APPSTREAM_OVERRIDES = []
APP_ID = "org.dulbet.dulbet"
# What the program needs at run time that no linker sees, named alike in
# Debian 12 and 13: the X11 platform plugin's package, the font that stands in
# for Calibri, and the sound output's libpulse, opened at run time. The
# libraries it links come from dpkg-shlibdeps, by each release's own names.
RUNTIME_NEEDS = ["qt6-qpa-plugins", "fonts-crosextra-carlito", "libpulse0"]
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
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

    def elves(self):
        """Every ELF file of the package."""
        elves = []
        for dirpath, _, names in os.walk(self.root):
            for n in names:
                path = os.path.join(dirpath, n)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        elves.append(path)
        return elves

    def test_every_program_file_is_stripped(self):
        elves = self.elves()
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
        linked = {}
        for path in self.elves():
            for lib in linked_libraries(path):
                linked.setdefault(owner_of(lib), []).append(os.path.basename(lib))
        self.assertIn("libc6", linked)
        self.assertEqual(sorted(depends), sorted(set(RUNTIME_NEEDS) | set(linked)),
                         "linked: %s; Depends: %s" % (linked, self.field("Depends")))
        # Each name is a package installed here, not only a name another provides.
        for package in depends:
            status = run(["dpkg-query", "-W", "-f=${db:Status-Status}", package])
            self.assertEqual(status, "installed", package)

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
        report, problems = appstream_check.check(
            [APPSTREAMCLI, "validate-tree", "--pedantic", "--no-net"] + APPSTREAM_OVERRIDES + [self.root])
        self.assertEqual(problems, [], report)

    def test_every_language_is_installed(self):
        self.assertEqual(sorted(facts.LANGUAGES), sorted(SPOKEN))
        share = os.path.join(self.root, "usr/share")
        with open(os.path.join(share, "applications", APP_ID + ".desktop"), encoding="utf-8") as f:
            entry = f.read()
        metainfo = ET.parse(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")).getroot()
        for lang, (usage, name) in SPOKEN.items():
            with self.subTest(lang=lang):
                for key in ("GenericName", "Comment", "Keywords"):
                    self.assertIn("\n%s[%s]=" % (key, lang), entry)
                # msgfmt --xml tags Brazilian Portuguese pt_BR in gettext 0.21
                # (Debian 12) and pt-BR, as BCP 47 writes it, in gettext 0.23
                # (Debian 13); AppStream reads both.
                for element in ("summary", "p", "li"):
                    tags = {e.get(XML_LANG).replace("-", "_") for e in metainfo.iter(element) if e.get(XML_LANG)}
                    self.assertIn(lang, tags, element)
                with gzip.open(os.path.join(share, "man", lang, "man6", "dulbet.6.gz"), "rt", encoding="utf-8") as f:
                    self.assertIn(name, f.read().replace("\\-", "-"))
                # The program carries its translations inside: the packaged one speaks them.
                env = dict(os.environ, LANGUAGE=lang, LANG="C.UTF-8")
                env.pop("LC_ALL", None)
                env.pop("LC_MESSAGES", None)
                help_text = run([os.path.join(self.root, "usr/bin/dulbet"), "--help"], env=env)
                self.assertTrue(help_text.startswith(usage), help_text)


def linked_libraries(path):
    """The files of the shared libraries that the ELF file PATH names as needed."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", run(["readelf", "-d", path]))
    found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", path]), re.M))
    missing = [n for n in needed if n not in found]
    if missing:
        raise AssertionError("%s: no library found for %s" % (path, missing))
    return [found[n] for n in needed]


def owner_of(library):
    """The installed package that holds LIBRARY, by whichever name dpkg knows it
    (/lib is /usr/lib on a merged /usr; Debian 12's dpkg lists most libraries under /lib)."""
    names = {library, os.path.realpath(library)}
    names |= {n[len("/usr"):] if n.startswith("/usr/") else "/usr" + n for n in set(names)}
    for name in sorted(names):
        proc = subprocess.run(["dpkg-query", "-S", name], capture_output=True, text=True)
        if proc.returncode == 0:
            return proc.stdout.split(":")[0].strip()
    raise AssertionError("no installed package holds %s" % library)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    while len(sys.argv) > 1 and sys.argv[1].startswith(("--appstreamcli=", "--override=")):
        arg = sys.argv.pop(1)
        if arg.startswith("--appstreamcli="):
            APPSTREAMCLI = arg.split("=", 1)[1] or APPSTREAMCLI
        else:
            APPSTREAM_OVERRIDES.append(arg)
    unittest.main(verbosity=2)
