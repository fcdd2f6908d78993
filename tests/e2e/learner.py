"""The lesson as a learner meets it: where things are on each screen (from the
layout the build writes, facts.layout()), and a driver that clicks its way through
the screens of a running program.

All rectangles are (left, top, width, height) in client coordinates.
"""

import os
import shutil
import tempfile
import unittest

import facts
import session
import x11
from facts import BACKGROUND

DULBET = os.environ.get("DULBET")
# The decoder helper, where the build stages it beside the program.
DECODER = os.path.join(facts.prefix_of(DULBET or "."), facts.DECODER)
# Its test build, which misbehaves on demand (set by the build's test setup).
FAULTY_DECODER = os.environ.get("DULBET_DECODE_FAULTY")

# The screens' layout, as the build writes it from the screens' own tables: the
# places, sizes, captions and keys below are read from it, never copied. Without
# DULBET the program's tests are skipped, and nothing needs it.
LAYOUT = facts.layout() if DULBET or os.environ.get(facts.LAYOUT_VARIABLE) else facts.Layout([])
SCREENS = {s.name: s for s in LAYOUT.screens}

ROLES = [s.name for s in LAYOUT.screens]
VOCABULARY = [s.name for s in LAYOUT.screens if s.step[0] == "Vocabulary"]
SIZE = {s.name: s.client for s in LAYOUT.screens}


def _rect(screen, role):
    e = screen.one(role)
    return e.rect if e else None


def _shared(rects, what):
    """The one rectangle that every screen has for what."""
    rects = set(rects)
    if len(rects) > 1:
        raise RuntimeError("the screens have %s at %s: the harness takes one for all" % (what, sorted(rects)))
    return rects.pop() if rects else None


# Navigation buttons: (back, forward); None where a screen has none.
NAV = {s.name: (_rect(s, "Back"), _rect(s, "Forward")) for s in LAYOUT.screens}

SPEAKER = _shared((_rect(SCREENS[r], "Speaker") for r in VOCABULARY), "the speaker")
# The speaker's picture as drawn (29 x 18, shrunk into its box).
SPEAKER_DRAWN = SPEAKER and SPEAKER[:2] + (25, 15)

# Pictures as drawn: their box's top-left corner and the drawn size, shrunk into the
# box with the proportions kept (never enlarged).
_DRAWN = {
    "zbfm01": (100, 95),                                                # star, not enlarged
    "zbfm03": (114, 153),                                               # lion
    "zbfm04": (137, 102), "zbfm05": (137, 102),                         # elephant
    "zbfm06": (137, 94), "zbfm07": (137, 94),                           # mouse
    "zbfm08": (137, 91), "zbfm09": (137, 91),                           # leopard
    "zbfm10": (137, 90), "zbfm11": (137, 90),                           # turtle
    "zbfm12": (114, 153),                                               # lion
    "zbfm13": (178, 118),                                               # turtle
}
PICTURES = {r: _rect(SCREENS[r], "Picture")[:2] + size for r, size in _DRAWN.items() if r in SCREENS}


def _text_box(screen):
    """Its text box, but for a bottom part that lies over a picture's box below it
    (screen 03: its bottom row lies over the lion's box)."""
    x, y, w, h = _rect(screen, "Words")
    for p in screen.with_role("Picture"):
        px, py, pw, ph = p.rect
        if y < py < y + h and px < x + w and x < px + pw:
            h = py - y
    return x, y, w, h


TEXT_BOXES = {s.name: _text_box(s) for s in LAYOUT.screens if s.one("Words")}

# The badges' sizes as drawn (79 x 75 and 78 x 67, shrunk into their boxes).
UP_SIZE, DOWN_SIZE = (52, 50), (57, 48)


def _badges(screen):
    """Top-left corners of the thumbs-up and the thumbs-down badge."""
    at = {e.picture: e.rect[:2] for e in screen.with_role("Verdict")}
    return at["ThumbsUp"], at["ThumbsDown"]


BADGES = {s.name: _badges(s) for s in LAYOUT.screens if s.with_role("Verdict")}

