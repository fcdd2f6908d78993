#!/usr/bin/env python3
"""Builds the Debian package twice from one source and checks that the two are
the same byte for byte.

Usage: check_reproducible.py SOURCE_DIR [FFMPEG_SOURCE_DIR]

Each build copies the source (the files git knows, as they are in the work
tree) into a folder of its own, the second one later, deeper and under another
time zone and umask, and runs scripts/package.sh there. FFMPEG_SOURCE_DIR, an
unpacked FFmpeg source, is copied beside each copy so that neither build needs
the network. On a difference, diffoscope shows what differs.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
FFMPEG_SOURCE = None


def tracked_files(source):
    """The files of the source tree that a clean clone would hold, plus new ones."""
    if os.path.isdir(os.path.join(source, ".git")) or os.path.isfile(os.path.join(source, ".git")):
        out = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, check=True).stdout
        return [f for f in out.decode().split("\0") if f and os.path.lexists(os.path.join(source, f))]
    files = []
    for dirpath, dirnames, names in os.walk(source):
        dirnames[:] = [d for d in dirnames if not d.startswith("build")]
        files += [os.path.relpath(os.path.join(dirpath, n), source) for n in names]
    return files


def copy_source(dest):
    for rel in tracked_files(SOURCE):
        target = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, rel), target, follow_symlinks=False)


def copy_sources(folder):
    """Copies the source into FOLDER/src, and FFmpeg's into FOLDER/ffmpeg-source."""
    copy_source(os.path.join(folder, "src"))
    if FFMPEG_SOURCE:
        shutil.copytree(FFMPEG_SOURCE, os.path.join(folder, "ffmpeg-source"), symlinks=True)


def build_package(folder, env):
    """Builds the package from FOLDER's copies; returns its path."""
    src = os.path.join(folder, "src")
    args = ["bash", "scripts/package.sh", "build"]
    if FFMPEG_SOURCE:
        args.append("-DDULBET_FFMPEG_SOURCE=" + os.path.join(folder, "ffmpeg-source"))
    proc = subprocess.run(args, cwd=src, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if proc.returncode != 0:
        raise AssertionError("package build in %s failed (%d):\n%s" % (folder, proc.returncode, proc.stdout[-6000:]))
    debs = [f for f in os.listdir(os.path.join(src, "build")) if f.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError("expected one package in %s, got %s" % (folder, debs))
    return os.path.join(src, "build", debs[0])


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Reproducible(unittest.TestCase):
    def test_two_builds_give_the_same_package(self):
        with tempfile.TemporaryDirectory(prefix="dulbet-repro-") as tmp:
            first = os.path.join(tmp, "one")
            second = os.path.join(tmp, "second", "in-a-longer-folder")
            # Both copies first, so that both builds see the same source
            # even while someone edits the work tree.
            copy_sources(first)
            copy_sources(second)
            env = dict(os.environ)
            old_umask = os.umask(0o022)
            try:
                a = build_package(first, dict(env, TZ="UTC"))
                os.umask(0o002)
                b = build_package(second, dict(env, TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8"))
            finally:
                os.umask(old_umask)
            print("first:  %s  %s" % (sha256(a), os.path.relpath(a, tmp)))
            print("second: %s  %s" % (sha256(b), os.path.relpath(b, tmp)))
            if sha256(a) != sha256(b):
                diff = subprocess.run(["diffoscope", "--text", "-", "--max-report-size", "200000", a, b],
                                      capture_output=True, text=True)
                self.fail("the two packages differ:\n" + diff.stdout + diff.stderr)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        FFMPEG_SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
