/*
 * Builds a sentence piece by piece and judges it. FormShow sets the built sentence to the start
 * text, addPiece appends to it and writes the whole to label 01, and check compares it with the
 * model and shows a badge and the way on. All three share one string, so FormShow must run before
 * the first piece.
 */
#include "screens/sentence.h"

namespace dulbet {

SentenceScreen::SentenceScreen(Lesson &lesson, ScreenLayout layout, std::string_view startText, std::string_view model)
    : Screen(lesson, std::move(layout)), startText_(startText), model_(model)
{
}

// The label is not touched here; it keeps its caption until addPiece writes to it.
void SentenceScreen::FormShow() { laxx = startText_; }

void SentenceScreen::addPiece(std::string_view piece)
{
    laxx += piece;
    setCaption(name("la", 1), laxx);
}

void SentenceScreen::check(std::initializer_list<int> buttons, bool hasForward)
{
    for (int b : buttons)
        setVisible(name("pn", b), false);
    // Exact and case-sensitive, nothing trimmed: the spaces count.
    if (laxx == model_) {
        setVisible(name("im", 2), true);
    } else {
        setVisible(name("im", 3), true);
        setVisible(name("la", 2), true);
    }
    if (hasForward)
        setVisible(name("pn", 51), true);
    setVisible(name("pn", 52), true);
}

std::vector<ElementLayout> SentenceScreen::scatteredPieces(int SS)
{
    // The screen number goes only into the names, so the arrangement is the same for each screen
    // that asks.
    auto piece = [SS](int n, Rect r, const char *caption, Role role = Role::Piece) {
        return ElementLayout{.name = elementName("pn", SS, n), .kind = Kind::Panel, .role = role, .rect = r,
                             .text = caption, .font = calibri19};
    };
    return {
        piece(1, {167, 17, 41, 41}, "-as"),
        piece(2, {89, 8, 41, 41}, "-o"),
        piece(3, {113, 68, 81, 41}, "best-"),
        piece(9, {329, 68, 41, 41}, ".", Role::Check),
        piece(4, {16, 42, 57, 41}, "mal-"),
        piece(5, {230, 9, 81, 41}, "grand-"),
        piece(6, {257, 68, 41, 41}, "-a"),
    };
}

} // namespace dulbet
