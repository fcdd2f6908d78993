/*
 * Settles a quiz by switching visibility; all three answer buttons go, so it takes a single
 * answer.
 */
#include "screens/quiz.h"

namespace dulbet {

void QuizScreen::answer(bool right)
{
    setVisible(name("pn", 1), false);
    setVisible(name("pn", 2), false);
    setVisible(name("pn", 3), false);
    setVisible(name("im", right ? 2 : 3), true);
    setVisible(name("pn", 4), true);
    setVisible(name("pn", 51), true);
    setVisible(name("pn", 52), true);
}

} // namespace dulbet
