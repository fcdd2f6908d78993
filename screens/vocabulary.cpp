#include "screens/vocabulary.h"

#include <stdexcept>

namespace dulbet {

// The lines are quoted exactly: the leading spaces centre the words.
static constexpr VocabularyRow rows[] = {
    {3, Picture::Lion, {40, 112, 121, 153}, {32, 48, 154, 65}, "Leono estas", "     besto", "leono.wma", 1, 4},
    {4, Picture::Elephant, {24, 136, 137, 105}, {24, 48, 162, 65}, "Elefanto estas", "        besto", "elefanto.wma", 3, 5},
    {5, Picture::Elephant, {24, 136, 137, 105}, {24, 48, 160, 65}, "Elefanto estas", "granda  besto", "granda.wma", 4, 6},
    {6, Picture::Mouse, {24, 136, 137, 105}, {32, 48, 137, 65}, "Muso estas", "     besto", "muso.wma", 5, 7},
    {7, Picture::Mouse, {24, 136, 137, 105}, {8, 48, 185, 65}, "   Muso estas", "malgranda besto", "malgranda.wma", 6, 8},
    {8, Picture::Leopard, {24, 136, 137, 105}, {8, 48, 185, 65}, "Leopardo estas", "         besto", "leopardo.wma", 7, 9},
    {9, Picture::Leopard, {24, 136, 137, 105}, {8, 48, 185, 65}, "Leopardo estas", "  rapida besto", "rapida.wma", 8, 10},
    {10, Picture::Turtle, {24, 119, 137, 105}, {24, 48, 153, 65}, "Testudo estas", "       besto", "testudo.wma", 9, 11},
    {11, Picture::Turtle, {24, 119, 137, 105}, {8, 48, 178, 65}, " Testudo estas", "malrapida besto", "malrapida.wma", 10, 12},
};

const VocabularyRow &vocabularyRow(int screen)
{
    for (const auto &row : rows)
        if (row.screen == screen)
            return row;
    throw std::out_of_range("no vocabulary screen " + twoDigits(screen));
}

std::vector<std::string> vocabularySoundFiles()
{
    std::vector<std::string> files;
    for (const auto &row : rows)
        files.emplace_back(row.soundFile);
    return files;
}

static ScreenLayout layout(const VocabularyRow &row)
{
    const int SS = row.screen;
    const bool sizeable = SS == 5;
    return {SS, sizeable ? Size{184, 362} : Size{194, 372}, sizeable ? Frame::Sizeable : Frame::FixedDialog, tahoma11, {
        {.name = elementName("im", SS, 2), .kind = Kind::PictureBox, .rect = {80, 25, 25, 17}, .picture = Picture::Speaker},
        {.name = elementName("im", SS, 1), .kind = Kind::PictureBox, .rect = row.pictureBox, .picture = row.picture},
        {.name = elementName("mm", SS, 1), .kind = Kind::TextBox, .rect = row.textBox,
         .text = std::string(row.line1) + "\n" + std::string(row.line2), .font = calibri24, .colour = TextColour::Black},
        {.name = elementName("pn", SS, 2), .kind = Kind::Panel, .rect = {24, 280, 57, 41}, .text = "<", .font = calibri24},
        {.name = elementName("pn", SS, 1), .kind = Kind::Panel, .rect = {104, 280, 57, 41}, .text = ">", .font = calibri24},
        {.name = elementName("mp", SS, 1), .kind = Kind::Sound, .rect = {8, 8, 29, 30}, .visible = false,
         .soundFile = std::string(row.soundFile)},
    }};
}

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
