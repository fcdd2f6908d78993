/*
 * Has the learner build a longer sentence from six pieces. It works like screen 16, except that
 * the piece panels are not written out here: the base class supplies them for this screen number,
 * and the layout appends them to its own elements. The handlers then give each piece its text.
 */
#include "screens/zbun17.h"

namespace dulbet {

static ScreenLayout layout()
{
    ScreenLayout table{17, {394, 172}, Frame::FixedDialog, tahoma11, {
        {.name = "zbla1701", .kind = Kind::Label, .role = Role::Sentence, .rect = {89, 134, 136, 23}, .text = "Muso est.............", .font = calibri19},
        {.name = "zbim1702", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {167, 56, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbim1703", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {175, 64, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbla1702", .kind = Kind::Label, .role = Role::ModelSentence, .rect = {89, 16, 221, 23}, .text = "Muso estas malgranda besto", .font = calibri19, .visible = false},
        {.name = "zbpn1752", .kind = Kind::Panel, .role = Role::Back, .rect = {8, 123, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1751", .kind = Kind::Panel, .role = Role::Forward, .rect = {329, 123, 57, 41}, .text = ">", .font = calibri24, .visible = false},
    }};
    // Appending puts the pieces after the badges and arrows in creation order.
    for (auto &piece : SentenceScreen::scatteredPieces(17))
        table.elements.push_back(std::move(piece));
    return table;
}

Tzbfm17::Tzbfm17(Lesson &lesson) : SentenceScreen(lesson, layout(), "Muso est", "Muso estas malgranda besto")
{
    // The names from here to zbpn1709 are not in the table above, so they depend on what
    // scatteredPieces(17) returns.
    onClick("zbpn1701", &Tzbfm17::zbpn1701Click);
    onClick("zbpn1702", &Tzbfm17::zbpn1702Click);
    onClick("zbpn1703", &Tzbfm17::zbpn1703Click);
    onClick("zbpn1704", &Tzbfm17::zbpn1704Click);
    onClick("zbpn1705", &Tzbfm17::zbpn1705Click);
    onClick("zbpn1706", &Tzbfm17::zbpn1706Click);
    onClick("zbpn1709", &Tzbfm17::zbpn1709Click);
    onClick("zbpn1751", &Tzbfm17::zbpn1751Click);
    onClick("zbpn1752", &Tzbfm17::zbpn1752Click);
}

// Taken as 1, 4, 5, 6, 3, 2, the pieces turn "Muso est" into "Muso estas malgranda besto". The
// spaces after "as" and "a" are needed for the match.
void Tzbfm17::zbpn1701Click() { addPiece("as "); }
void Tzbfm17::zbpn1702Click() { addPiece("o"); }
void Tzbfm17::zbpn1703Click() { addPiece("best"); }
void Tzbfm17::zbpn1704Click() { addPiece("mal"); }
void Tzbfm17::zbpn1705Click() { addPiece("grand"); }
void Tzbfm17::zbpn1706Click() { addPiece("a "); }
// The list follows the panels connected above: six pieces and the check panel, 9. Numbers 7 and 8
// have no handler on this screen.
void Tzbfm17::zbpn1709Click() { check({1, 2, 3, 4, 5, 6, 9}, true); }
void Tzbfm17::zbpn1751Click() { navigate(18); }
void Tzbfm17::zbpn1752Click() { navigate(16); }

} // namespace dulbet
