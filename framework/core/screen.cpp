#include "framework/core/screen.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "framework/core/lesson.h"

namespace dulbet {

std::string twoDigits(int number)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", number);
    return buf;
}

std::string elementName(std::string_view kindCode, int screen, int element)
{
    return "zb" + std::string(kindCode) + twoDigits(screen) + twoDigits(element);
}

void SoundElement::open(SoundSystem &system, const std::string &path)
{
    device_ = system.open(path);
}

void SoundElement::play()
{
    if (!device_) {
        // A screen whose sound failed to open never gets this far.
        lastResult_ = -1;
        return;
    }
    if (device_->position() == device_->length())
        device_->seekToStart();
    lastResult_ = device_->play();
}

Screen::Screen(Lesson &lesson, ScreenLayout layout) : lesson_(lesson), layout_(std::move(layout))
{
    elements_.reserve(layout_.elements.size());
    for (const auto &e : layout_.elements) {
        elements_.emplace_back(e);
        if (e.kind == Kind::Sound)
            elements_.back().sound = std::make_unique<SoundElement>();
    }
}

Screen::~Screen() = default;

Element &Screen::element(std::string_view name)
{
    return const_cast<Element &>(std::as_const(*this).element(name));
}

const Element &Screen::element(std::string_view name) const
{
    for (const auto &e : elements_)
        if (e.name() == name)
            return e;
    throw std::out_of_range("no element " + std::string(name) + " on " + instanceName());
}

Step Screen::step() const
{
    Step step{stepKind(), 0, 0};
    for (const auto &s : lesson_.screens())
        if (s->stepKind() == step.kind) {
            ++step.count;
            if (s.get() == this)
                step.index = step.count;
        }
    return step;
}

void Screen::click(std::string_view name)
{
    Element &e = element(name);
    if (e.visible && e.clickable() && e.click)
        e.click();
}

void Screen::closeBox() { lesson_.closeScreen(*this); }

void Screen::openSounds()
{
    for (auto &e : elements_)
        if (e.sound)
            e.sound->open(lesson_.sounds(), lesson_.soundFolder() + e.layout.soundFile);
}

void Screen::closeSounds()
{
    for (auto &e : elements_)
        if (e.sound)
            e.sound->close();
}

void Screen::setVisible(std::string_view name, bool visible)
{
    Element &e = element(name);
    e.visible = visible;
    lesson_.host().elementChanged(*this, e);
}

void Screen::setCaption(std::string_view name, std::string text)
{
    Element &e = element(name);
    const Font &font = e.layout.font.family.empty() ? layout_.font : e.layout.font;
    const Size size = lesson_.host().textSize(font, text);
    e.text = std::move(text);
    e.rect.width = size.width;
    e.rect.height = size.height;
    lesson_.host().elementChanged(*this, e);
}

void Screen::close() { lesson_.closeScreen(*this); }

void Screen::show(int screen) { lesson_.showScreen(lesson_.screen(screen)); }

void Screen::play(std::string_view name) { element(name).sound->play(); }

void Screen::navigate(int target)
{
    close();
    show(target);
}

} // namespace dulbet
