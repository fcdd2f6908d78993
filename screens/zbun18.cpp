#include "screens/zbun18.h"

namespace dulbet {

static ScreenLayout layout()
{
    ScreenLayout table{18, {394, 172}, Frame::FixedDialog, tahoma11, {
        {.name = "zbla1801", .kind = Kind::Label, .role = Role::Sentence, .rect = {89, 134, 178, 23}, .text = "Elefanto ne est.............", .font = calibri19},
        {.name = "zbim1802", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbim1803", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {175, 64, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbla1802", .kind = Kind::Label, .role = Role::ModelSentence, .rect = {90, 8, 263, 23}, .text = "Elefanto ne estas malgranda besto", .font = calibri19, .visible = false},
        {.name = "zbpn1852", .kind = Kind::Panel, .role = Role::Back, .rect = {8, 123, 57, 41}, .text = "<", .font = calibri24, .visible = false},
    }};
    for (auto &piece : SentenceScreen::scatteredPieces(18))
        table.elements.push_back(std::move(piece));
    return table;
}

Tzbfm18::Tzbfm18(Lesson &lesson) : SentenceScreen(lesson, layout(), "Elefanto ne est", "Elefanto ne estas malgranda besto")
{
    onClick("zbpn1801", &Tzbfm18::zbpn1801Click);
    onClick("zbpn1802", &Tzbfm18::zbpn1802Click);
    onClick("zbpn1803", &Tzbfm18::zbpn1803Click);
    onClick("zbpn1804", &Tzbfm18::zbpn1804Click);
    onClick("zbpn1805", &Tzbfm18::zbpn1805Click);
    onClick("zbpn1806", &Tzbfm18::zbpn1806Click);
    onClick("zbpn1809", &Tzbfm18::zbpn1809Click);
    onClick("zbpn1852", &Tzbfm18::zbpn1852Click);
}

void Tzbfm18::zbpn1801Click() { addPiece("as "); }
void Tzbfm18::zbpn1802Click() { addPiece("o"); }
void Tzbfm18::zbpn1803Click() { addPiece("best"); }
void Tzbfm18::zbpn1804Click() { addPiece("mal"); }
void Tzbfm18::zbpn1805Click() { addPiece("grand"); }
// "a " ends in a space because "besto" follows: "Elefanto ne est" + "as " + "mal" + "grand" + "a "
// + "best" + "o".
void Tzbfm18::zbpn1806Click() { addPiece("a "); }
// The flag is false here and true on screens 16 and 17, which do have a ">" panel.
void Tzbfm18::zbpn1809Click() { check({1, 2, 3, 4, 5, 6, 9}, false); }
void Tzbfm18::zbpn1852Click() { navigate(17); }

} // namespace dulbet
