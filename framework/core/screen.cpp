/*
 * Runs one screen, from its layout rows to its elements, keys, focus and sounds. The constructor
 * gives each element its key; click() and press() then find an element and run its action if it is
 * shown and has one. Changes go through setVisible() and setCaption(), which update the element
 * first and then tell the host, so the host reads the new state. Closing and moving between
 * screens is handed to the lesson.
 */
#include "framework/core/screen.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "framework/core/lesson.h"

namespace dulbet {

std::string twoDigits(int number)
{
    // Pads 7 to "07" and leaves 123 as it is; the buffer has room for seven characters, and
    // snprintf would cut anything longer.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", number);
    return buf;
}

std::string elementName(std::string_view kindCode, int screen, int element)
{
    // With kind code "X", screen 3 and element 12 this gives "zbX0312".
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
    // Only a device standing at its end is rewound; at any other position play() is called without
    // a seek. A device of length 0 at position 0 counts as being at its end.
    if (device_->position() == device_->length())
        device_->seekToStart();
    lastResult_ = device_->play();
}

namespace {

// The key each role has; an answer or a word piece has its digit.
Key roleKey(Role role)
{
    switch (role) {
    case Role::Forward:
        return {Key::Base::Right};
    case Role::Back:
        return {Key::Base::Left};
    case Role::Speaker:
        return {Key::Base::P};
    case Role::Check:
        return {Key::Base::Enter};
    case Role::Answer:
    case Role::Piece:
        // The digit is still 0 here; the Screen constructor fills it in from
        // digitsInReadingOrder().
        return {Key::Base::Digit};
    case Role::Picture:
    case Role::Words:
    case Role::Sound:
    case Role::RevealedAnswer:
    case Role::Verdict:
    case Role::Sentence:
    case Role::ModelSentence:
        break;
    }
    return {};
}

// The digits of the answers and word pieces, in reading order: line by line
// from the top, each line from the left. A button starts a new line where
// it starts below the middle of the line's first button.
std::vector<int> digitsInReadingOrder(const std::vector<ElementLayout> &rows)
{
    std::vector<std::size_t> numbered;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (roleKey(rows[i].role).base == Key::Base::Digit)
            numbered.push_back(i);
    // Sorting by top first lets one pass cut the buttons into lines.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [&rows](std::size_t a, std::size_t b) { return rows[a].rect.top < rows[b].rect.top; });
    std::vector<int> line(rows.size(), 0);
    int lines = 0;
    int lineMiddle = 0;
    for (std::size_t i : numbered) {
        const Rect &r = rows[i].rect;
        if (lines == 0 || r.top >= lineMiddle) {
            ++lines;
            // Set by the line's first button alone, so that buttons each a little lower than the
            // last cannot stretch the line downwards.
            lineMiddle = r.top + r.height / 2;
        }
        line[i] = lines;
    }
    std::stable_sort(numbered.begin(), numbered.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(line[a], rows[a].rect.left) < std::pair(line[b], rows[b].rect.left);
    });
    std::vector<int> digit(rows.size(), 0);
    for (std::size_t n = 0; n < numbered.size(); ++n)
        digit[numbered[n]] = int(n) + 1;
    return digit;
}

} // namespace

Screen::Screen(Lesson &lesson, ScreenLayout layout) : lesson_(lesson), layout_(std::move(layout))
{
    const std::vector<int> digits = digitsInReadingOrder(layout_.elements);
    // Key digits run from 1 to 9, so a tenth answer or piece could have no key.
    if (std::count_if(digits.begin(), digits.end(), [](int d) { return d > 0; }) > 9)
        throw std::logic_error(instanceName() + " has more answers than digits");
    elements_.reserve(layout_.elements.size());
    for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
        Key key = roleKey(layout_.elements[i].role);
        // Stays 0 for keys other than digits. Key's comparison includes the digit, so a stray
        // value here would keep press() from matching Alt+Right, for example.
        key.digit = digits[i];
        elements_.emplace_back(layout_.elements[i], key);
    }
}

Screen::~Screen() = default;

Element &Screen::changeable(std::string_view name)
{
    // The cast is sound because this function is not const, so the element belongs to a changeable
    // screen. An unknown name throws, as in element().
    return const_cast<Element &>(std::as_const(*this).element(name));
}

const Element &Screen::element(std::string_view name) const
{
    // The first match wins, so names must be unique within a screen.
    for (const auto &e : elements_)
        if (e.name() == name)
            return e;
    throw std::out_of_range("no element " + std::string(name) + " on " + instanceName());
}

namespace {

// What each kind of step is called; the numbered ones take the step's place
// among its kind and how many of its kind there are.
struct StepName {
    StepKind kind;
    Text name;
    bool numbered;
};
constexpr StepName stepNames[] = {
    {StepKind::Title, DULBET_TRANSLATE_NOOP("Accessible", "title"), false},
    {StepKind::Vocabulary, DULBET_TRANSLATE_NOOP("Accessible", "vocabulary %1 of %2"), true},
    {StepKind::PictureQuiz, DULBET_TRANSLATE_NOOP("Accessible", "picture quiz %1 of %2"), true},
    {StepKind::Question, DULBET_TRANSLATE_NOOP("Accessible", "question %1 of %2"), true},
    {StepKind::Sentence, DULBET_TRANSLATE_NOOP("Accessible", "sentence %1 of %2"), true},
};

} // namespace

