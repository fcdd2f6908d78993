"""A learner who clicks at random on whatever the front window shows, closes windows
now and then and plays the words; after every click the program must come to show
what the lesson model says: the same windows mapped, the front one active, and in
it each element visible or hidden as the model has it, the right badge, the
sentence label and the model sentence. A disagreement is reported with the seed
and the shortest click sequence that still shows it.

DULBET_WALK_CLICKS sets the number of clicks, DULBET_WALK_SEED the seed.
"""

import os
import random
import sys
import time
import unittest

import learner
import lesson_model
import session
import x11
from learner import BACKGROUND, TEXT_BOXES, ink

CLICKS = int(os.environ.get("DULBET_WALK_CLICKS") or 500)
SEED = int(os.environ.get("DULBET_WALK_SEED") or 2024)
SHRINK_BUDGET = 300.0  # seconds of replays spent shortening a disagreement


def setUpModule():
    learner.need_program()


def _inside(rect, rng, margin=3):
    x, y, w, h = rect
    return (x + margin + rng.randrange(max(1, w - 2 * margin)), y + margin + rng.randrange(max(1, h - 2 * margin)))


def choose(model, rng):
    """The learner's next action on what the model shows: (screen, element or None
    for the close box, client point)."""
    front = model.active
    sc = model.screens[front]
    title = model.screens[1]
    stuck = model.shown() == {"zbfm01"} and not title["zbpn0101"].visible
    roll = rng.randrange(1000)
    if (stuck and roll < 300) or roll < (2 if front == 1 else 4):
        return front, None, None
    onit = [e for e in sc.elements if e.visible and e.kind != "s"]
    e = rng.choice(onit)
    # Leaning forward, so that walks reach the last screens.
    if e.kind == "p" and e.text == "<" and 3 <= front <= 11 and rng.randrange(2):
        e = rng.choice(onit)
    if e.kind == "l":
        left, top = e.rect[:2]
        return front, e.name, (left + 2 + rng.randrange(16), top + 4 + rng.randrange(12))
    return front, e.name, _inside(e.rect, rng)


def describe(step):
    s, name, at = step
    return "%02d:%s" % (s, "close" if name is None else "%s@%d,%d" % (name, at[0], at[1]))


