#!/usr/bin/env python3
"""The package installs into a fresh minimal system of this release, works
there, and leaves nothing behind when purged.

Usage: check_install_purge.py BUILD_DIR

Builds the package with CPack, as check_package.py does. mmdebstrap then makes
a minbase system of the running release (VERSION_CODENAME of /etc/os-release)
with the package's dependencies, from the Debian archives that this system's
apt reads (apt-get indextargets) and with the settings by which this system's
apt reaches them (a proxy or relay: the settings of APT_REACH). In that system,
as a user would (this script again, as mmdebstrap's customize hook):

- every file, folder and link is recorded (type, mode, owner, and content or
  target);
- `apt-get install ./dulbet_*.deb` installs the package with nothing more to
  fetch, and what appeared is exactly the package's files;
- `dulbet --help` answers, and each program file of the package finds every
  library it needs;
- `apt-get purge dulbet` removes it; the system, recorded again, equals the
  first record, and dpkg knows no dulbet.

mmdebstrap mounts the system's /proc and /dev for the hook and takes them down
on every exit, SIGTERM included (it gets one if this script ends first), and
removes the system it made; everything is made in a new folder under /var/tmp,
which this script removes on every exit it sees. As root; the exit status is
77 where it cannot run (not root).
"""

import ctypes
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = None
# The settings of this system's apt that say how it reaches an archive.
APT_REACH = ["Acquire::http", "Acquire::https", "Acquire::ftp", "Acquire::socks", "Acquire::Retries",
             "Acquire::Check-Valid-Until", "Acquire::Check-Date"]
# Not part of a record: the kernel's and the run's own folders, and what apt
# and dpkg keep of their own work (downloads, lists, logs, dpkg's database,
# whose account of the package is checked by itself).
UNRECORDED = ["proc", "sys", "dev", "run", "tmp", "var/cache/apt", "var/lib/apt", "var/log", "var/lib/dpkg"]
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def run(argv, **kw):
    proc = subprocess.run(argv, capture_output=True, text=True, **kw)
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr))
    return proc.stdout


def release():
    with open("/etc/os-release") as f:
        m = re.search(r"^VERSION_CODENAME=\"?([a-z]+)", f.read(), re.M)
    if not m:
        raise AssertionError("/etc/os-release names no release")
    return m.group(1)


def archive_entries(codename):
    """sources.list lines for the Debian archives of CODENAME that this system's apt reads."""
    out = run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT) $(CODENAME)",
               "Identifier: Packages", "Target-Of: deb", "Origin: Debian"])
    suites = {}
    for line in out.splitlines():
        uri, suite, component, name = line.split()
        if name == codename or name.startswith(codename + "-"):
            suites.setdefault((uri, suite), set()).add(component)
    return ["deb %s %s %s" % (uri, suite, " ".join(sorted(c))) for (uri, suite), c in sorted(suites.items())]


def first_choices(depends):
    """The package names of a Depends field, the first of each set of alternatives."""
    return [d.split("|")[0].split()[0].split(":")[0] for d in depends.split(",") if d.strip()]


