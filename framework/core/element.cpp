/*
 * Turns a layout row into a live element and works out what it means from its kind and current
 * caption. The panel questions share one table of sign captions, so a panel is read either by its
 * sign's meaning or by its own text, never by both.
 */
#include "framework/core/element.h"

#include <string_view>

namespace dulbet {

namespace {

// Captions that are signs, not words: a listener hears what they stand for.
struct Sign {
    std::string_view caption;
    Text meaning;
    bool navigates; // goes to another screen
};
constexpr Sign signs[] = {
    {"<", DULBET_TRANSLATE_NOOP("Accessible", "back"), true},
    {">", DULBET_TRANSLATE_NOOP("Accessible", "forward"), true},
    {".", DULBET_TRANSLATE_NOOP("Accessible", "check"), false},
};

const Sign *signOf(std::string_view caption)
{
    for (const auto &sign : signs)
        if (sign.caption == caption)
            return &sign;
    return nullptr;
}

// An empty Text means the caption is no sign; isEsperanto() relies on that for panels.
Text signMeaning(std::string_view caption)
{
    const Sign *sign = signOf(caption);
    return sign ? sign->meaning : Text{};
}

} // namespace

// The other members copy from layout_, not from the moved-from row, so layout_ must stay declared
// first.
Element::Element(ElementLayout row)
    : layout_(std::move(row)), rect_(layout_.rect), visible_(layout_.visible), text_(layout_.text)
{
    if (kind() == Kind::Sound)
        sound_ = std::make_unique<SoundElement>();
}

Text Element::meaning() const
{
    switch (kind()) {
    case Kind::PictureBox:
        if (const PictureInfo *info = pictureInfo(layout_.picture))
            return info->shows;
        return {};
    case Kind::Panel:
        return signMeaning(text_);
    case Kind::TextBox:
    case Kind::Label:
    case Kind::Sound:
        break;
    }
    return {};
}

bool Element::isEsperanto() const
{
    switch (kind()) {
    case Kind::Panel:
        return !signMeaning(text_);
    case Kind::TextBox:
    case Kind::Label:
        return true;
    case Kind::PictureBox:
    case Kind::Sound:
        break;
    }
    return false;
}

bool Element::answers() const
{
    // "<" and ">" navigate and so are no answers; "." is a sign too, but still counts.
    const Sign *sign = signOf(text_);
    return kind() == Kind::Panel && hasAction() && !(sign && sign->navigates);
}

void Element::setCaption(std::string text, Size size)
{
    text_ = std::move(text);
    rect_.width = size.width;
    rect_.height = size.height;
}

} // namespace dulbet
