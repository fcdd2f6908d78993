"""The lesson as a learner sees it, written down on its own (the same model the
core's random learner uses, in Python): which screens show, which elements are
visible, what the labels say, which badge shows, the sentence being built, and
where each element is, so that a walk can click it and look at it.

It shares no code with the program: the words come from the list that the build
reads (facts.py), and where things are from the layout that the build writes
from the screens' tables (learner.py).
"""

from facts import RECORDINGS
from learner import (ANSWERS, BADGES, DOWN_SIZE, MODEL_LABEL, NAV, PICTURES, PIECES, REVEALED,
                     SENTENCE_LABEL, SPEAKER, TEXT_BOXES, UP_SIZE)

PIECE = {"-as": "as ", "-o": "o", "best-": "best", "mal-": "mal", "grand-": "grand", "-a": "a "}
START = {16: "Leopardo est", 17: "Muso est", 18: "Elefanto ne est"}
MODEL = {16: "Leopardo estas besto", 17: "Muso estas malgranda besto", 18: "Elefanto ne estas malgranda besto"}
PLACEHOLDER = {16: "Leopardo est............", 17: "Muso est.............", 18: "Elefanto ne est............."}

# What whoever cannot see the screens hears besides the lesson's own Esperanto, in
# English and once more in German: the steps, the pictures (one for each vocabulary
# screen), the signs and the badges.
SPOKEN = {
    "en": dict(title="title", vocabulary="vocabulary %d of 9", quiz="picture quiz %d of 2",
               question="question %d of 2", sentence="sentence %d of 3", star="a green star",
               pictures=["a lion", "an elephant", "an elephant", "a mouse", "a mouse", "a leopard",
                         "a leopard", "a tortoise", "a tortoise"],
               listen="listen to the word", back="back", forward="forward", check="check",
               right="right", wrong="wrong"),
    "de": dict(title="Titel", vocabulary="Wortschatz %d von 9", quiz="Bilderquiz %d von 2",
               question="Frage %d von 2", sentence="Satz %d von 3", star="ein grüner Stern",
               pictures=["ein Löwe", "ein Elefant", "ein Elefant", "eine Maus", "eine Maus", "ein Leopard",
                         "ein Leopard", "eine Schildkröte", "eine Schildkröte"],
               listen="das Wort anhören", back="zurück", forward="weiter", check="prüfen",
               right="richtig", wrong="falsch"),
}

# A walk through the exercises: each by its kind and number, what is pressed on it
# (the lesson's own captions, and "check" for the sign ".") and its verdict.
EXERCISES = [
    ("quiz", 1, ["leono"], "right"),
    ("quiz", 2, ["muso"], "wrong"),
    ("question", 1, ["ne"], "right"),
    ("question", 2, ["ne"], "wrong"),
    ("sentence", 1, ["-as", "best-", "-o", "check"], "right"),
    ("sentence", 2, ["-as", "mal-", "grand-", "-a", "best-", "-o", "check"], "right"),
    ("sentence", 3, ["-as", "mal-", "grand-", "-a", "best-", "-o", "-o", "check"], "wrong"),
]
# Sentence n is built on screen 15 + n: how it starts, and the model sentence.
SENTENCES = {n: (START[15 + n], MODEL[15 + n]) for n in (1, 2, 3)}

# What each screen says, its lines joined, by screen number.
TEXT = {1: "movrika dulbet", 3: "Leono estas besto", 4: "Elefanto estas besto", 5: "Elefanto estas granda besto",
        6: "Muso estas besto", 7: "Muso estas malgranda besto", 8: "Leopardo estas besto",
        9: "Leopardo estas rapida besto", 10: "Testudo estas besto", 11: "Testudo estas malrapida besto",
        12: "", 13: "", 14: "\u0108u testudo estas rapida besto?", 15: "\u0108u muso estas malgranda besto?",
        16: PLACEHOLDER[16], 17: PLACEHOLDER[17], 18: PLACEHOLDER[18]}


