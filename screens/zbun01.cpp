#include "screens/zbun01.h"

namespace dulbet {

static ScreenLayout layout()
{
    return {1, {194, 372}, Frame::FixedDialog, tahoma11, {
        {.name = "zbim0101", .kind = Kind::PictureBox, .role = Role::Picture, .rect = {49, 33, 105, 105}, .picture = Picture::Star},
        {.name = "Memo1", .kind = Kind::TextBox, .role = Role::Words, .rect = {49, 176, 96, 89}, .text = "movrika\ndulbet",
         .font = calibri32Italic},
        {.name = "zbpn0101", .kind = Kind::Panel, .role = Role::Forward, .rect = {64, 288, 57, 41}, .text = ">", .font = calibri24},
    }};
}

Tzbfm01::Tzbfm01(Lesson &lesson) : Screen(lesson, layout())
{
    onClick("zbpn0101", &Tzbfm01::zbpn0101Click);
}

// The title screen stays open behind the lesson; its way in is used once.
void Tzbfm01::zbpn0101Click()
{
    setVisible("zbpn0101", false);
    show(3);
}

} // namespace dulbet