# Answer panels of the quizzes and questions, and word pieces and the check button
# of the sentences, by caption.
ANSWERS = {s.name: {e.text: e.rect for e in s.with_role("Answer")} for s in LAYOUT.screens if s.with_role("Answer")}
REVEALED = _shared((e.rect for s in LAYOUT.screens for e in s.with_role("RevealedAnswer")), "the revealed answer")
PIECES = {s.name: {e.text: e.rect for e in s.with_role("Piece", "Check")}
          for s in LAYOUT.screens if s.with_role("Piece")}
# Sentence label: left and top (its width follows the sentence); model sentence
# label: left, top and a band tall enough for the text.
SENTENCE_LABEL = {s.name: _rect(s, "Sentence")[:2] for s in LAYOUT.screens if s.one("Sentence")}
MODEL_LABEL = {s.name: _rect(s, "ModelSentence") for s in LAYOUT.screens if s.one("ModelSentence")}


def key_of(role, caption):
    """The key ("<Alt>3", as AT-SPI and GTK write it) of the element with that caption
    on the screen of window role: an answer or a word piece ("leono", "-as"), or back,
    forward and check by their signs ("<", ">", ".")."""
    return SCREENS[role].keyed(caption).accelerator


def key_to(role, element_role):
    """The key of the one element of that role ("Forward", "Back", "Speaker",
    "Check") on the screen of window role."""
    e = SCREENS[role].one(element_role)
    if e is None or not e.key:
        raise LookupError("%s has no %s with a key" % (role, element_role))
    return e.accelerator

RIGHT = {"zbfm12": ["leono"], "zbfm13": ["testudo"], "zbfm14": ["ne"], "zbfm15": ["jes"],
         "zbfm16": ["-as", "best-", "-o", "."],
         "zbfm17": ["-as", "mal-", "grand-", "-a", "best-", "-o", "."],
         "zbfm18": ["-as", "mal-", "grand-", "-a", "best-", "-o", "."]}
WRONG = {"zbfm12": ["elefanto"], "zbfm13": ["muso"], "zbfm14": ["jes"], "zbfm15": ["ne"],
         "zbfm16": ["."],                                         # judged at once
         "zbfm17": ["-as", "-a", "mal-", "grand-", "best-", "-o", "."],  # right pieces, wrong order
         "zbfm18": ["-as", "mal-", "grand-", "-a", "best-", "-o", "-o", "."]}  # one piece too many


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def centred(desk, win, title_rule, ratio=1):
    """Where win's frame stands when first shown: centred by the title screen's rule
    (the work area's size, from the desktop's origin) or by the other screens' (on
    the work area). The rule counts the lesson's own pixels, which are ratio × ratio
    of the screen's where the desktop draws them larger."""
    wx, wy, ww, wh = (v // ratio for v in desk.workarea())
    _, _, fw, fh = (v // ratio for v in desk.frame_geometry(win))
    if title_rule:
        x, y = max(0, (ww - fw) // 2), max(0, (wh - fh) // 2)
    else:
        x, y = wx + (ww - fw) // 2, wy + (wh - fh) // 2
    return x * ratio, y * ratio


def need_program():
    """For setUpModule: skips without DULBET, fails on a DULBET that is no program."""
    if not DULBET:
        raise unittest.SkipTest("DULBET is not set; point it at the built program, "
                                "e.g. DULBET=build/bin/dulbet")
    if not os.access(DULBET, os.X_OK):
        raise RuntimeError("DULBET=%s is not an executable file" % DULBET)


def install(test, missing=None, decoder=DECODER, replace=None):
    """The program in an installation tree of its own, with one sound left
    out, or replaced by other bytes, and the given decoder (None: none); removed
    when `test` ends."""
    root = tempfile.mkdtemp(prefix="dulbet-e2e-install-")
    test.addCleanup(shutil.rmtree, root, True)
    program = os.path.join(root, facts.PROGRAM)
    os.makedirs(os.path.dirname(program))
    shutil.copy2(DULBET, program)
    if decoder:
        os.makedirs(os.path.dirname(os.path.join(root, facts.DECODER)))
        shutil.copy2(decoder, os.path.join(root, facts.DECODER))
    sounds = os.path.join(facts.prefix_of(DULBET), facts.VEZIR)
    vezir = os.path.join(root, facts.VEZIR)
    os.makedirs(vezir)
    for word in facts.WORDS:
        if word != missing:
            shutil.copy2(os.path.join(sounds, word + ".wma"), vezir)
    for word, data in (replace or {}).items():
        with open(os.path.join(vezir, word + ".wma"), "wb") as f:
            f.write(data)
    return program


def proc_status(pid):
    """/proc/PID/status as a dict of its fields' texts ("VmHWM": "12345 kB")."""
    with open("/proc/%d/status" % pid) as f:
        return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)


def is_bg(c):
    return tuple(c) == BACKGROUND


def painted(img):
    """Problems with a window the program should have painted: no element reaches a
    corner, so all four show the background, which the bare inside of a new frame
    does not. A list of texts, empty if painted."""
    w, h = img.width, img.height
    corners = [img.pixel(x, y) for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2))]
    return [] if all(is_bg(c) for c in corners) else ["corners %s, not yet painted" % corners]


