"""The whole lesson taken through the accessibility bus alone, as a screen-reader or
switch-access user takes it: no mouse and no keys, only what AT-SPI offers (names,
roles, states, actions and events)."""

import unittest

import a11y
import learner
import session
import x11
from lesson_model import EXERCISES, PIECE, SENTENCES, SPOKEN as WORDS

EVENTS = ["window:activate", "focus:", "object:property-change:accessible-name",
          "object:property-change:accessible-description"]

bus = Atspi = GLib = None


def setUpModule():
    global bus, Atspi, GLib
    learner.need_program()
    bus = a11y.AccessibilityBus(session.shared().env).start()
    Atspi = a11y.atspi(bus)
    from gi.repository import GLib as glib
    GLib = glib


def tearDownModule():
    if bus:
        bus.stop()


class Reader:
    """One running program read through AT-SPI; every step waits for its effect."""

    def __init__(self, test, language=None):
        self.test = test
        self.desk = x11.Desktop(bus.env)
        self.events = []
        self._listener = Atspi.EventListener.new(self._heard)
        for kind in EVENTS:
            self._listener.register(kind)
        test.addCleanup(self._stop_listening)
        self.app = x11.Program([learner.DULBET], session.speaking(bus.env, language))
        test.addCleanup(self.app.stop)
        self.root = self.wait(self._application, "the program on the accessibility bus")
        # Read everything afresh: nothing stale from a cache.
        self.root.set_cache_mask(Atspi.Cache.NONE)

    def _stop_listening(self):
        for kind in EVENTS:
            self._listener.deregister(kind)

    def _heard(self, event):
        try:
            self.events.append((event.type, event.source, event.source.get_name(),
                                event.source.get_role(), frame_of(event.source)))
        except Exception as e:  # an object gone by now is no event we look for
            self.events.append((event.type, None, str(e), None, ""))

    def _application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            if child is not None and child.get_process_id() == self.app.pid:
                return child
        return None

    def wait(self, predicate, what):
        """Polls predicate, letting AT-SPI's events in between, until it gives a true value."""
        def pumped():
            while GLib.MainContext.default().iteration(False):
                pass
            if not self.app.running():
                raise AssertionError("the program ended: %s" % self.app.output())
            return predicate()

        try:
            return session.wait_until(pumped, x11.DEADLINE, what)
        except TimeoutError as e:
            self.test.fail("%s; program output:\n%s" % (e, self.app.output()))

    # -- reading --------------------------------------------------------

    def screens(self):
        return [self.root.get_child_at_index(i) for i in range(self.root.get_child_count())]

    def screen(self, description):
        """The window of that step, once it is showing."""
        def shown():
            for w in self.screens():
                if step_of(w) == description and showing(w):
                    return w
            return None
        return self.wait(shown, "the window '%s' to show" % description)

    def element(self, window, role, name=None):
        """The showing element of window with that role (and name), waiting for it."""
        return self.wait(lambda: find(window, role, name, only_showing=True),
                         "a showing %s %r on '%s'" % (role.value_nick, name, step_of(window)))

    def heard(self, kind, description, role=None, name=None):
        """Whether an event of that kind came from that window (or an element on it)."""
        return any(t.startswith(kind) and frame == description and (role is None or r == role)
                   and (name is None or n == name) for t, _, n, r, frame in self.events)

    # -- acting ---------------------------------------------------------

    def press(self, window, name):
        button = self.element(window, Atspi.Role.PUSH_BUTTON, name)
        actions = [Atspi.Action.get_action_name(button, i) for i in range(Atspi.Action.get_n_actions(button))]
        self.test.assertEqual(actions, ["Press"], name)
        # Its key, as GTK writes a shortcut, and the screen names it with what it does.
        binding = Atspi.Action.get_key_binding(button, 0)
        self.test.assertRegex(binding, r"^;;<Alt>(Right|Left|Return|p|[1-9])$", name)
        self.test.assertIn(": " + name, window.get_description(), name)
        self.test.assertTrue(Atspi.Action.do_action(button, 0), name)
        return button


