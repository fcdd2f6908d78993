"""What several tests, the package check and the benchmarks know about the lesson,
written down once: the words come from the list the build itself reads, the
screens' layout from the file the build writes from the screens' tables.

Standard library only, so that any Python can import it.
"""

import json
import os
import signal
import struct
import subprocess
import sys
import tempfile

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _listed(path):
    """The lines of a list file that are neither empty nor comments (as the build reads it)."""
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


# The words the vocabulary screens 03 to 11 say, in order; each is recorded in <word>.wma.
WORDS = _listed(os.path.join(SOURCE, "media", "vezir", "words.txt"))
RECORDINGS = [w + ".wma" for w in WORDS]

# The languages the program speaks besides English, as the build reads them.
LANGUAGES = _listed(os.path.join(SOURCE, "packaging", "po", "LINGUAS"))

# The lesson's background colour, which every screen shows where no element is.
BACKGROUND = (192, 220, 192)

# Where an installation (and the build tree, which is laid out as one) keeps its parts,
# relative to its prefix.
PROGRAM = os.path.join("bin", "dulbet")
DECODER = os.path.join("libexec", "dulbet", "dulbet-decode")
VEZIR = os.path.join("share", "dulbet", "vezir")


def prefix_of(program):
    """The installation prefix of a program at <prefix>/bin/dulbet."""
    return os.path.dirname(os.path.dirname(os.path.abspath(program)))


# The screens' layout as the build writes it from the screens' own tables
# (screens/tests/layout_facts.cpp): tests/CMakeLists.txt names the file in this
# variable for every end-to-end test.
LAYOUT_VARIABLE = "DULBET_LAYOUT"
# Where a build tree keeps it, relative to the tree.
LAYOUT_IN_BUILD = os.path.join("tests", "e2e", "layout.json")


class Element:
    """One element of a screen as its layout row declares it, and its key.

    name ("zbpn1201"); kind ("Panel", "PictureBox", "TextBox", "Label", "Sound");
    role ("Picture", "Words", "Sound", "Speaker", "Forward", "Back", "Answer",
    "RevealedAnswer", "Verdict", "Piece", "Check", "Sentence", "ModelSentence");
    rect (left, top, width, height) in client coordinates, a label's as its row
    has it; visible (at the start); text (a caption, or a text box's lines
    joined by "\n"); picture ("Lion", "ThumbsUp", ...; "" for none); sound (a
    sound element's file); key ("Alt+Right", "Alt+3"; "" for none);
    accelerator (the key as AT-SPI writes it: "<Alt>Right", "<Alt>3"); digit
    (1 to 9 for an answer or a word piece, else 0)."""

    FIELDS = ("name", "kind", "role", "rect", "visible", "text", "picture", "sound", "key", "accelerator", "digit")
    __slots__ = FIELDS

    def __init__(self, row):
        for field in self.FIELDS:
            setattr(self, field, row[field])
        self.rect = tuple(self.rect)

    def __repr__(self):
        return "<%s %s %s %s>" % (self.name, self.role, self.rect, self.key or "no key")


class Screen:
    """One screen: number (3), name ("zbfm03", its window's role), client
    (width, height), frame ("FixedDialog" or "Sizeable"), step (kind, index,
    count: ("Vocabulary", 1, 9)), elements (in creation order)."""

    def __init__(self, row):
        self.number, self.name, self.frame = row["number"], row["name"], row["frame"]
        self.client = tuple(row["client"])
        self.step = (row["step"]["kind"], row["step"]["index"], row["step"]["count"])
        self.elements = [Element(e) for e in row["elements"]]

    def __repr__(self):
        return "<screen %s>" % self.name

    def element(self, name):
        for e in self.elements:
            if e.name == name:
                return e
        raise KeyError("no element %s on %s" % (name, self.name))

    def with_role(self, *roles):
        """Its elements of these roles, in creation order."""
        return [e for e in self.elements if e.role in roles]

    def one(self, role):
        """Its one element of that role ("Forward", "Back", "Speaker", "Check",
        "Words", "Sentence", ...), or None where it has none."""
        found = self.with_role(role)
        if len(found) > 1:
            raise LookupError("%s has %d elements of role %s" % (self.name, len(found), role))
        return found[0] if found else None

    def keyed(self, caption):
        """Its element with a key and that caption: an answer or a word piece
        ("leono", "-as"), or back, forward and check ("<", ">", ".")."""
        found = [e for e in self.elements if e.key and e.text == caption]
        if len(found) != 1:
            raise LookupError("%s has %d elements with a key and the caption %r" % (self.name, len(found), caption))
        return found[0]

    def keys(self):
        """{accelerator: element} of the elements that have a key."""
        return {e.accelerator: e for e in self.elements if e.key}


