/*
 * Shows a picture of a lion with three animal names to choose from. The layout names every
 * element, the constructor ties click handlers to those names, and the handlers report right or
 * wrong to the quiz base class or move to a neighbouring screen. A name in the layout and its
 * string in the constructor must change together.
 */
#include "screens/zbun12.h"

namespace dulbet {

// The four name panels take the screen's own font.
static ScreenLayout layout()
{
    // The hidden elements share space with the answers: the revealed "leono" has the same
    // rectangle as "leopardo", the badges overlap "elefanto", and the arrows, from y = 312,
    // overlap the "leono" answer, which reaches y = 337.
    return {12, {194, 372}, Frame::FixedDialog, calibri24, {
        {.name = "zbim1201", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {40, 16, 121, 153}, .picture = Picture::Lion},
        {.name = "zbim1202", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 175, 57, 50}, .visible = false, .picture = Picture::ThumbsUp},
        {.name = "zbim1203", .kind = Kind::PictureBox, .role = Role::Verdict, .rect = {72, 175, 57, 50}, .visible = false, .picture = Picture::ThumbsDown},
        {.name = "zbpn1201", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 184, 153, 41}, .text = "elefanto"},
        {.name = "zbpn1202", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 296, 153, 41}, .text = "leono"},
        {.name = "zbpn1203", .kind = Kind::Panel, .role = Role::Answer, .rect = {24, 240, 153, 41}, .text = "leopardo"},
        {.name = "zbpn1204", .kind = Kind::Panel, .role = Role::RevealedAnswer, .rect = {24, 240, 153, 41}, .text = "leono", .visible = false},
        {.name = "zbpn1252", .kind = Kind::Panel, .role = Role::Back, .rect = {24, 312, 57, 41}, .text = "<", .font = calibri24, .visible = false},
        {.name = "zbpn1251", .kind = Kind::Panel, .role = Role::Forward, .rect = {120, 312, 57, 41}, .text = ">", .font = calibri24, .visible = false},
    }};
}

Tzbfm12::Tzbfm12(Lesson &lesson) : QuizScreen(lesson, layout())
{
    onClick("zbpn1201", &Tzbfm12::zbpn1201Click);
    onClick("zbpn1202", &Tzbfm12::zbpn1202Click);
    onClick("zbpn1203", &Tzbfm12::zbpn1203Click);
    onClick("zbpn1251", &Tzbfm12::zbpn1251Click);
    onClick("zbpn1252", &Tzbfm12::zbpn1252Click);
}

// The flag has to agree with the panel's text in the layout: only zbpn1202, "leono", passes true.
void Tzbfm12::zbpn1201Click() { answer(false); }
void Tzbfm12::zbpn1202Click() { answer(true); }
void Tzbfm12::zbpn1203Click() { answer(false); }
void Tzbfm12::zbpn1251Click() { navigate(13); }
void Tzbfm12::zbpn1252Click() { navigate(11); }

} // namespace dulbet