def showing(acc):
    states = acc.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def language_of(acc):
    """The language of the text at the start of acc, from its text attributes."""
    if "Text" not in acc.get_interfaces():
        return None
    attributes, _, _ = Atspi.Text.get_attribute_run(acc, 0, False)
    return (attributes or {}).get("language")


def step_of(window):
    """The step a screen's window says it is: its description ("Esperanto,
    vocabulary 1 of 9. Leono estas besto") between the lesson's name and the
    text the screen shows."""
    return window.get_description().split(". ")[0].split(", ", 1)[-1]


def frame_of(acc):
    """The step of the screen that acc is on."""
    while acc is not None and acc.get_role() != Atspi.Role.DIALOG:
        acc = acc.get_parent()
    return step_of(acc) if acc is not None else None


def descendants(acc):
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            yield child
            yield from descendants(child)


def find(root, role, name=None, only_showing=False):
    for acc in descendants(root):
        if acc.get_role() == role and (name is None or acc.get_name() == name) \
                and (not only_showing or showing(acc)):
            return acc
    return None


# Keys the title screen's text box keeps for typing and editing, each case from an
# empty box: (keyboard layout, what the learner does, the text then). A string in
# the list is typed character by character; ("key", combo) is one key stroke.
TYPING = [
    ("us", ["aB"], "aB"),
    ("us", ["a", ("key", "Return"), "b"], "a\nb"),
    ("us", ["a", ("key", "Tab"), "b"], "ab"),  # the focus moves on, and comes back: no other element takes it
    ("us", ["abc", ("key", "BackSpace")], "ab"),
    ("us", ["abc", ("key", "Left"), ("key", "Left"), ("key", "Delete")], "ac"),
    ("us", ["a", ("key", "Return"), "b", ("key", "Up"), "x", ("key", "Down"), "y"], "ax\nby"),
    ("us", ["bc", ("key", "Home"), "a", ("key", "End"), "d"], "abcd"),
    ("us", ["a", ("key", "Return"), "b", ("key", "Page_Up"), "x", ("key", "Page_Down"), "y"], "ax\nby"),
    ("us", ["ab cd", ("key", "ctrl+Left"), "x", ("key", "ctrl+Right"), "y"], "ab xcdy"),
    ("us", ["abc", ("key", "shift+Left"), ("key", "shift+Left"), "x"], "ax"),
    ("us", ["ab", ("key", "ctrl+a"), ("key", "ctrl+c"), ("key", "End"), ("key", "ctrl+v")], "abab"),
    ("us", ["ab", ("key", "ctrl+a"), ("key", "ctrl+x"), "c", ("key", "ctrl+v")], "cab"),
    ("us", ["ab", ("key", "ctrl+a"), ("key", "Delete"), ("key", "ctrl+z")], "ab"),
    ("us", ["a", ("key", "KP_Enter"), "b"], "a\nb"),
    # The title's lesson keys without an element there type nothing either.
    ("us", ["ab", ("key", "alt+Left"), ("key", "alt+1"), ("key", "alt+p"), ("key", "alt+Return"), "c"], "abc"),
    # AltGr, and a dead key composing with the next.
    ("de", [("key", "ISO_Level3_Shift+q"), ("key", "ISO_Level3_Shift+e")], "@\u20ac"),
    ("de", [("key", "dead_circumflex"), "c", ("key", "dead_circumflex"), "s"], "\u0109\u015d"),
    ("fr", ["a", ("key", "shift+ampersand"), ("key", "ampersand")], "a1&"),
    # The Esperanto layout has its letters on keys of their own.
    ("epo", [("key", k) for k in ("ccircumflex", "gcircumflex", "hcircumflex", "jcircumflex", "scircumflex",
                                  "ubreve", "shift+ccircumflex")], "\u0109\u011d\u0125\u0135\u015d\u016d\u0108"),
]