Phrase Step::name() const
{
    for (const auto &s : stepNames)
        if (s.kind == kind)
            return s.numbered ? Phrase{s.name, {index, count}} : Phrase{s.name, {}};
    return {};
}

// Counts the lesson's screens of this kind in their stored order, and notes the count on meeting
// this one: the second of three gets index 2 and count 3. The numbers cover only the screens the
// lesson holds at the time of the call.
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

std::vector<Text> Screen::verdict() const
{
    // Stays empty until a badge is shown.
    std::vector<Text> said;
    for (const auto &e : elements_)
        if (e.isBadge() && e.isVisible())
            said.push_back(e.meaning());
    return said;
}

std::vector<std::string> Screen::answerShown() const
{
    std::vector<std::string> shown;
    for (const auto &e : elements_)
        if (e.showsAnswer() && e.isVisible())
            shown.push_back(e.text());
    return shown;
}

void Screen::click(std::string_view name)
{
    Element &e = changeable(name);
    if (e.isVisible() && e.hasAction())
        e.runAction();
}

void Screen::press(Key key)
{
    for (auto &e : elements_)
        if (e.key() == key) {
            // The key of a hidden element does nothing, as a click on it would.
            if (e.isVisible() && e.hasAction())
                e.runAction();
            // Stops at the first element with the key, so one press runs at most one action, even
            // if that action shows or hides other elements.
            return;
        }
}

std::vector<const Element *> Screen::keysNow() const
{
    std::vector<const Element *> now;
    for (const auto &e : elements_)
        if (e.key() && e.isVisible() && e.hasAction())
            now.push_back(&e);
    // Follows the order in which Key::Base declares its values: digits from 1 up, then Enter, P,
    // Left and Right. Reordering that enum reorders this list.
    std::stable_sort(now.begin(), now.end(), [](const Element *a, const Element *b) {
        return std::pair(a->key().base, a->key().digit) < std::pair(b->key().base, b->key().digit);
    });
    return now;
}

void Screen::closeBox() { lesson_.closeScreen(*this); }

void Screen::moved(Point p)
{
    // A move is noted only once the screen has a position; until then the report is dropped.
    if (position_)
        position_ = p;
}

// FormShow() runs before the window is shown, so what it changes on the elements reaches the host
// first. The focus must be chosen before showWindow(), which passes it on.
void Screen::appear(std::optional<Point> at)
{
    if (at)
        position_ = at;
    visible_ = true;
    chooseFocus();
    FormShow();
    lesson_.host().showWindow(*this, at, focus_);
}

void Screen::comeToTop() { lesson_.host().raiseWindow(*this, focus_); }

// The position and the focus are kept for the next showing.
void Screen::disappear()
{
    visible_ = false;
    lesson_.host().hideWindow(*this);
}

void Screen::chooseFocus()
{
    // The first element that can take the focus gets it at the first
    // activation and keeps it afterwards.
    if (std::exchange(focusChosen_, true))
        return;
    for (const auto &e : elements_)
        if (e.takesFocus()) {
            focus_ = &e;
            break;
        }
}

void Screen::openSounds()
{
    for (auto &e : elements_)
        if (SoundElement *sound = e.sound())
            sound->open(lesson_.sounds(), lesson_.soundFolder() + e.layout().soundFile);
}

// After this, play() on a sound only records -1 until the sound is opened again.
void Screen::closeSounds()
{
    for (auto &e : elements_)
        if (SoundElement *sound = e.sound())
            sound->close();
}

void Screen::setVisible(std::string_view name, bool visible)
{
    Element &e = changeable(name);
    // Asking for the state the element already has tells the host nothing.
    if (e.isVisible() == visible)
        return;
    e.setVisible(visible);
    lesson_.host().elementChanged(*this, e, visible ? Change::Shown : Change::Hidden);
}

void Screen::setCaption(std::string_view name, std::string text)
{
    Element &e = changeable(name);
    if (e.text() == text)
        return;
    // An empty family takes the screen's whole font; a size or italic set in the row is then not
    // used.
    const Font &font = e.layout().font.family.empty() ? layout_.font : e.layout().font;
    // Measured before the text is moved away on the next line.
    const Size size = lesson_.host().textSize(font, text);
    e.setCaption(std::move(text), size);
    lesson_.host().elementChanged(*this, e, Change::Caption);
}

void Screen::close() { lesson_.closeScreen(*this); }

void Screen::show(int screen) { lesson_.showScreen(lesson_.screen(screen)); }

// The name must be that of a Kind::Sound element, since sound() is null for the others.
void Screen::play(std::string_view name) { changeable(name).sound()->play(); }

void Screen::navigate(int target)
{
    // This screen is closed before the target is looked up, so a lookup that throws does so after
    // the close.
    close();
    show(target);
}

} // namespace dulbet
