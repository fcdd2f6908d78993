/*
 * Asks for the name of the turtle in the picture, with the same flow as the lion quiz: clicks on
 * named panels pass a right or wrong flag to the base class, and the arrows lead to screens 12 and
 * 14. The panels are numbered in a different order from the one they appear in, so handlers must
 * be matched to words by name, not by position.
 */
#include "screens/zbun13.h"

namespace dulbet {

// The thumbs-down badge stands 8 pixels above where the thumbs-up badge does.
static ScreenLayout layout()
{
    // From top to bottom the answers read "muso" (y = 176), "leopardo" (240) and "testudo" (304).
    // The screen font here is tahoma11, so each panel has to name calibri24 itself; one without it
    // would fall back to the small font.
    return {13, {194, 372}, Frame::FixedDialog, tahoma11, {
        {.name = "zbim1301", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {8, 40, 178, 121}, .picture = Picture::Turtle},
        {.name = "zbim1302", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 175, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbim1303", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 167, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbpn1301", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 240, 153, 41}, .text = "leopardo", .font = calibri24},
        {.name = "zbpn1302", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 304, 153, 41}, .text = "testudo", .font = calibri24},
        {.name = "zbpn1303", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 176, 153, 41}, .text = "muso", .font = calibri24},
        {.name = "zbpn1304", .kind = Kind::Panel, .role = Role::RevealedAnswer, .rect = {24, 240, 153, 41}, .text = "testudo", .font = calibri24, .visible = false},
        {.name = "zbpn1352", .kind = Kind::Panel, .role = Role::Back, .rect = {24, 312, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1351", .kind = Kind::Panel, .role = Role::Forward, .rect = {120, 312, 57, 41}, .text = ">", .font = calibri24, .visible = false},
    }};
}

Tzbfm13::Tzbfm13(Lesson &lesson) : QuizScreen(lesson, layout())
{
    onClick("zbpn1301", &Tzbfm13::zbpn1301Click);
    onClick("zbpn1302", &Tzbfm13::zbpn1302Click);
    onClick("zbpn1303", &Tzbfm13::zbpn1303Click);
    onClick("zbpn1351", &Tzbfm13::zbpn1351Click);
    onClick("zbpn1352", &Tzbfm13::zbpn1352Click);
}

// "leopardo" and, below, "muso" are wrong; zbpn1302 carries "testudo" and is the one that passes
// true.
void Tzbfm13::zbpn1301Click() { answer(false); }
void Tzbfm13::zbpn1302Click() { answer(true); }
void Tzbfm13::zbpn1303Click() { answer(false); }
void Tzbfm13::zbpn1351Click() { navigate(14); }
void Tzbfm13::zbpn1352Click() { navigate(12); }

} // namespace dulbet