class TypingKeysTest(unittest.TestCase):
    def test_the_text_box_keeps_its_typing_and_editing_keys(self):
        from test_keyboard import keyboard
        rd = Reader(self)
        title = rd.screen(WORDS["en"]["title"])
        box = rd.element(title, Atspi.Role.TEXT)
        rd.wait(lambda: rd.heard("focus:", WORDS["en"]["title"], Atspi.Role.TEXT), "the caret in the text box")
        layout, desk = None, None
        for case_layout, acts, expected in TYPING:
            with self.subTest(layout=case_layout, acts=acts):
                if case_layout != layout:
                    layout, desk = case_layout, keyboard(self, case_layout)
                desk.key("ctrl+a", "Delete")
                rd.wait(lambda: Atspi.Text.get_text(box, 0, -1) == "", "an empty text box")
                for act in acts:
                    if isinstance(act, tuple):
                        desk.key(act[1])
                    else:
                        desk.type_text(act)
                # The box has it all once the last key stroke has done its part.
                last = [None]

                def typed():
                    last[0] = Atspi.Text.get_text(box, 0, -1)
                    return last[0] == expected
                try:
                    session.wait_until(typed, x11.DEADLINE, "the text %r" % expected)
                except TimeoutError:
                    self.fail("typed %r, the box holds %r" % (acts, last[0]))
        # The title screen is still the only one: no key went to the lesson.
        self.assertEqual([step_of(s) for s in rd.screens() if showing(s)], [WORDS["en"]["title"]])