class Layout:
    def __init__(self, screens):
        self.screens = screens
        self._by = {s.name: s for s in screens}
        self._by.update({s.number: s for s in screens})

    def screen(self, which):
        """A screen by its number (3) or its window's role ("zbfm03")."""
        return self._by[which]


_layout = None


def layout():
    """The screens' layout of the build under test (DULBET_LAYOUT), read once."""
    global _layout
    if _layout is None:
        path = os.environ.get(LAYOUT_VARIABLE)
        if not path:
            raise RuntimeError("%s is not set: point it at the layout that the build writes, "
                               "e.g. %s=build/%s" % (LAYOUT_VARIABLE, LAYOUT_VARIABLE, LAYOUT_IN_BUILD))
        try:
            with open(path, encoding="utf-8") as f:
                rows = json.load(f)["screens"]
        except (OSError, ValueError, KeyError) as e:
            raise RuntimeError("%s=%s: no layout there (%s); the build writes it (target dulbet_e2e_layout)"
                               % (LAYOUT_VARIABLE, path, e)) from None
        _layout = Layout([Screen(row) for row in rows])
    return _layout


def use_layout_of(build):
    """For a tool that runs a build tree's program (the benchmarks, the
    screenshots): that tree's layout, unless DULBET_LAYOUT names one already.
    Called before the harness (learner) is imported, which reads it."""
    os.environ.setdefault(LAYOUT_VARIABLE, os.path.join(os.path.abspath(build), LAYOUT_IN_BUILD))


def option(name, default):
    """The value of one option on the command line (--build), read ahead of the
    tool's own parsing, which comes after its imports."""
    import argparse
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument(name, default=default)
    return vars(parser.parse_known_args()[0])[name.lstrip("-").replace("-", "_")]


# How many bytes the lesson lets its decoding helper answer with, all clips together.
ANSWER_BUDGET = 256 << 20


def decoded(decoder, recording, timeout=60.0):
    """The samples the lesson plays for a recording, as its decoding helper gives them:
    (rate, channels, signed 16-bit samples in the machine's byte order, as bytes)."""
    out = subprocess.run([decoder, "--budget=%d" % ANSWER_BUDGET, recording], env={}, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout, check=True).stdout
    # The opening: magic, filter u8, Landlock u8, a note (u32 length); then one record.
    at = 8 + 2
    at += 4 + int.from_bytes(out[at:at + 4], sys.byteorder)
    if out[at:at + 1] != b"C":
        raise RuntimeError("%s: the helper refused it: %r" % (recording, out[at + 5:]))
    rate, channels, frames = struct.unpack("=IIQ", out[at + 1:at + 17])
    return rate, channels, out[at + 17:at + 17 + frames * channels * 2]


def run_decoder(decoder, recordings, timeout=60.0):
    """Runs the decoding helper on the recordings as the lesson starts it (its
    budget, an empty environment, the answer going nowhere); returns its exit
    status and its peak resident size in KiB. Kills it and raises TimeoutError
    when it outlasts `timeout` seconds.

    GNU time starts it and reads its peak: a process forked from this Python
    would carry Python's own resident size into the peak the kernel reports."""
    with tempfile.NamedTemporaryFile("r", prefix="dulbet-decoder-peak-") as out:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", out.name, decoder,
                                 "--budget=%d" % ANSWER_BUDGET] + list(recordings), env={},
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            status = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise TimeoutError("%s did not end within %.0f s" % (decoder, timeout)) from None
        # A helper killed by a signal: time says so on a first line of its own.
        return status, int(out.read().split()[-1])
