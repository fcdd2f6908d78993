#pragma once
// A picture quiz: three name buttons, one answer, judged with a badge; then
// the right name stands in the middle and the way on appears.
#include "framework/core/screen.h"

namespace dulbet {

class QuizScreen : public Screen {
public:
    StepKind stepKind() const override { return StepKind::PictureQuiz; }

protected:
    using Screen::Screen;
    // Elements: 01-03 the answers, 04 the revealed answer, picture 02 the
    // thumbs-up and 03 the thumbs-down badge, 51 forward and 52 back.
    void answer(bool right);
};

} // namespace dulbet
