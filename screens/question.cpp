/*
 * Settles a yes/no question by switching visibility; an earlier badge is not hidden, so both can
 * show.
 */
#include "screens/question.h"

namespace dulbet {

void QuestionScreen::answer(int badge, int wrongButton)
{
    setVisible(name("im", badge), true);
    setVisible(name("pn", wrongButton), false);
    setVisible(name("pn", 51), true);
    setVisible(name("pn", 52), true);
}

} // namespace dulbet