class _Look:
    """What the program shows, judged against the model; remembers how each screen
    state looked the first time so that every later showing must look the same."""

    def __init__(self):
        self.seen = {}        # (role, state) -> rows of the picture outside the text box
        self.label_right = {}  # (role, text) -> rightmost ink column of the sentence label, and
        #                        the column where what covered its line began
        self.label_before = None  # (role, band) of a sentence label that a click is to change
        self.candidate = None  # (role, state, picture) of a state not seen before

    @staticmethod
    def label_band(sc, img):
        """The sentence label's rows across the window, and whether its text reaches the
        right edge (where one more piece may change nothing that shows)."""
        la = next(e for e in sc.elements if e.kind == "l" and not e.rect[2])
        top = la.rect[1]
        band = img.rgb[top * img.width * 3:(top + la.rect[3]) * img.width * 3]
        edge = any(img.pixel(img.width - 1 - dx, y) != BACKGROUND
                   for dx in range(3) for y in range(top, top + la.rect[3]))
        return band, edge

    def label_to_change(self, sc, img):
        """Before a word piece is clicked: its label must show something else before the
        new text's picture is believed (the first picture after the click may be old)."""
        band, edge = self.label_band(sc, img)
        self.label_before = None if edge else (sc.number, band)

    @staticmethod
    def _covering(sc, img):
        """(name, rectangle) of the visible elements; a label reaches to the window's edge."""
        rects = []
        for e in sc.elements:
            if e.visible and e.rect:
                x, y, w, h = e.rect
                rects.append((e.name, (x, y, img.width - x if e.kind == "l" else w, h)))
        return rects

    def problems(self, sc, img):
        role = lesson_model.role(sc.number)
        out = []
        cover = self._covering(sc, img)
        if self.label_before and self.label_before[0] == sc.number:
            if self.label_band(sc, img)[0] == self.label_before[1]:
                return ["the sentence label has not changed yet"]
            self.label_before = None
        # A state seen for the first time is believed once two pictures in a row agree:
        # the toolkit may be half-way through putting a new picture on the screen.
        key, rows = (role, sc.state()), _rows(img, TEXT_BOXES.get(role))
        if key not in self.seen and self.candidate != (key, rows):
            self.candidate = (key, rows)
            return ["the first picture of this state has not settled yet"]

        def free(x, y, me):
            """Whether (x, y) lies outside every visible element other than me."""
            return not any(n != me and r[0] <= x < r[0] + r[2] and r[1] <= y < r[1] + r[3] for n, r in cover)

        def ink_free(rect, me=None):
            x0, y0, w, h = rect
            return sum(1 for y in range(y0, min(y0 + h, img.height)) for x in range(x0, min(x0 + w, img.width))
                       if free(x, y, me) and img.pixel(x, y) != BACKGROUND)

        up = next((e for e in sc.elements if e.badge == "up"), None)
        for e in sc.elements:
            if e.kind in "ms" or e.rect is None:
                continue
            x, y, w, h = e.rect
            mine = e.name
            if e.kind == "p":
                bevel = ink(img, (x + 2, y + h - 1, w - 4, 1))
                if e.visible and bevel < w - 6:
                    out.append("%s is not there" % e.name)
                elif not e.visible and ink_free((x, y + h - 1, w, 1), mine) + ink_free((x, y, w, 1), mine):
                    out.append("%s is there" % e.name)
            elif e.kind == "i":
                if e.visible:
                    if ink(img, e.rect) < w * h * 0.3:
                        out.append("%s is not there" % e.name)
                    elif e.badge == "up":
                        r, g, b = learner.mean_colour(img, (x, y, w, h - 2))
                        if not g > r + 20:
                            out.append("%s is not the thumbs-up (mean %s)" % (e.name, (r, g, b)))
                    elif e.badge == "down":
                        # Under a thumbs-up at the same place only a strip on the right shows,
                        # the edge of the red circle in it.
                        covered = up.visible and up.rect[:2] == (x, y)
                        part = (x + 52, y, 5, h - 2) if covered else (x, y, w, h - 2)
                        red = sum(1 for yy in range(part[1], part[1] + part[3])
                                  for xx in range(part[0], part[0] + part[2])
                                  if (lambda c: c[0] > c[1] + 40)(img.pixel(xx, yy)))
                        if covered and (ink(img, part) < part[2] * part[3] * 0.8 or red < 3):
                            out.append("%s: no strip of the thumbs-down beside the thumbs-up" % e.name)
                        elif not covered and not (lambda m: m[0] > m[1] + 20)(learner.mean_colour(img, part)):
                            out.append("%s is not the thumbs-down (mean %s)"
                                       % (e.name, learner.mean_colour(img, part)))
                elif ink_free(e.rect, mine):
                    out.append("%s is there" % e.name)
            elif e.kind == "l" and e.rect[2]:  # the model sentence: a fixed band
                shown = ink(img, e.rect)
                if e.visible and shown < 100:
                    out.append("%s is not there" % e.name)
                elif not e.visible and ink_free(e.rect, mine):
                    out.append("%s is there" % e.name)
            elif e.kind == "l":  # the sentence label: it grows with its text
                right = None
                for xx in range(img.width - 1, x - 1, -1):
                    if any(free(xx, yy, mine) and img.pixel(xx, yy) != BACKGROUND for yy in range(y, y + h)):
                        right = xx
                        break
                if right is None:
                    out.append("%s shows nothing" % e.name)
                    continue
                # What shows of it ends where the first element over its line begins
                # (the window's edge if none): compared as far as both pictures show.
                limit = min([r[0] for n, r in cover if n != e.name and r[0] > x and r[1] < y + h
                             and r[1] + r[3] > y] + [img.width])
                known, known_limit = self.label_right.setdefault((role, e.text), (right, limit))
                seen = min(limit, known_limit) - 1
                if min(known, seen) != min(right, seen):
                    out.append('%s ends at %d, where "%s" ended at %d before' % (e.name, right, e.text, known))
                for (r, text), (other, other_limit) in self.label_right.items():
                    seen = min(limit, other_limit) - 1
                    if r == role and e.text.startswith(text) and len(e.text) > len(text) \
                            and min(other, seen) > min(right, seen):
                        out.append('%s: "%s" ends at %d, left of "%s" at %d' % (e.name, e.text, right, text, other))
        if out:
            return out
        # The same state must look the same as the first time (text boxes aside: the caret blinks).
        first = self.seen.setdefault((role, sc.state()), rows)
        if first != rows:
            diff = [y for y, (a, b) in enumerate(zip(first, rows)) if a != b]
            out.append("looks different from the first time in this state (rows %d..%d)" % (diff[0], diff[-1]))
        return out


