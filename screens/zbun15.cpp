/*
 * Asks whether a mouse is a small animal and takes "jes" or "ne". It follows the flow of screen
 * 14, but here the first panel is the right one, so the numbers handed to the base class are the
 * other way round.
 */
#include "screens/zbun15.h"

namespace dulbet {

// Both badges share one rectangle, and thumbs up comes second so that it lies on top. They fit
// between the question, which ends at y = 105, and "jes", which starts at 183.
static ScreenLayout layout()
{
    return {15, {194, 372}, Frame::FixedDialog, tahoma11, {
        {.name = "zbim1503", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 111, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbim1502", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 111, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbmm1501", .kind = Kind::TextBox, .role = Role::Words, .rect = {24, 8, 153, 97},
         .text = "\u0108u muso estas \n   malgranda \n      besto?", .font = calibri24},
        {.name = "zbpn1501", .kind = Kind::Panel, .role = Role::Answer, .rect = {40, 183, 113, 41}, .text = "jes", .font = calibri24},
        {.name = "zbpn1502", .kind = Kind::Panel, .role = Role::Answer, .rect = {40, 239, 113, 41}, .text = "ne", .font = calibri24},
        {.name = "zbpn1552", .kind = Kind::Panel, .role = Role::Back, .rect = {24, 304, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1551", .kind = Kind::Panel, .role = Role::Forward, .rect = {120, 304, 57, 41}, .text = ">", .font = calibri24, .visible = false},
    }};
}

Tzbfm15::Tzbfm15(Lesson &lesson) : QuestionScreen(lesson, layout())
{
    onClick("zbpn1501", &Tzbfm15::zbpn1501Click);
    onClick("zbpn1502", &Tzbfm15::zbpn1502Click);
    onClick("zbpn1551", &Tzbfm15::zbpn1551Click);
    onClick("zbpn1552", &Tzbfm15::zbpn1552Click);
}

// Badge 2 is thumbs up, badge 3 thumbs down. The second number is 2 in both calls because the
// wrong answer here is zbpn1502, "ne".
void Tzbfm15::zbpn1501Click() { answer(2, 2); } // "jes": right
void Tzbfm15::zbpn1502Click() { answer(3, 2); } // "ne": wrong
void Tzbfm15::zbpn1551Click() { navigate(16); }
void Tzbfm15::zbpn1552Click() { navigate(14); }

} // namespace dulbet
