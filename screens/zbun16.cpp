/*
 * Lets the learner complete a sentence from word endings and a stem. The constructor gives the
 * base class the opening words and the finished sentence, the piece handlers supply the text to
 * add, and the panel marked "." asks for the check. The arrows start hidden and lead to screens 15
 * and 17.
 */
#include "screens/zbun16.h"

namespace dulbet {

static ScreenLayout layout()
{
    // The badges overlap the "best-" panel, which begins at x = 184 while they reach 224. The
    // model sentence repeats the constructor's target, so the two texts must change together.
    return {16, {394, 172}, Frame::FixedDialog, tahoma11, {
        {.name = "zbla1601", .kind = Kind::Label, .role = Role::Sentence, .rect = {105, 134, 160, 23}, .text = "Leopardo est............", .font = calibri19},
        {.name = "zbim1602", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbim1603", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbla1602", .kind = Kind::Label, .role = Role::ModelSentence, .rect = {105, 16, 164, 23}, .text = "Leopardo estas besto", .font = calibri19, .visible = false},
        {.name = "zbpn1652", .kind = Kind::Panel, .role = Role::Back, .rect = {8, 123, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1651", .kind = Kind::Panel, .role = Role::Forward, .rect = {329, 123, 57, 41}, .text = ">", .font = calibri24, .visible = false},
        {.name = "zbpn1601", .kind = Kind::Panel, .role = Role::Piece, .rect = {56, 65, 41, 41}, .text = "-as", .font = calibri19},
        {.name = "zbpn1602", .kind = Kind::Panel, .role = Role::Piece, .rect = {120, 65, 41, 41}, .text = "-o", .font = calibri19},
        {.name = "zbpn1603", .kind = Kind::Panel, .role = Role::Piece, .rect = {184, 65, 81, 41}, .text = "best-", .font = calibri19},
        {.name = "zbpn1604", .kind = Kind::Panel, .role = Role::Check, .rect = {329, 65, 41, 41}, .text = ".", .font = calibri19},
    }};
}

Tzbfm16::Tzbfm16(Lesson &lesson) : SentenceScreen(lesson, layout(), "Leopardo est", "Leopardo estas besto")
{
    onClick("zbpn1601", &Tzbfm16::zbpn1601Click);
    onClick("zbpn1602", &Tzbfm16::zbpn1602Click);
    onClick("zbpn1603", &Tzbfm16::zbpn1603Click);
    onClick("zbpn1604", &Tzbfm16::zbpn1604Click);
    onClick("zbpn1651", &Tzbfm16::zbpn1651Click);
    onClick("zbpn1652", &Tzbfm16::zbpn1652Click);
}

// The added text differs from the panel's: "-as" gives "as " with the space that separates the
// words. "Leopardo est" + "as " + "best" + "o" matches the target exactly.
void Tzbfm16::zbpn1601Click() { addPiece("as "); }
void Tzbfm16::zbpn1602Click() { addPiece("o"); }
void Tzbfm16::zbpn1603Click() { addPiece("best"); }
// The numbers are those of the panels zbpn1601 to zbpn1604, the check panel included.
void Tzbfm16::zbpn1604Click() { check({1, 2, 3, 4}, true); }
void Tzbfm16::zbpn1651Click() { navigate(17); }
void Tzbfm16::zbpn1652Click() { navigate(15); }

} // namespace dulbet
