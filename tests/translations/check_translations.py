#!/usr/bin/env python3
"""Every catalogue of every language translates every text its sources have now.

- the program (translations/dulbet_<lang>.ts): lupdate reads the sources into a
  copy of the catalogue, as `update_translations` would; lrelease then reports
  no unfinished and no untranslated text, and every translation keeps the
  placeholders (%1, %2) of its source;
- the desktop entry and the metainfo (packaging/po/<lang>.po): a copy merged
  with a template made from the sources now has no untranslated and no fuzzy
  message, and msgfmt --check accepts it;
- the manual page (packaging/man/<lang>.po): po4a translates every paragraph
  of the page as it is now, and msgfmt --check accepts the catalogue.

Prints every shortfall, language by language; the exit status is 1 if any.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def run(argv, **kw):
    proc = subprocess.run(argv, capture_output=True, text=True, **kw)
    return proc.returncode, proc.stdout + proc.stderr


def qt_catalogue(a, lang, tmp):
    problems = []
    ts = os.path.join(a.source, "translations", "dulbet_%s.ts" % lang)
    if not os.path.exists(ts):
        return ["%s is missing" % ts]
    copy = os.path.join(tmp, os.path.basename(ts))
    shutil.copy(ts, copy)
    rc, out = run([a.lupdate] + a.qt_sources.split(";") + a.lupdate_options.split(";") + ["-ts", copy])
    if rc != 0:
        return ["lupdate failed: " + out]
    rc, out = run([a.lrelease, copy, "-qm", os.path.join(tmp, "dulbet_%s.qm" % lang)])
    if rc != 0:
        return ["lrelease failed: " + out]
    m = re.search(r"Generated (\d+) translation\(s\) \((\d+) finished and (\d+) unfinished\)", out)
    if not m or int(m.group(1)) == 0 or int(m.group(3)) != 0:
        problems.append("lrelease: " + out.strip())
    if re.search(r"Ignored \d+ untranslated", out):
        problems.append("lrelease: " + out.strip())
    for msg in ET.parse(copy).getroot().iter("message"):
        source = msg.findtext("source") or ""
        translation = msg.find("translation")
        text = translation.text or "" if translation is not None else ""
        if translation is not None and translation.get("type") in ("unfinished", "vanished", "obsolete"):
            problems.append("%s: %r" % (translation.get("type"), source[:60]))
        elif sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", text)):
            problems.append("placeholders differ: %r -> %r" % (source[:60], text[:60]))
    return problems


def statistics(a, po):
    """msgfmt's account of a catalogue, and a problem where it is not complete."""
    rc, out = run([a.msgfmt, "--check", "--statistics", "-o", os.devnull, po])
    if rc != 0 or re.search(r"fuzzy|untranslated", out) or not re.search(r"\d+ translated message", out):
        return ["msgfmt: " + out.strip()]
    return []


def desktop_catalogue(a, lang, tmp):
    po = os.path.join(a.source, "packaging", "po", lang + ".po")
    if not os.path.exists(po):
        return ["%s is missing" % po]
    pot = os.path.join(tmp, "dulbet.pot")
    if not os.path.exists(pot):
        sources = [os.path.join(a.source, "packaging", f) for f in ("dulbet.desktop.in", "dulbet.metainfo.xml.in")]
        rc, out = run(a.xgettext.split(";") + ["-o", pot] + sources)
        if rc != 0:
            return ["xgettext failed: " + out]
    merged = os.path.join(tmp, "desktop-%s.po" % lang)
    rc, out = run([a.msgmerge, "--quiet", "-o", merged, po, pot])
    if rc != 0:
        return ["msgmerge failed: " + out]
    return statistics(a, merged)


def manual_catalogue(a, lang, tmp):
    po = os.path.join(a.source, "packaging", "man", lang + ".po")
    if not os.path.exists(po):
        return ["%s is missing" % po]
    problems = statistics(a, po)
    # The pages as the build makes them: po4a keeps a language's page only when
    # every paragraph of the page as it is now is translated.
    out_dir = os.path.join(tmp, "man")
    page = os.path.join(out_dir, lang, "dulbet.6.in")
    if not os.path.isdir(out_dir):
        os.makedirs(out_dir)
        man = os.path.join(a.source, "packaging", "man")
        rc, out = run([a.po4a, "--no-update", "--keep", "100", "--srcdir", man, "--destdir", out_dir,
                       os.path.join(man, "po4a.cfg")])
        with open(os.path.join(out_dir, "po4a.log"), "w") as f:
            f.write(out)
    if not os.path.exists(page):
        with open(os.path.join(out_dir, "po4a.log")) as f:
            said = [l for l in f.read().splitlines() if " %s/" % lang in l or "%s.po" % lang in l]
        problems.append("po4a made no page: " + " ".join(said))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--languages", required=True, help="; between them, as CMake lists them")
    for tool in ("lupdate", "lrelease", "xgettext", "msgmerge", "msgfmt", "po4a"):
        ap.add_argument("--" + tool, required=True)
    ap.add_argument("--lupdate-options", default="")
    ap.add_argument("--qt-sources", required=True)
    a = ap.parse_args()
    failed = False
    with tempfile.TemporaryDirectory(prefix="dulbet-translations-") as tmp:
        for lang in a.languages.split(";"):
            for what, check in (("program", qt_catalogue), ("desktop entry and metainfo", desktop_catalogue),
                                ("manual page", manual_catalogue)):
                problems = check(a, lang, tmp)
                print("%-6s %-27s %s" % (lang, what, "complete" if not problems else "INCOMPLETE"))
                for p in problems:
                    print("       " + p.replace("\n", "\n       "))
                failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