def _rows(img, box):
    """The picture's rows, those of the text box left out: its caret blinks and goes
    where the learner clicks, and its words may reach past its own width."""
    return [img.rgb[y * img.width * 3:(y + 1) * img.width * 3] if not box or not box[1] - 1 <= y <= box[1] + box[3]
            else b"" for y in range(img.height)]


class Walk:
    """One run of actions against fresh programs; a session ends with the title
    screen's close box and the next one starts a new program."""

    def __init__(self, desk):
        self.desk = desk
        self.look = _Look()
        self.app = None
        self.sessions = 0
        self.speaker_clicks = 0

    def _start(self):
        self.app = x11.Program([learner.DULBET], self.desk.env)
        self.model = lesson_model.Lesson()
        self.sessions += 1

    def stop(self):
        if self.app:
            self.app.stop()
            self.app = None

    def _problems(self):
        if not self.app.running():
            return ["the program ended with status %s" % self.app.proc.returncode]
        wins = self.desk.screens(self.app.pid)
        managed = set(self.desk.client_list())
        shown = {r for r, w in wins.items() if w in managed and self.desk.is_viewable(w)}
        if shown != self.model.shown():
            return ["windows shown: %s, not %s" % (sorted(shown), sorted(self.model.shown()))]
        front = lesson_model.role(self.model.active)
        if self.desk.active_window() != wins[front]:
            return ["%s is not the active window" % front]
        try:
            img = self.desk.screenshot(wins[front])
        except RuntimeError as e:  # hidden in the meantime
            return [str(e)]
        return self.look.problems(self.model.screens[self.model.active], img)

    def settle(self):
        """Waits until the program shows what the model says; the problems if it never does."""
        last = [[]]

        def agrees():
            last[0] = self._problems()
            return not last[0]
        try:
            self.desk.wait(agrees, "the program to agree with the model")
            return None
        except TimeoutError:
            return "; ".join(last[0])

    def do(self, step):
        s, name, at = step
        if not self.model.running or not self.model.screens[s].visible or self.model.active != s:
            return None  # not reachable any more in a shortened sequence
        if name is not None and not self.model.screens[s][name].visible:
            return None
        win = self.desk.window(lesson_model.role(s), self.app.pid)
        e = self.model.screens[s][name] if name else None
        if e and s >= 16 and e.kind == "p" and e.text not in ("<", ">", "."):
            self.look.label_to_change(self.model.screens[s], self.desk.screenshot(win))
        if name is None:
            self.desk.close(win)
            self.model.close_box(s)
        else:
            self.desk.click(win, *at)
            self.model.click(s, name)
            self.speaker_clicks += name.startswith("zbim") and name.endswith("02") and s <= 11
        if not self.model.running:
            try:
                status = self.app.wait()
            except TimeoutError:
                return "the program did not end when its title screen was closed"
            if status != 0:
                return "the program ended with status %d" % status
            self._start()
        return self.settle()

    def run(self, steps=None, count=0, rng=None):
        """Plays the given steps, or count random ones; returns (steps done, index of the
        disagreeing step or None, what disagreed)."""
        done = []
        self._start()
        problem = self.settle()
        if problem:
            return done, -1, problem
        while (len(done) < len(steps)) if steps is not None else (len(done) < count):
            step = steps[len(done)] if steps is not None else choose(self.model, rng)
            done.append(step)
            problem = self.do(step)
            if problem:
                return done, len(done) - 1, problem
        return done, None, None


