/*
 * Puts a yes-or-no question in words, with "jes" and "ne" as the answers. Unlike the picture
 * quizzes, the handlers pass numbers instead of a flag to the base class. The arrows start hidden
 * and lead to screens 13 and 15.
 */
#include "screens/zbun14.h"

namespace dulbet {

// The thumbs-up badge is created after the thumbs-down badge at the same place,
// so it is drawn over it.
static ScreenLayout layout()
{
    return {14, {194, 372}, Frame::FixedDialog, tahoma11, {
        {.name = "zbim1403", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {64, 111, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbim1402", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {64, 111, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbmm1401", .kind = Kind::TextBox, .role = Role::Words, .rect = {24, 8, 153, 97},
         .text = " \u0108u testudo \n      estas\nrapida besto?", .font = calibri24},
        {.name = "zbpn1401", .kind = Kind::Panel, .role = Role::Answer, .rect = {40, 183, 113, 41}, .text = "jes", .font = calibri24},
        {.name = "zbpn1402", .kind = Kind::Panel, .role = Role::Answer, .rect = {40, 239, 113, 41}, .text = "ne", .font = calibri24},
        {.name = "zbpn1452", .kind = Kind::Panel, .role = Role::Back, .rect = {24, 304, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1451", .kind = Kind::Panel, .role = Role::Forward, .rect = {120, 304, 57, 41}, .text = ">", .font = calibri24, .visible = false},
    }};
}

Tzbfm14::Tzbfm14(Lesson &lesson) : QuestionScreen(lesson, layout())
{
    onClick("zbpn1401", &Tzbfm14::zbpn1401Click);
    onClick("zbpn1402", &Tzbfm14::zbpn1402Click);
    onClick("zbpn1451", &Tzbfm14::zbpn1451Click);
    onClick("zbpn1452", &Tzbfm14::zbpn1452Click);
}

// The first number matches a badge: 3 is zbim1403, thumbs down, and 2 is zbim1402, thumbs up. The
// second is 1 in both calls, the number of the wrong panel, "jes".
void Tzbfm14::zbpn1401Click() { answer(3, 1); } // "jes": wrong
void Tzbfm14::zbpn1402Click() { answer(2, 1); } // "ne": right
void Tzbfm14::zbpn1451Click() { navigate(15); }
void Tzbfm14::zbpn1452Click() { navigate(13); }

} // namespace dulbet
