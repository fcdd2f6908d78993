#pragma once
// A yes/no question: whichever answer is pressed, the wrong one's button goes,
// the badge tells whether the pressed one was right, and the way on appears.
#include "framework/core/screen.h"

namespace dulbet {

class QuestionScreen : public Screen {
public:
    StepKind stepKind() const override { return StepKind::Question; }

protected:
    using Screen::Screen;
    // badge: picture 02 (thumbs-up) or 03 (thumbs-down); wrongButton: 01 or 02.
    void answer(int badge, int wrongButton);
};

} // namespace dulbet