def model_state(steps):
    """Where the steps leave the lesson, by the model alone."""
    m = lesson_model.Lesson()
    for s, name, _ in steps:
        if m.screens[s].visible and m.active == s:
            if name is None:
                m.close_box(s)
            elif m.screens[s][name].visible:
                m.click(s, name)
        if not m.running:
            m = lesson_model.Lesson()  # as the walk starts the program again
    return m.active, tuple(sc.state() + (sc.visible, sc.sentence) for sc in m.screens.values())


def _leave_out(steps, keeps):
    """Leaves out ever smaller runs of steps while keeps(shorter) holds."""
    chunk = len(steps) // 2
    while chunk >= 1:
        i = 0
        while i < len(steps):
            shorter = steps[:i] + steps[i + chunk:]
            if keeps(shorter):
                steps = shorter
            else:
                i += chunk
        chunk //= 2
    return steps


def shrink(desk, steps, budget):
    """The shortest sequence found that still disagrees. First, by the model alone,
    the shortest way to the same lesson state (no program needed); if the program
    disagrees there too, the replays go on from that one, else from all the steps,
    within a time budget."""
    end = time.monotonic() + budget

    def disagrees(candidate):
        w = Walk(desk)
        try:
            done, at, _ = w.run(steps=candidate)
            return at is not None, done[:at + 1] if at is not None else candidate
        finally:
            w.stop()

    target = model_state(steps)
    same = _leave_out(steps, lambda c: model_state(c) == target)
    bad, cut = disagrees(same)
    if bad:
        steps = cut

    def keeps(candidate):
        return time.monotonic() < end and disagrees(candidate)[0]
    return _leave_out(steps, keeps)


class RandomWalkTest(unittest.TestCase):
    def test_random_clicks_agree_with_the_model(self):
        desk = x11.Desktop(session.shared().env)
        monitor = x11.SoundMonitor(desk.env) if desk.env.get("PULSE_SERVER") else None
        if monitor:
            self.addCleanup(monitor.stop)
        walk = Walk(desk)
        self.addCleanup(walk.stop)
        started = time.monotonic()
        steps, at, problem = walk.run(count=CLICKS, rng=random.Random(SEED))
        took = time.monotonic() - started
        sys.stderr.write("random walk: %d clicks in %d sessions, %.1f s (seed %d)\n"
                         % (len(steps), walk.sessions, took, SEED))
        if problem:
            sys.stderr.write("seed %d, click %d: %s; shrinking\n" % (SEED, at + 1, problem))
            walk.stop()
            shortest = shrink(desk, steps[:at + 1], SHRINK_BUDGET)
            self.fail("seed %d, click %d: %s\nshortest sequence found (%d clicks): %s"
                      % (SEED, at + 1, problem, len(shortest), " ".join(map(describe, shortest))))
        if monitor and walk.speaker_clicks:
            monitor.wait_for_sound()
        walk.desk.close(walk.desk.window("zbfm01", walk.app.pid))
        self.assertEqual(walk.app.wait(), 0, walk.app.output())


if __name__ == "__main__":
    unittest.main()