class AccessibleWalkTest(unittest.TestCase):
    def test_the_whole_lesson_by_its_accessible_names_alone(self):
        self.walk("en")

    def test_the_whole_lesson_in_german(self):
        """The desktop speaks German: so do the names around the lesson, and the
        lesson is taken by its actions alone all the same."""
        self.walk("de")

    def walk(self, language):
        w = WORDS[language]
        rd = Reader(self, None if language == "en" else language)
        title = rd.screen(w["title"])
        self.assertEqual(title.get_name(), "Esperanto")
        self.assertEqual(rd.element(title, Atspi.Role.IMAGE).get_name(), w["star"])
        # The text box reads its lines, in Esperanto.
        box = rd.element(title, Atspi.Role.TEXT)
        self.assertEqual(Atspi.Text.get_text(box, 0, -1), learner.SCREENS["zbfm01"].one("Words").text)
        self.assertEqual(language_of(box), "eo")
        # Only the title screen shows; the others are there, hidden.
        self.assertEqual([step_of(s) for s in rd.screens() if showing(s)], [w["title"]])
        rd.wait(lambda: rd.heard("focus:", w["title"], Atspi.Role.TEXT), "the caret in the title's text box")

        forward = rd.press(title, w["forward"])
        previous = w["title"]
        steps = [("vocabulary", n) for n in range(1, 10)] + [(kind, n) for kind, n, _, _ in EXERCISES]
        for kind, n in steps:
            step = w[kind] % n
            window = rd.screen(step)
            self.assertEqual(window.get_name(), "Esperanto")
            rd.wait(lambda: rd.heard("window:activate", step), "window:activate from '%s'" % step)
            # The focus goes to the screen's text box, or to the screen itself where it
            # has none, and the reader hears of it.
            focus = Atspi.Role.TEXT if kind in ("vocabulary", "question") else Atspi.Role.DIALOG
            rd.wait(lambda: rd.heard("focus:", step, focus), "the focus on the %s of '%s'" % (focus.value_nick, step))
            if previous == w["title"]:
                # The title screen stays open underneath, its way in gone.
                rd.wait(lambda: not showing(forward), "the title's forward button to hide")
            else:
                # The screen left is hidden: there and not showing, or, where the
                # application holds only the windows that show (Orca 43's), gone.
                rd.wait(lambda: not any(showing(s) for s in rd.screens() if step_of(s) == previous),
                        "'%s' to hide" % previous)
            if kind == "vocabulary":
                self.assertEqual(rd.element(window, Atspi.Role.IMAGE).get_name(), w["pictures"][n - 1])
                if n == 1 and bus.env.get("PULSE_SERVER"):
                    with x11.SoundMonitor(bus.env) as mon:
                        rd.press(window, w["listen"])
                        mon.wait_for_sound(1000)
                rd.element(window, Atspi.Role.PUSH_BUTTON, w["listen"])
                rd.element(window, Atspi.Role.PUSH_BUTTON, w["back"])
            else:
                self.answer(rd, w, window, kind, n)
            if (kind, n) != steps[-1]:
                rd.press(window, w["forward"])
            previous = step

        # The last screen offers only the way back.
        self.assertIsNone(find(window, Atspi.Role.PUSH_BUTTON, w["forward"], only_showing=True))
        rd.press(window, w["back"])
        rd.screen(w["sentence"] % 2)
        rd.app.stop()

    def answer(self, rd, w, window, kind, n):
        step = w[kind] % n
        pieces, verdict = next((p, v) for k, i, p, v in EXERCISES if (k, i) == (kind, n))
        verdict = w[verdict]
        sentence = SENTENCES.get(n) if kind == "sentence" else None
        buttons = {}
        # Until the answer, the badges and the way on are there but hidden, and cannot be pressed.
        back = find(window, Atspi.Role.PUSH_BUTTON, w["back"])
        self.assertFalse(showing(back), step)
        self.assertEqual(Atspi.Action.get_n_actions(back), 0, step)
        for verdict_name in (w["right"], w["wrong"]):
            self.assertIsNone(find(window, Atspi.Role.NOTIFICATION, verdict_name, only_showing=True), step)
            self.assertIsNotNone(find(window, Atspi.Role.NOTIFICATION, verdict_name), step)
        if sentence:
            label = rd.element(window, Atspi.Role.LABEL, None)
            text = sentence[0]
        for piece in pieces:
            buttons[piece] = rd.press(window, w["check"] if piece == "check" else piece)
            self.assertEqual(language_of(buttons[piece]), None if piece == "check" else "eo", piece)
            if sentence and piece != "check":
                text += PIECE[piece]
                # The sentence label reads the sentence so far, and says so as it changes.
                rd.wait(lambda: label.get_name() == text and rd.heard(
                    "object:property-change:accessible-name", step, Atspi.Role.LABEL, text),
                    "the sentence label to read %r" % text)
        # The verdict is the badge's name; the other badge stays hidden.
        badge = rd.wait(lambda: find(window, Atspi.Role.NOTIFICATION, w["right"], only_showing=True)
                        or find(window, Atspi.Role.NOTIFICATION, w["wrong"], only_showing=True), "a badge on " + step)
        self.assertEqual(badge.get_name(), verdict, step)
        # The pressed answer buttons and pieces are gone (a question keeps the right answer).
        for piece, button in buttons.items():
            if not (kind == "question" and verdict == w["right"]):
                self.assertFalse(showing(button), "%s on %s still showing" % (piece, step))
        # Nothing can be pressed twice.
        for button in buttons.values():
            if not showing(button):
                self.assertEqual(Atspi.Action.get_n_actions(button), 0, step)
        if sentence:
            self.assertEqual(language_of(label), "eo")
            rd.wait(lambda: label.get_description() == verdict and rd.heard(
                "object:property-change:accessible-description", step, Atspi.Role.LABEL),
                "the sentence label to tell the verdict")
            model = find(window, Atspi.Role.LABEL, sentence[1], only_showing=True)
            if verdict == w["wrong"]:
                self.assertIsNotNone(model, "the model sentence on " + step)
        rd.element(window, Atspi.Role.PUSH_BUTTON, w["back"])


if __name__ == "__main__":
    unittest.main()