def die_with_parent():
    """In a child: SIGTERM when this script ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def run_group(argv, **kw):
    """Runs ARGV in a process group of its own; returns its exit status and its
    output. Should this script be stopped meanwhile, the group is stopped and
    waited for first."""
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True, preexec_fn=die_with_parent, **kw)
    try:
        out, _ = proc.communicate()
        return proc.returncode, out
    except BaseException:
        for sig, patience in ((signal.SIGTERM, 120), (signal.SIGKILL, 30)):
            if not signal_group(proc.pid, sig):
                break
            proc.wait()
            deadline = time.monotonic() + patience
            while signal_group(proc.pid, 0) and time.monotonic() < deadline:
                time.sleep(0.1)
        raise


def signal_group(pgid, sig):
    """Sends SIG to the process group PGID; False if none of it is left."""
    try:
        os.killpg(pgid, sig)
        return True
    except ProcessLookupError:
        return False


def mounts_under(folder):
    with open("/proc/self/mountinfo") as f:
        return [l.split()[4] for l in f if l.split()[4].startswith(folder.rstrip("/") + "/")]


# --- in the new system, as mmdebstrap's customize hook ---

def in_system(root, argv):
    proc = subprocess.run(["chroot", root, "env", "-i", "PATH=" + PATH, "HOME=/root", "LANG=C.UTF-8",
                           "DEBIAN_FRONTEND=noninteractive"] + argv, capture_output=True, text=True)
    if proc.returncode != 0:
        raise AssertionError("in the system, %s failed (%d):\n%s%s"
                             % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr))
    return proc.stdout


def record(root):
    """Every path of the system but UNRECORDED, with its type, mode, owner, and content or target."""
    seen = {}
    skip = {os.path.join(root, p) for p in UNRECORDED}
    for dirpath, dirnames, names in os.walk(root):
        dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) not in skip]
        for n in dirnames + names:
            path = os.path.join(dirpath, n)
            st = os.lstat(path)
            what = [stat.filemode(st.st_mode), st.st_uid, st.st_gid]
            if stat.S_ISLNK(st.st_mode):
                what.append(os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    what += [st.st_size, hashlib.sha256(f.read()).hexdigest()]
            seen["/" + os.path.relpath(path, root)] = what
    return seen


def differences(before, after):
    return {"added": sorted(set(after) - set(before)), "removed": sorted(set(before) - set(after)),
            "changed": sorted(p for p in set(before) & set(after) if before[p] != after[p])}


def hook(root, deb, report):
    """Installs, tries and purges the package DEB in the system ROOT; writes what it saw to REPORT."""
    seen = {}
    before = record(root)
    shutil.copy(deb, os.path.join(root, "tmp"))
    in_system(root, ["apt-get", "install", "--yes", "--no-install-recommends",
                     "/tmp/" + os.path.basename(deb)])
    installed = record(root)
    seen["state"] = in_system(root, ["dpkg-query", "-W", "-f=${db:Status-Status}", "dulbet"])
    seen["files"] = in_system(root, ["dpkg-query", "-L", "dulbet"]).split()
    seen["before"] = sorted(before)
    seen["installed"] = differences(before, installed)
    seen["help"] = in_system(root, ["dulbet", "--help"])
    seen["libraries"] = {}
    for path in sorted(seen["files"]):
        if path in installed and installed[path][0].startswith("-"):
            with open(os.path.join(root, path[1:]), "rb") as f:
                if f.read(4) == b"\x7fELF":
                    seen["libraries"][path] = in_system(root, ["ldd", path])
    in_system(root, ["apt-get", "purge", "--yes", "dulbet"])
    seen["purged"] = differences(before, record(root))
    proc = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${db:Status-Status}", "dulbet"],
                          capture_output=True, text=True)
    seen["state_after"] = proc.stdout if proc.returncode == 0 else None
    seen["info_after"] = [n for n in os.listdir(os.path.join(root, "var/lib/dpkg/info")) if n.startswith("dulbet.")]
    with open(report, "w") as f:
        json.dump(seen, f)


# --- the test ---

class InstallPurge(unittest.TestCase):
    maxDiff = None

    def test_installs_works_and_purges_without_a_trace(self):
        if not shutil.which("mmdebstrap"):
            self.fail("mmdebstrap is missing (scripts/install-deps.sh installs it)")
        codename = release()
        entries = archive_entries(codename)
        self.assertTrue(entries, "apt's sources name no Debian archive of %s" % codename)
        work = tempfile.mkdtemp(prefix="dulbet-install-", dir="/var/tmp")
        try:
            out = os.path.join(work, "out")
            run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, debs)
            deb = os.path.join(out, debs[0])
            depends = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
            files = set()
            for line in run(["dpkg-deb", "-c", deb]).splitlines():
                path = line.split()[5]
                files.add(path[1:].rstrip("/") if path.startswith("./") else path)
            files.discard("")

            apt_conf = os.path.join(work, "apt.conf")
            with open(apt_conf, "w") as f:
                f.write(run(["apt-config", "dump"] + APT_REACH))
            report = os.path.join(work, "report.json")
            print("release %s; archives:\n  %s" % (codename, "\n  ".join(entries)))
            hook_command = " ".join('"%s"' % a for a in (sys.executable, os.path.abspath(__file__), "--hook"))
            hook_command += ' "$1" "%s" "%s"' % (deb, report)
            code, said = run_group(
                ["mmdebstrap", "--mode=root", "--variant=minbase", "--aptopt=" + apt_conf,
                 "--include=" + ",".join(first_choices(depends)), "--customize-hook=" + hook_command,
                 codename, "/dev/null"] + entries, env=dict(os.environ, TMPDIR=work))
            self.assertEqual(code, 0, "mmdebstrap could not make the system or the hook failed (is the"
                             " archive reachable as apt's sources and settings say?):\n" + said[-8000:])
            with open(report) as f:
                seen = json.load(f)
        finally:
            left_mounted = mounts_under(work)
            if left_mounted:
                print("check_install_purge: %s still has mounts (%s); left in place" % (work, left_mounted))
            else:
                shutil.rmtree(work, ignore_errors=True)

        print("recorded %d paths; installing added %d, changed %d; purging left %s"
              % (len(seen["before"]), len(seen["installed"]["added"]), len(seen["installed"]["changed"]),
                 {k: len(v) for k, v in seen["purged"].items()}))
        self.assertEqual(seen["state"], "installed")
        # dpkg's list of the package is the package's, and exactly those of its
        # files and folders that the system did not have appeared.
        self.assertEqual(sorted(set(seen["files"]) - {"/."}), sorted(files))
        self.assertEqual(seen["installed"]["added"], sorted(files - set(seen["before"])))
        self.assertEqual(seen["installed"]["removed"], [])
        self.assertEqual(seen["installed"]["changed"], [])
        # It runs there with what its Depends brought.
        self.assertTrue(seen["help"].startswith("Usage: dulbet"), seen["help"])
        self.assertIn("/usr/bin/dulbet", seen["libraries"])
        for program, libraries in seen["libraries"].items():
            self.assertNotIn("not found", libraries, program)
        # Nothing left behind.
        self.assertEqual(seen["purged"], {"added": [], "removed": [], "changed": []})
        self.assertIn(seen["state_after"], (None, "", "not-installed"))
        self.assertEqual(seen["info_after"], [])


def stop(signum, frame):
    raise SystemExit(128 + signum)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--hook":
        hook(*sys.argv[2:])
        sys.exit(0)
    BUILD = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        print("check_install_purge: needs root, to make and enter a system; skipped")
        sys.exit(77)
    # A stop (ctest's timeout, ^C) still removes the folder.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop)
    unittest.main(verbosity=2)
