/*
 * Builds the lesson's word screens from a constant table in which each row holds one screen's
 * picture, words and neighbours. A lookup by screen number returns a reference to a row; the
 * constructor turns that row into a layout, connects the clicks and keeps the reference for
 * navigation. A row's position in the table also selects its recording, so code here has to pass
 * on references to the table's own rows and never copies.
 */
#include "screens/vocabulary.h"

#include <iterator>
#include <stdexcept>

#include "screens/recordings.h"

namespace dulbet {

// The lines are quoted exactly: the leading spaces centre the words.
static constexpr VocabularyRow rows[] = {
    {3, Picture::Lion, {40, 112, 121, 153}, {32, 48, 154, 65}, "Leono estas", "     besto", 1, 4},
    {4, Picture::Elephant, {24, 136, 137, 105}, {24, 48, 162, 65}, "Elefanto estas", "        besto", 3, 5},
    {5, Picture::Elephant, {24, 136, 137, 105}, {24, 48, 160, 65}, "Elefanto estas", "granda  besto", 4, 6,
     {184, 362}, Frame::Sizeable}, // the one window the learner can resize
    {6, Picture::Mouse, {24, 136, 137, 105}, {32, 48, 137, 65}, "Muso estas", "     besto", 5, 7},
    {7, Picture::Mouse, {24, 136, 137, 105}, {8, 48, 185, 65}, "   Muso estas", "malgranda besto", 6, 8},
    {8, Picture::Leopard, {24, 136, 137, 105}, {8, 48, 185, 65}, "Leopardo estas", "         besto", 7, 9},
    {9, Picture::Leopard, {24, 136, 137, 105}, {8, 48, 185, 65}, "Leopardo estas", "  rapida besto", 8, 10},
    {10, Picture::Turtle, {24, 119, 137, 105}, {24, 48, 153, 65}, "Testudo estas", "       besto", 9, 11},
    {11, Picture::Turtle, {24, 119, 137, 105}, {8, 48, 178, 65}, " Testudo estas", "malrapida besto", 10, 12},
};

// Only the counts are compared. The order has to be kept by hand: a row moved without its
// recording still compiles and plays another word.
static_assert(std::size(rows) == vocabularyRecordings.size(), "one recording for each vocabulary screen");

// The recording of a row's word: the lists run in the same order.
static std::string_view recording(const VocabularyRow &row) { return vocabularyRecordings[std::size_t(&row - rows)]; }

// Searches by number because the screens start at 3: screen 5 is rows[2]. The loop variable must
// stay a reference, since returning a copy would leave the caller with a dangling one.
const VocabularyRow &vocabularyRow(int screen)
{
    for (const auto &row : rows)
        if (row.screen == screen)
            return row;
    // Reached at run time only: VocabularyScreenOf<12> would compile and then throw when
    // constructed.
    throw std::out_of_range("no vocabulary screen " + twoDigits(screen));
}

std::vector<std::string> vocabularySoundFiles()
{
    // Two iterators do not convert to strings, so the braces select the range constructor.
    return {vocabularyRecordings.begin(), vocabularyRecordings.end()};
}

static ScreenLayout layout(const VocabularyRow &row)
{
    const int SS = row.screen;
    return {SS, row.client, row.frame, tahoma11, {
        {.name = elementName("im", SS, 2), .kind = Kind::PictureBox, .role = Role::Speaker, .rect = {80, 25, 25, 17}, .picture = Picture::Speaker},
        {.name = elementName("im", SS, 1), .kind = Kind::PictureBox, .role = Role::Picture, .rect = row.pictureBox, .picture = row.picture},
        {.name = elementName("mm", SS, 1), .kind = Kind::TextBox, .role = Role::Words, .rect = row.textBox,
         .text = std::string(row.line1) + "\n" + std::string(row.line2), .font = calibri24, .colour = TextColour::Black},
        {.name = elementName("pn", SS, 2), .kind = Kind::Panel, .role = Role::Back, .rect = {24, 280, 57, 41}, .text = "<", .font = calibri24},
        {.name = elementName("pn", SS, 1), .kind = Kind::Panel, .role = Role::Forward, .rect = {104, 280, 57, 41}, .text = ">", .font = calibri24},
        {.name = elementName("mp", SS, 1), .kind = Kind::Sound, .role = Role::Sound, .rect = {8, 8, 29, 30}, .visible = false,
         .soundFile = std::string(recording(row))},
    }};
}

// The base is built before row_ is bound, so layout has to read the parameter, not the member.
VocabularyScreen::VocabularyScreen(Lesson &lesson, const VocabularyRow &row) : Screen(lesson, layout(row)), row_(row)
{
    onClick(name("im", 2), &VocabularyScreen::zbimSS02Click);
    onClick(name("pn", 1), &VocabularyScreen::zbpnSS01Click);
    onClick(name("pn", 2), &VocabularyScreen::zbpnSS02Click);
}

void VocabularyScreen::zbimSS02Click() { play(name("mp", 1)); }

void VocabularyScreen::zbpnSS01Click() { navigate(row_.forward); }

void VocabularyScreen::zbpnSS02Click() { navigate(row_.back); }

} // namespace dulbet
