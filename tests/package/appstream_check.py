#!/usr/bin/env python3
"""Runs appstreamcli and lets nothing through but the findings accepted here.

Usage: appstream_check.py APPSTREAMCLI validate|validate-tree ARGS...

appstreamcli must pass, and its report may hold no finding of any severity
(error, warning, info, pedantic) and no "error:", "warning:" or "hint:" line,
but the findings of ACCEPTED, each of which has its reason beside it. Prints
the report; the exit status is 1 if anything else was found.
"""

import re
import subprocess
import sys

ACCEPTED = {
    # The project has no web site (README), so the metainfo names no home page.
    # AppStream 1.0.2 and later warn of that, and allow exactly this warning to
    # be lowered for a component that has no home page; the build lowers it to
    # an info (--override=url-homepage-missing=info) where the validator knows
    # it. AppStream 0.16 (Debian 12) reports nothing of the kind.
    "url-homepage-missing",
}

# "W: org.dulbet.dulbet:54: tag-name hint", indented under a file's name by validate-tree.
FINDING = re.compile(r"^\s*([EWIP]): \S+: ([A-Za-z0-9_-]+)")
SAID = re.compile(r"error:|warning:|hint:")


def findings(report):
    """The tags of every finding in appstreamcli's report, with their severities."""
    return [(m.group(1), m.group(2)) for m in map(FINDING.match, report.splitlines()) if m]


def problems(returncode, report):
    """What appstreamcli's answer holds beyond the accepted findings."""
    found = ["%s: %s" % f for f in findings(report) if f[1] not in ACCEPTED]
    found += [l.strip() for l in report.splitlines() if SAID.search(l) and not FINDING.match(l)]
    if returncode != 0:
        found.append("appstreamcli failed (%d)" % returncode)
    return found


def check(argv):
    """Runs appstreamcli with ARGV; returns its report and what it holds beyond the accepted findings."""
    proc = subprocess.run(argv, capture_output=True, text=True)
    report = proc.stdout + proc.stderr
    return report, problems(proc.returncode, report)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    report, found = check(sys.argv[1:])
    print(report, end="")
    if found:
        print("appstream_check: not accepted:\n  " + "\n  ".join(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
