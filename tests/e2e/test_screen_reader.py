"""The whole lesson taken as a blind learner takes it: with Orca alone.

The learner hears the program only through Orca (its words, as speech-dispatcher
is asked to say them) and the sound of the recordings, and acts on it only
through Orca's keys: flat review to find an item, Orca's own pointer routing
and left click to press it. Every expectation here is about what Orca says.
"""

import os
import re
import signal
import time
import unittest

from Xlib import X

import a11y
import learner
import session
import x11
from lesson_model import EXERCISES, MODEL, PIECE, SPOKEN, START, TEXT
from screen_reader import KEYBOARD_MONITOR, NEXT_ITEM, ScreenReader, keyboard_monitor
from test_keyboard import hold_key

bus = None
# Where the focus goes to a text box: the title, the vocabulary and the questions.
TEXT_BOX_SCREENS = [1] + list(range(3, 12)) + [14, 15]


def setUpModule():
    global bus
    learner.need_program()
    env = session.shared().env
    if env.get("WAYLAND_DISPLAY") and not keyboard_monitor(env):
        # Mutter 43 (Debian 12): no keyboard monitor, and nothing else through
        # which Orca could hear a key in a Wayland session.
        raise unittest.SkipTest("the Wayland compositor offers screen readers no keyboard monitor (%s): "
                                "Orca hears no keys there" % KEYBOARD_MONITOR)
    bus = a11y.AccessibilityBus(env).start()


def tearDownModule():
    if bus:
        bus.stop()


def spoken(texts):
    return " ".join(texts)


# How a screen names a key that works there: "Alt+Right: forward".
KEY_HINT = re.compile(r"Alt\+(\w+): ([^.]+)")
# The keys as the learner presses them, by the names Orca says (English).
KEY_SYMS = {"Right": "Right", "Left": "Left", "Enter": "Return", "P": "p"}
# How long a person holds a key down: a tenth of a second. A lesson key acts as it
# is let go, and by then Orca has taken the press in (Orca stops talking at a press).
PERSON_HOLD_MS = 100


class BlindLearner:
    """Orca and the program, and what the learner does with them."""

    def __init__(self, test, language):
        self.test = test
        self.w = SPOKEN[language or "en"]
        self.orca = ScreenReader(bus.env, language).start()
        test.addCleanup(self.orca.stop)
        mark = self.orca.mark()
        self.app = x11.Program([learner.DULBET], session.speaking(bus.env, language))
        test.addCleanup(self.app.stop)
        self.keys = {}  # what the learner has heard a key does -> the key
        self.arrive(1, self.w["title"], mark)

    def fail(self, why):
        self.test.fail("%s\nthe program said:\n%s" % (why, self.app.output()))

    def arrive(self, screen, step, mark, text=None):
        """Orca says, by itself and in this order, the window, its step and every
        line of its text (`text`, or what the screen says at first), all of it
        whole; then, on a screen with a text box, the line of the text box where
        the caret stands: the focus is there."""
        text = TEXT[screen] if text is None else text
        focus = [text.split()[0]] if screen in TEXT_BOX_SCREENS else []
        want = [self.w_window(), step] + ([text] if text else []) + focus

        def announced(said):
            whole = spoken(said)
            at = 0
            for part in want:
                at = whole.find(part, at)
                if at < 0:
                    return False
                at += len(part)
            return True

        said = self.orca.wait_heard(announced, mark, "Orca to announce %s" % step)
        for utterance in said:  # the last hint of a description ends with it
            for key, does in KEY_HINT.findall(utterance):
                self.keys[does.strip()] = key
        return said

    def press_key(self, does):
        """Presses the key that Orca has said does that, once Orca is quiet (a key
        stops Orca talking); returns the mark to listen from."""
        if does not in self.keys:
            self.fail("Orca never said which key does %r; it said keys for %s" % (does, sorted(self.keys)))
        key = self.keys[does]
        self.orca.wait_quiet()
        if self.orca.wayland:
            self.orca.wait_pause()
        mark = self.orca.mark()
        combo = "alt+" + KEY_SYMS.get(key, key)
        if self.orca.wayland:  # Mutter hands Orca the press at once
            self.orca.desk.key(combo)
        else:
            hold_key(self.orca.desk, combo, PERSON_HOLD_MS)
        return mark

    def w_window(self):
        return "Esperanto"

    def press(self, item):
        """Finds the item by flat review and clicks it with Orca's keys; returns
        the mark to listen from."""
        self.orca.find(item)
        return self.orca.click()

    def go(self, sign, screen, step, text=None):
        mark = self.press(self.w[sign])
        return self.arrive(screen, step, mark, text)


def caret_of_text_box(pid):
    """The caret offset of the showing text box of process pid, read through AT-SPI."""
    Atspi = a11y.atspi(bus)
    desktop = Atspi.get_desktop(0)
    app = next(desktop.get_child_at_index(i) for i in range(desktop.get_child_count())
               if desktop.get_child_at_index(i).get_process_id() == pid)

    def boxes(acc):
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            states = child.get_state_set()
            if child.get_role() == Atspi.Role.TEXT and states.contains(Atspi.StateType.SHOWING) \
                    and states.contains(Atspi.StateType.EDITABLE):
                yield child
            yield from boxes(child)

    return Atspi.Text.get_caret_offset(next(boxes(app)))


def press_elsewhere(desk, until, what):
    """Holds the pointer button down on a small window of the test's own, which
    no window manager manages and nothing takes the focus from, until until()."""
    d = desk.x.d
    screen = d.screen()
    win = screen.root.create_window(0, 0, 20, 20, 0, screen.root_depth, override_redirect=True,
                                    background_pixel=screen.black_pixel, event_mask=X.ButtonPressMask)
    win.map()
    d.sync()
    try:
        desk.wait(lambda: desk.x.map_state(win.id) == X.IsViewable, "the test's window to show")
        desk.input.move_pointer(10, 10, 0)
        desk.input.buttons(1, True)
        try:
            desk.wait(until, what)
        finally:
            desk.input.buttons(1, False)
    finally:
        win.destroy()
        d.sync()


