"""What makes a click: panels and pictures leave the keyboard focus in the text box, a press
released outside does nothing, and a double click counts once."""

import unittest

import learner
from learner import (ANSWERS, BADGES, DOWN_SIZE, NAV, PIECES, TEXT_BOXES, Learner, centre, differing, ink,
                     ink_right)


def setUpModule():
    learner.need_program()


class ClickTest(unittest.TestCase):
    def typed_into(self, lr, role, text="xx"):
        """Types and waits until the screen's text box shows it."""
        before = lr.shot(role)
        lr.desk.type_text(text)
        lr.shot(role, lambda img: [] if differing(img, before, TEXT_BOXES[role]) > 120
                else ["typing did not reach the text box"], "typing into the text box")

    def test_clicks_as_a_learner_makes_them(self):
        lr = Learner(self)
        desk = lr.desk
        title = lr.win("zbfm01")

        # ">" pressed, then released outside: nothing happens.
        fwd = NAV["zbfm01"][1]
        desk.press(title, *centre(fwd))
        desk.release(title, 100, 360)
        self.typed_into(lr, "zbfm01")  # also puts everything before it through the program
        self.assertIsNone(desk.shown("zbfm03", lr.app.pid))
        self.assertGreater(ink(lr.shot("zbfm01"), (fwd[0], fwd[1], fwd[2], 1)), 40, "'>' is gone")

        # A click on a picture (the speaker) leaves the caret in the text box.
        lr.go("zbfm01")
        lr.click("zbfm03", learner.SPEAKER)
        self.typed_into(lr, "zbfm03")

        lr.walk("zbfm12")
        # On the quiz, the right answer pressed and released on the picture does nothing;
        # a wrong one clicked properly is judged wrong.
        win = lr.win("zbfm12")
        desk.press(win, *centre(ANSWERS["zbfm12"]["leono"]))
        desk.release(win, 90, 90)
        lr.click("zbfm12", ANSWERS["zbfm12"]["elefanto"])
        badge = BADGES["zbfm12"][1] + DOWN_SIZE  # both badges stand there
        lr.shot("zbfm12", lambda img: [] if ink(img, badge) > 2000 else ["no badge"], "a badge")
        r, g, b = learner.mean_colour(lr.shot("zbfm12"), badge)
        self.assertGreater(r, g + 20, "the answer released outside was taken")

        # A click on a panel leaves the caret in the question's text box.
        lr.go("zbfm12")
        lr.answer("zbfm13", ["muso"])
        lr.go("zbfm13")
        lr.click("zbfm14", ANSWERS["zbfm14"]["jes"])
        self.typed_into(lr, "zbfm14")
        lr.answer("zbfm14", [])  # judged: wait for the way on
        lr.go("zbfm14")
        lr.answer("zbfm15", ["jes"])
        lr.go("zbfm15")

        # "-o": a click, then a double click elsewhere on the button, then a click: each
        # adds one "o", so the sentence grows by the same width each time.
        label = learner.SENTENCE_LABEL["zbfm16"]
        o = PIECES["zbfm16"]["-o"]
        left, right = (o[0] + 8, o[1] + 20), (o[0] + o[2] - 8, o[1] + 20)
        widths = [ink_right(lr.shot("zbfm16"), *label)]
        win = lr.win("zbfm16")
        for action, at in ((desk.click, left), (desk.double_click, right), (desk.click, left)):
            action(win, *at)
            img = lr.shot("zbfm16", lambda img: [] if ink_right(img, *label) != widths[-1]
                          else ["sentence label unchanged"], "the sentence label to change")
            widths.append(ink_right(img, *label))
        double, again = widths[2] - widths[1], widths[3] - widths[2]
        self.assertGreater(again, 3, "widths %s" % widths)
        self.assertLessEqual(abs(double - again), 1,
                             "right edge of the sentence %s: the double click added more than one 'o'"
                             % widths)
        desk.close(title)
        self.assertEqual(lr.app.wait(), 0, lr.app.output())


if __name__ == "__main__":
    unittest.main()