def role(n):
    return "zbfm%02d" % n


def ident(kind, screen, n):
    return "zb%s%02d%02d" % (kind, screen, n)


class Element:
    """kind: 'p' panel, 'i' picture box, 'm' text box, 'l' label, 's' sound element.
    rect: where it is (a label: its left and top, and the height of one line);
    badge: 'up' or 'down' for the judging badges."""

    def __init__(self, name, kind, visible, rect=None, text="", badge=None):
        self.name, self.kind, self.visible, self.rect = name, kind, visible, rect
        self.text, self.badge = text, badge

    def __repr__(self):
        return "%s%s%s" % (self.name, "" if self.visible else " (hidden)",
                           ' "%s"' % self.text if self.kind == "l" else "")


class Screen:
    def __init__(self, number, elements):
        self.number, self.elements = number, elements
        self.visible = False
        self.sentence = ""

    def __getitem__(self, name):
        return next(e for e in self.elements if e.name == name)

    def state(self):
        """What the learner can see of the screen, as a value."""
        return tuple((e.name, e.visible, e.text if e.kind == "l" else "") for e in self.elements)


def _badges(s):
    (ux, uy), (dx, dy) = BADGES[role(s)]
    return (Element(ident("im", s, 2), "i", False, (ux, uy) + UP_SIZE, badge="up"),
            Element(ident("im", s, 3), "i", False, (dx, dy) + DOWN_SIZE, badge="down"))


def _nav(s, back=True, forward=True):
    b, f = NAV[role(s)]
    return ([Element(ident("pn", s, 52), "p", False, b, "<")] if back else []) + \
        ([Element(ident("pn", s, 51), "p", False, f, ">")] if forward else [])


