"""The whole lesson walked as a learner does, once with the right answers and once with
wrong ones, looking at what each screen draws."""

import unittest

import learner
from learner import (BACKGROUND, BADGES, DOWN_SIZE, MODEL_LABEL, PICTURES, ROLES, SIZE,
                     SPEAKER_DRAWN, TEXT_BOXES, UP_SIZE, VOCABULARY, Learner, drawn_at, ink,
                     mean_colour)


def setUpModule():
    learner.need_program()


def background_problems(img, role):
    w, h = SIZE[role]
    problems = ["pixel %s is %s" % ((x, y), img.pixel(x, y))
                for x, y in ((2, 2), (w - 3, 2), (2, h - 3), (w - 3, h - 3))
                if img.pixel(x, y) != BACKGROUND]
    if role in TEXT_BOXES:  # a text box is filled with the screen's colour
        colours = img.crop(*TEXT_BOXES[role]).colours()
        if max(colours, key=colours.get) != BACKGROUND:
            problems.append("text box %s is not filled with the background" % (TEXT_BOXES[role],))
    for rect in ([PICTURES[role]] if role in PICTURES else []) + \
            ([SPEAKER_DRAWN] if role in VOCABULARY else []):
        problems += drawn_at(img, rect)
    return problems


def badge_problems(img, role, up):
    x, y = BADGES[role][0 if up else 1]
    w, h = UP_SIZE if up else DOWN_SIZE
    problems = drawn_at(img, (x, y, w, h))
    if any(img.pixel(c, y - 1) != BACKGROUND for c in range(x + 1, x + w - 1)):
        problems.append("row above the badge at %d is not background" % y)
    r, g, b = mean_colour(img, (x, y, w, h))
    if up and not g > r + 20:
        problems.append("thumbs-up badge is not green (mean %s)" % ((r, g, b),))
    if not up and not r > g + 20:
        problems.append("thumbs-down badge is not red (mean %s)" % ((r, g, b),))
    return problems


class WalkTest(unittest.TestCase):
    def test_right_answers_there_and_back(self):
        lr = Learner(self)

        def on_screen(role):
            with self.subTest(role=role):
                lr.shot(role, lambda img: background_problems(img, role), "the screen's look")

        lr.walk("zbfm18", on_screen=on_screen)
        # Every screen has been shown: the elements are still drawn on their
        # screen's own surface, none has become an X window of its own. (The
        # window for the time of the learner's last input, which the toolkit makes
        # where the window manager asks for one, as Mutter does, is no element.)
        for role in ("zbfm01", "zbfm18"):
            win = lr.win(role)
            user_time = lr.desk.ints(win, "_NET_WM_USER_TIME_WINDOW")
            self.assertEqual([c for c in lr.desk.children(win) if c not in user_time], [],
                             "%s has child X windows" % role)
        lr.answer("zbfm18", learner.RIGHT["zbfm18"])
        for role in reversed(ROLES[1:]):
            # Going back passes every judged screen: each shows the thumbs-up and no model.
            if role in BADGES:
                with self.subTest(judged=role):
                    img = lr.shot(role, lambda img: badge_problems(img, role, up=True),
                                  "the thumbs-up badge")
                    if role in MODEL_LABEL:
                        self.assertEqual(ink(img, MODEL_LABEL[role]), 0, "model sentence shown")
                    if role == "zbfm18":  # the last screen offers only the way back
                        x, y, w, _ = learner.NAV["zbfm17"][1]
                        self.assertEqual(ink(img, (x, y, w, 1)), 0, "a '>' on the last screen")
            lr.go(role, forward=False)
        # Back on the title screen: its forward button is gone.
        title = lr.shot("zbfm01", lambda img: background_problems(img, "zbfm01"), "the title screen")
        self.assertEqual(ink(title, learner.NAV["zbfm01"][1]), 0, "'>' still on the title screen")
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())

    def test_wrong_answers(self):
        lr = Learner(self)

        def on_screen(role):
            if role not in learner.WRONG:
                return
            lr.answer(role, learner.WRONG[role])
            with self.subTest(role=role):
                img = lr.shot(role, lambda img: badge_problems(img, role, up=False), "the thumbs-down badge")
                if role in MODEL_LABEL:
                    self.assertGreater(ink(img, MODEL_LABEL[role]), 100, "model sentence not shown")
                if role == "zbfm13":  # this one stands 8 pixels higher than the thumbs-up
                    (_, up_y), (x, y) = BADGES[role]
                    self.assertEqual(up_y - y, 8)
                    rows = [r for r in range(y - 7, y + 63) if ink(img, (x, r, DOWN_SIZE[0], 1))]
                    self.assertEqual(rows[0], y)
                if role == "zbfm16":  # judged at once: the label still shows the placeholder
                    self.assertGreater(learner.ink_right(img, *learner.SENTENCE_LABEL[role]), 240)
                if role == "zbfm14":
                    # "ne" is still there and right: the thumbs-up comes over the thumbs-down,
                    # which shows a 5-pixel strip on its right.
                    lr.click(role, learner.ANSWERS[role]["ne"])
                    x, y = BADGES[role][0]
                    def both(img):
                        up = mean_colour(img, (x, y, UP_SIZE[0], 48))
                        strip = img.crop(x + UP_SIZE[0], y, 5, 48)
                        red = sum(n for (r, g, b), n in strip.colours().items() if r > g + 40)
                        return [] if up[1] > up[0] + 20 and ink(strip, (0, 0, 5, 48)) > 200 \
                            and red else ["thumbs-up %s, strip of the thumbs-down with %d "
                                          "picture and %d red pixels"
                                          % (up, ink(strip, (0, 0, 5, 48)), red)]
                    lr.shot(role, both, "thumbs-up over thumbs-down")

        lr.walk("zbfm18", answers={}, on_screen=on_screen)
        # The close box hides the last screen; the title screen stays.
        lr.desk.close(lr.win("zbfm18"))
        lr.hidden("zbfm18")
        lr.desk.close(lr.win("zbfm01"))
        self.assertEqual(lr.app.wait(), 0, lr.app.output())


if __name__ == "__main__":
    unittest.main()
