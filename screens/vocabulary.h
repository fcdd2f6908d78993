#pragma once
// The nine vocabulary screens share one layout and one set of actions; they
// differ only in one row of data each.
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/screen.h"

namespace dulbet {

struct VocabularyRow {
    int screen;
    Picture picture;
    Rect pictureBox;
    Rect textBox;
    std::string_view line1;
    std::string_view line2;
    int back;
    int forward;
    Size client{194, 372};
    Frame frame = Frame::FixedDialog;
};

const VocabularyRow &vocabularyRow(int screen);
// The nine sound files, in the order their screens are built.
std::vector<std::string> vocabularySoundFiles();

class VocabularyScreen : public Screen {
public:
    VocabularyScreen(Lesson &lesson, const VocabularyRow &row);
    StepKind stepKind() const override { return StepKind::Vocabulary; }
    void zbimSS02Click(); // the speaker icon
    void zbpnSS01Click(); // ">"
    void zbpnSS02Click(); // "<"

private:
    const VocabularyRow &row_;
};

// Screen SS of the nine: a class of its own, built from its row.
template <int SS> class VocabularyScreenOf final : public VocabularyScreen {
public:
    explicit VocabularyScreenOf(Lesson &lesson) : VocabularyScreen(lesson, vocabularyRow(SS)) {}
};

} // namespace dulbet