def differing(a, b, rect):
    """How many pixels of rect differ between two screenshots of the same window."""
    x0, y0, w, h = rect
    return sum(a.pixel(x, y) != b.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w))


def mean_colour(img, rect):
    x0, y0, w, h = rect
    px = [img.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    return tuple(sum(p[i] for p in px) / len(px) for i in range(3))


def drawn_at(img, rect):
    """Problems with a picture that should be drawn exactly over rect (its top-left corner
    and drawn size), the box background around it showing: a list of texts, empty if fine.

    The picture's first and last columns and rows are (almost) all picture; the column
    right of it and the row below it are all background. The first row may be covered
    by an element lying above the picture, so the rows inside are checked from the second.
    """
    x0, y0, w, h = rect
    problems = []
    rows, cols = range(y0 + 1, y0 + h - 1), range(x0 + 1, x0 + w - 1)

    def share(points):
        points = list(points)
        return sum(not is_bg(img.pixel(x, y)) for x, y in points) / len(points)

    for what, points in (("first column", ((x0, y) for y in rows)),
                         ("last column", ((x0 + w - 1, y) for y in rows)),
                         ("last row", ((x, y0 + h - 1) for x in cols))):
        if share(points) < 0.9:
            problems.append("%s of %s is mostly background" % (what, rect))
    for what, points in (("column after", ((x0 + w, y) for y in rows)),
                         ("row below", ((x, y0 + h) for x in cols))):
        if share(points) > 0:
            problems.append("%s %s is not all background" % (what, rect))
    return problems


def ink_right(img, left, top, height=23):
    """Rightmost column at or after left with a non-background pixel in the band, or None."""
    for x in range(img.width - 1, left - 1, -1):
        if any(not is_bg(img.pixel(x, y)) for y in range(top, min(top + height, img.height))):
            return x
    return None


def ink(img, rect):
    """Non-background pixels in rect."""
    x0, y0, w, h = rect
    return sum(not is_bg(img.pixel(x, y)) for y in range(y0, y0 + h) for x in range(x0, x0 + w))


class Learner:
    """Drives one running program for a test case. Every step waits for its effect."""

    def __init__(self, test, desk=None, argv=None, env=None, terminal=False):
        self.test = test
        self.desk = desk or x11.Desktop(session.shared().env)
        self.app = x11.Program(argv or [DULBET], env or self.desk.env, terminal=terminal)
        self.patience = x11.DEADLINE
        test.addCleanup(self.app.stop)

    # -- windows --------------------------------------------------------

    @staticmethod
    def _new_png(name):
        """A new file of our own for a failure's picture: a fixed name in a shared
        temp folder could be someone else's file, or a link to one."""
        fd, path = tempfile.mkstemp(prefix="dulbet-e2e-%s-failed-" % name, suffix=".png")
        os.close(fd)
        return path

    def _failed(self, e):
        path = self._new_png("desktop")
        try:
            self.desk.screenshot().save_png(path)
        except Exception:  # the picture is a help, not the point
            os.unlink(path)
            path = "none"
        self.test.fail("%s (program %s; desktop %s); its output:\n%s"
                       % (e, path, "running" if self.app.running() else
                          "exited with %s" % self.app.proc.returncode, self.app.output()))

    def win(self, role):
        """The shown window of role, waiting for it."""
        try:
            return self.desk.wait_shown(role, pid=self.app.pid)
        except TimeoutError as e:
            self._failed(e)

    def hidden(self, role):
        try:
            self.desk.wait_hidden(role, pid=self.app.pid)
        except TimeoutError as e:
            self._failed(e)

    def wait(self, predicate, what):
        try:
            return self.desk.wait(predicate, what)
        except TimeoutError as e:
            self._failed(e)

    def shot(self, role, check=None, what="the picture"):
        """A screenshot of role's client area; with check (image -> list of problems),
        waits until a screenshot has none (painting is asynchronous) and fails with the
        last problems when it does not come."""
        win = self.win(role)
        if check is None:
            return self.desk.screenshot(win)
        last = [None, ["no screenshot taken"]]

        def good():
            last[0] = self.desk.screenshot(win)
            last[1] = check(last[0])
            return not last[1]

        try:
            self.desk.wait(good, what, self.patience)
        except TimeoutError:
            # Once a picture was wrong the program is known to be faulty: later checks
            # need not wait the full deadline each (a wrong colour would make that minutes).
            self.patience = 2.0
            path = self._new_png(role)
            last[0].save_png(path)
            self.test.fail("%s on %s: %s (screenshot %s)" % (what, role, "; ".join(last[1]), path))
        return last[0]

    # -- input ----------------------------------------------------------

    def click(self, role, rect):
        self.desk.click(self.win(role), *centre(rect))

    def press(self, role, key):
        """A key stroke ('alt+Right') to role's window, once it is the active one: keys go
        to the active window."""
        win = self.win(role)
        self.wait(lambda: self.desk.active_window() == win, "%s to be the active window" % role)
        self.desk.key(key)

    def go(self, role, forward=True, by_key=False):
        """Clicks ">" (or "<") on role, or presses its key; waits until role is hidden and
        the target shown, active (the window manager activates it a moment after it is
        mapped) and painted (a screenshot taken before that would show the frame's bare
        inside)."""
        index = ROLES.index(role)
        target = ROLES[index + 1] if forward else ROLES[index - 1]
        if by_key:
            self.press(role, "alt+Right" if forward else "alt+Left")
        else:
            self.click(role, NAV[role][1 if forward else 0])
        if role != "zbfm01":
            self.hidden(role)
        win = self.win(target)
        self.wait(lambda: self.desk.active_window() == win, "%s to be the active window" % target)
        self.shot(target, painted, "%s to be painted" % target)
        return win

    def answer(self, role, pieces, keys=None):
        """Answers a quiz, question or sentence screen with these clicks, or with the keys
        that `keys` gives each answer or piece (a key, or a function of the learner that
        presses it)."""
        panels = ANSWERS.get(role) or PIECES[role]
        label = SENTENCE_LABEL.get(role)
        for piece in pieces:
            before = self.shot(role) if label and piece != "." else None
            if keys is None:
                self.click(role, panels[piece])
            elif callable(keys[piece]):
                keys[piece](self)
            else:
                self.press(role, keys[piece])
            if before is not None:
                # The label changes with every piece: wait for that before the next click,
                # so that two quick clicks never make a double click.
                band = (label[0], label[1], before.width - label[0], 23)
                self.shot(role, lambda img: [] if differing(img, before, band)
                          else ["sentence label unchanged"], "the sentence label to change")
        # Judged once the back button is there (the bevel along its bottom edge).
        x, y, w, h = NAV[role][0]
        self.shot(role, lambda img: [] if ink(img, (x + 2, y + h - 1, w - 4, 1)) >= w - 6
                  else ["no back button"], "the back button after answering")

    def walk(self, to, answers=RIGHT, on_screen=None):
        """From the title screen forward to `to`, answering on the way; on_screen(role) is
        called on every screen reached (the title screen first)."""
        role = "zbfm01"
        self.win(role)
        while True:
            if on_screen:
                on_screen(role)
            if role == to:
                return
            if role in answers:
                self.answer(role, answers[role])
            self.go(role)
            role = ROLES[ROLES.index(role) + 1]
