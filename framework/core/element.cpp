/*
 * Turns roles and keys into words, and keeps an element's present state apart from its layout row.
 * The sign table serves both meaning() and isEsperanto(), so a new row there changes both answers.
 * An Element copies its rectangle, visibility and text out of the row; later changes touch those
 * copies, while layout() goes on giving the starting values.
 */
#include "framework/core/element.h"

#include <string_view>

namespace dulbet {

namespace {

// What the buttons whose caption is a sign do, for whoever cannot see them.
struct Sign {
    Role role;
    Text meaning;
};
constexpr Sign signs[] = {
    {Role::Back, DULBET_TRANSLATE_NOOP("Accessible", "back")},
    {Role::Forward, DULBET_TRANSLATE_NOOP("Accessible", "forward")},
    {Role::Check, DULBET_TRANSLATE_NOOP("Accessible", "check")},
};

Text signMeaning(Role role)
{
    for (const auto &sign : signs)
        if (sign.role == role)
            return sign.meaning;
    return {};
}

} // namespace

KeyName keyName(Key key)
{
    switch (key.base) {
    case Key::Base::Right:
        return {DULBET_TRANSLATE_NOOP("Keys", "Right"), {}};
    case Key::Base::Left:
        return {DULBET_TRANSLATE_NOOP("Keys", "Left"), {}};
    case Key::Base::Enter:
        return {DULBET_TRANSLATE_NOOP("Keys", "Enter"), {}};
    case Key::Base::Digit:
        return {{}, std::to_string(key.digit)};
    case Key::Base::P:
        return {{}, "P"};
    case Key::Base::None:
        break;
    }
    // Reached for Base::None, which leaves both parts empty.
    return {};
}

Text keyHint() { return DULBET_TRANSLATE_NOOP("Accessible", "%1: %2"); }

std::string acceleratorOf(Key key)
{
    switch (key.base) {
    case Key::Base::Right:
        return "<Alt>Right";
    case Key::Base::Left:
        return "<Alt>Left";
    case Key::Base::Enter:
        return "<Alt>Return";
    case Key::Base::Digit:
        return "<Alt>" + std::to_string(key.digit);
    case Key::Base::P:
        return "<Alt>p";
    case Key::Base::None:
        break;
    }
    return {};
}

// The other members read layout_, not row, which has been moved from by then; this relies on
// layout_ being declared first in the class.
Element::Element(ElementLayout row, Key key)
    : layout_(std::move(row)), rect_(layout_.rect), visible_(layout_.visible), text_(layout_.text), key_(key)
{
    if (kind() == Kind::Sound)
        sound_ = std::make_unique<SoundElement>();
}

Text Element::meaning() const
{
    if (kind() == Kind::PictureBox) {
        const PictureInfo *info = pictureInfo(layout_.picture);
        return info ? info->shows : Text{};
    }
    return kind() == Kind::Panel ? signMeaning(role()) : Text{};
}

bool Element::isEsperanto() const
{
    switch (kind()) {
    case Kind::Panel:
        // A sign such as "<" is no word: Back gives false, while Answer has no row in the table
        // and gives true.
        return !signMeaning(role());
    case Kind::TextBox:
    case Kind::Label:
        return true;
    case Kind::PictureBox:
    case Kind::Sound:
        break;
    }
    return false;
}

void Element::setCaption(std::string text, Size size)
{
    // Left and top stay, so a longer caption grows to the right.
    text_ = std::move(text);
    rect_.width = size.width;
    rect_.height = size.height;
}

} // namespace dulbet
