#pragma once
// A sentence to finish from word pieces: each piece grows the sentence label,
// the check button "." judges the sentence against the model.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/screen.h"

namespace dulbet {

class SentenceScreen : public Screen {
public:
    StepKind stepKind() const override { return StepKind::Sentence; }
    const std::string &sentence() const { return laxx; }

    // The word pieces and the check button of the two longer sentences, which
    // stand scattered, not in sentence order.
    static std::vector<ElementLayout> scatteredPieces(int screen);

protected:
    SentenceScreen(Lesson &lesson, ScreenLayout layout, std::string_view startText, std::string_view model);
    void FormShow() override;
    // Elements: label 01 the sentence, label 02 the model sentence, picture 02
    // the thumbs-up and 03 the thumbs-down badge, 51 forward and 52 back.
    void addPiece(std::string_view piece);
    // Hides the given word-piece and check buttons, then judges.
    void check(std::initializer_list<int> buttons, bool hasForward);

private:
    const std::string startText_;
    const std::string model_;
    std::string laxx; // the sentence built so far
};

} // namespace dulbet