class Lesson:
    def __init__(self):
        self.screens = {}
        self.plays = {}
        self.running = True
        self.active = 0
        title = [Element("zbim0101", "i", True, PICTURES["zbfm01"]), Element("Memo1", "m", True, TEXT_BOXES["zbfm01"]),
                 Element("zbpn0101", "p", True, NAV["zbfm01"][1], ">")]
        self.screens[1] = Screen(1, title)
        self.sound_of = {}
        for s in range(3, 12):
            back, fwd = NAV[role(s)]
            self.screens[s] = Screen(s, [
                Element(ident("im", s, 2), "i", True, SPEAKER), Element(ident("im", s, 1), "i", True, PICTURES[role(s)]),
                Element(ident("mm", s, 1), "m", True, TEXT_BOXES[role(s)]),
                Element(ident("pn", s, 2), "p", True, back, "<"), Element(ident("pn", s, 1), "p", True, fwd, ">"),
                Element(ident("mp", s, 1), "s", False)])
            self.sound_of[ident("im", s, 2)] = RECORDINGS[s - 3]
        # Picture quizzes: three answers (top to bottom on the screen is not their order), then the revealed one.
        self.right = {}
        for s, names in ((12, ["elefanto", "leono", "leopardo"]), (13, ["leopardo", "testudo", "muso"])):
            up, down = _badges(s)
            answers = [Element(ident("pn", s, i + 1), "p", True, ANSWERS[role(s)][n], n) for i, n in enumerate(names)]
            revealed = Element(ident("pn", s, 4), "p", False, REVEALED, names[1])
            self.screens[s] = Screen(s, [Element(ident("im", s, 1), "i", True, PICTURES[role(s)]), up, down]
                                     + answers + [revealed] + _nav(s))
            self.right[s] = ident("pn", s, 2)
        # Yes/no questions: the thumbs-down comes first.
        for s in (14, 15):
            up, down = _badges(s)
            self.screens[s] = Screen(s, [down, up, Element(ident("mm", s, 1), "m", True, TEXT_BOXES[role(s)]),
                                         Element(ident("pn", s, 1), "p", True, ANSWERS[role(s)]["jes"], "jes"),
                                         Element(ident("pn", s, 2), "p", True, ANSWERS[role(s)]["ne"], "ne")] + _nav(s))
        self.right[14] = "zbpn1402"  # a tortoise is not fast
        self.right[15] = "zbpn1501"  # a mouse is small
        # Sentence building.
        for s in (16, 17, 18):
            up, down = _badges(s)
            left, top = SENTENCE_LABEL[role(s)]
            pieces = PIECES[role(s)]
            order = ["-as", "-o", "best-", "."] if s == 16 else ["-as", "-o", "best-", ".", "mal-", "grand-", "-a"]
            numbers = [1, 2, 3, 4] if s == 16 else [1, 2, 3, 9, 4, 5, 6]
            self.screens[s] = Screen(s, [
                Element(ident("la", s, 1), "l", True, (left, top, 0, 23), PLACEHOLDER[s]), up, down,
                Element(ident("la", s, 2), "l", False, MODEL_LABEL[role(s)], MODEL[s])] + _nav(s, forward=s != 18)
                + [Element(ident("pn", s, n), "p", True, pieces[c], c) for n, c in zip(numbers, order)])
        self._show(1)

    # -- what the learner does ---------------------------------------------

    def close_box(self, s):
        if self.running and self.screens[s].visible:
            self._close(s)

    def click(self, s, name):
        if not self.running or not self.screens[s].visible:
            return
        e = self.screens[s][name]
        if not e.visible or e.kind not in "pi":
            return
        kind, n = name[2:4], (int(name[6:8]) if name != "Memo1" else 0)
        if s == 1:
            if name == "zbpn0101":
                e.visible = False
                self._show(3)
            return
        if s <= 11:
            if kind == "im" and n == 2:
                f = self.sound_of[name]
                self.plays[f] = self.plays.get(f, 0) + 1
            elif kind == "pn" and n == 1:
                self._navigate(s, s + 1)
            elif kind == "pn" and n == 2:
                self._navigate(s, 1 if s == 3 else s - 1)
            return
        if kind != "pn":
            return
        if n == 51:
            return self._navigate(s, s + 1)
        if n == 52:
            return self._navigate(s, s - 1)
        sc = self.screens[s]
        if s <= 13:
            if n > 3:
                return
            for i in (1, 2, 3):
                sc[ident("pn", s, i)].visible = False
            sc[ident("im", s, 2 if name == self.right[s] else 3)].visible = True
            for i in (4, 51, 52):
                sc[ident("pn", s, i)].visible = True
            return
        if s <= 15:
            right = self.right[s]
            sc[ident("im", s, 2 if name == right else 3)].visible = True
            sc[ident("pn", s, 2) if right == ident("pn", s, 1) else ident("pn", s, 1)].visible = False
            sc[ident("pn", s, 51)].visible = sc[ident("pn", s, 52)].visible = True
            return
        if e.text != ".":
            sc.sentence += PIECE[e.text]
            sc[ident("la", s, 1)].text = sc.sentence
            return
        for b in sc.elements:
            if b.kind == "p" and b.text not in ("<", ">"):
                b.visible = False
        if sc.sentence == MODEL[s]:
            sc[ident("im", s, 2)].visible = True
        else:
            sc[ident("im", s, 3)].visible = True
            sc[ident("la", s, 2)].visible = True
        if s != 18:
            sc[ident("pn", s, 51)].visible = True
        sc[ident("pn", s, 52)].visible = True

    # -- the framework ------------------------------------------------------

    def shown(self):
        return {role(s) for s, sc in self.screens.items() if sc.visible} if self.running else set()

    def _show(self, s):
        sc = self.screens[s]
        self.active = s
        if sc.visible:
            return
        sc.visible = True
        if s in START:
            sc.sentence = START[s]

    def _close(self, s):
        if s == 1:
            self.running = False
            return
        sc = self.screens[s]
        if sc.visible:
            sc.visible = False
            self.active = 1

    def _navigate(self, frm, to):
        self._close(frm)
        self._show(to)