class ScreenReaderWalkTest(unittest.TestCase):
    def test_the_whole_lesson_with_orca_alone(self):
        self.walk(None)

    def test_the_whole_lesson_in_german(self):
        """Orca and the program speak German; the lesson's Esperanto stays as it is."""
        self.walk("de")

    def test_the_whole_lesson_with_its_keys_alone(self):
        """No flat review and no click of Orca's: each screen says which keys work
        there, and the learner presses them."""
        lrn = BlindLearner(self, None)
        w, orca = lrn.w, lrn.orca
        for n in range(1, 10):
            lrn.arrive(n + 2, w["vocabulary"] % n, lrn.press_key(w["forward"]))
            with x11.SoundMonitor(bus.env) as mon:
                lrn.press_key(w["listen"])
                mon.wait_for_sound(1000)
        screen = 11
        for kind, n, pieces, verdict in EXERCISES:
            screen += 1
            lrn.arrive(screen, w[kind] % n, lrn.press_key(w["forward"]))
            for piece in pieces:
                mark = lrn.press_key(w["check"] if piece == "check" else piece)
            want = [w[verdict]] + ([MODEL[screen]] if kind == "sentence" and verdict == "wrong" else [])
            orca.wait_heard(lambda said: all(p in spoken(said) for p in want), mark,
                            "the verdict on %s" % (w[kind] % n))
        lrn.arrive(17, w["sentence"] % 2, lrn.press_key(w["back"]), MODEL[17])
        lrn.app.stop()

    def test_a_verdict_cut_short_by_a_late_click_report_is_said_again(self):
        """Orca 43's own clicks now and then reach it a second time, late, from
        the accessibility registry, which polls the pointer; Orca 43 then stops
        talking. A press the program never had, reported while the verdict is
        being said, is the same to Orca 43. Orca 48 presses through the
        item's action and talks on through a press: the verdict is said whole
        all the same, and only once."""
        lrn = BlindLearner(self, None)
        w, orca = lrn.w, lrn.orca
        for n in range(1, 10):
            lrn.go("forward", n + 2, w["vocabulary"] % n)
        lrn.go("forward", 12, w["quiz"] % 1)
        mark = lrn.press("leono")
        orca.desk.wait(lambda: orca.said(mark), "Orca to begin the verdict")
        press_elsewhere(orca.desk, lambda: orca.cut(mark) or not orca.speaking(),
                        "Orca to stop talking or to finish")
        said = orca.wait_heard(lambda said: w["right"] in spoken(said), mark, "the verdict said whole")
        self.assertEqual(spoken(said).count(w["right"]), 1, orca.transcript(mark))

    def test_a_key_the_screen_reader_answers_late_is_still_its_own(self):
        """On a busy machine Orca answers later than Qt 6.4's bridge waits (100 ms):
        its command key must not reach the text box as well. (Orca 43 hears of
        keys through the program and the registry; Orca 48 grabs them at the X
        server, and the key must not get past it either.)"""
        lrn = BlindLearner(self, None)
        orca = lrn.orca
        caret = caret_of_text_box(lrn.app.pid)
        orca.refresh()
        mark = orca.mark()
        pid = int(orca.orca_pid())
        os.kill(pid, signal.SIGSTOP)
        try:
            orca.desk.key(NEXT_ITEM)  # the right arrow to the text box, were it delivered
            time.sleep(0.5)           # Orca busy for half a second: the scene, not a wait for an effect
        finally:
            os.kill(pid, signal.SIGCONT)
        orca.wait_heard(lambda said: said, mark, "Orca to answer the key at last")
        self.assertEqual(caret_of_text_box(lrn.app.pid), caret, "the key reached the text box too")

    def walk(self, language):
        lrn = BlindLearner(self, language)
        w, orca = lrn.w, lrn.orca
        # The title's own words, found by flat review.
        self.assertEqual(spoken(orca.find(w["forward"])), " ".join([w["star"], "movrika", "dulbet", w["forward"]]))

        for n in range(1, 10):
            screen = n + 2
            lrn.go("forward", screen, w["vocabulary"] % n)
            with x11.SoundMonitor(bus.env) as mon:
                lrn.press(w["listen"])
                mon.wait_for_sound(1000)

        screen = 11
        for kind, n, pieces, verdict in EXERCISES:
            screen += 1
            lrn.go("forward", screen, w[kind] % n)
            built = START.get(screen, "")
            for piece in pieces:
                mark = lrn.press(w["check"] if piece == "check" else piece)
                built += PIECE.get(piece, "")
            # The verdict is spoken by itself, with the model sentence after a wrong one.
            want = [w[verdict]] + ([MODEL[screen]] if kind == "sentence" and verdict == "wrong" else [])
            orca.wait_heard(lambda said: all(p in spoken(said) for p in want), mark, "the verdict on %s" % (w[kind] % n))
            if kind == "sentence":
                self.assertEqual(built == MODEL[screen], verdict == "right", built)
            # What appeared with it is found by a fresh flat review.
            items = orca.find(w["back"])
            self.assertIn(w[verdict], spoken(items))
        self.assertEqual(screen, 18)
        # The last screen has no way on; back, sentence 2 says the sentence built there.
        items = orca.find(w["back"])
        self.assertNotIn(w["forward"], spoken(items))
        lrn.go("back", 17, w["sentence"] % 2, MODEL[17])
        lrn.app.stop()


if __name__ == "__main__":
    unittest.main()
