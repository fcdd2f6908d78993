#pragma once
// The five kinds of element a screen is put together from, and the layout row
// that describes one of them.
#include <functional>
#include <memory>
#include <string>

#include "framework/core/geometry.h"
#include "framework/core/picture.h"
#include "framework/core/sound.h"
#include "framework/core/text.h"

namespace dulbet {

enum class Kind { Panel, PictureBox, TextBox, Label, Sound };

enum class TextColour { WindowText, Black };

struct Font {
    std::string family; // empty: the screen's font
    int pixels = 0;     // character height
    bool italic = false;
    friend bool operator==(const Font &, const Font &) = default;
};

inline const Font calibri19{"Calibri", 19};
inline const Font calibri24{"Calibri", 24};
inline const Font calibri32Italic{"Calibri", 32, true};
inline const Font tahoma11{"Tahoma", 11};

// One row of a screen's layout table.
struct ElementLayout {
    std::string name;
    Kind kind = Kind::Panel;
    Rect rect;
    std::string text;        // caption of a panel or label; lines of a text box, '\n' between them
    Font font;               // family empty: inherit the screen's font
    bool visible = true;
    Picture picture = Picture::None;
    TextColour colour = TextColour::WindowText;
    std::string soundFile;   // file name of a sound element
};

// A sound element's open device and the result of its last command.
class SoundElement {
public:
    void open(SoundSystem &system, const std::string &path);
    void play();
    void close() { device_.reset(); }

private:
    std::unique_ptr<SoundDevice> device_;
    int lastResult_ = 0; // kept, not reported: a play the output refuses is ignored
};

// One element of a screen as it stands now. Its screen holds the only
// changeable copy: everyone else reads it through a const reference, and every
// change goes through the screen, which tells the window system.
class Element {
public:
    explicit Element(ElementLayout row);

    const ElementLayout &layout() const { return layout_; }
    const std::string &name() const { return layout_.name; }
    Kind kind() const { return layout_.kind; }
    Rect rect() const { return rect_; }             // a label's size follows its caption
    bool isVisible() const { return visible_; }
    const std::string &text() const { return text_; } // a label's current caption
    bool clickable() const { return kind() == Kind::Panel || kind() == Kind::PictureBox; }
    // A click on it runs an action of its screen.
    bool hasAction() const { return clickable() && bool(action_); }
    bool takesFocus() const { return kind() == Kind::TextBox; }

    // For whoever cannot see the screen: what a picture shows, or what a panel
    // whose caption is a sign ("<", ">", ".") stands for. Empty where the
    // element is read by its own text.
    Text meaning() const;
    // Whether its own text is Esperanto: the lines of a text box, a label's
    // caption, a panel's caption that is a word or a word piece.
    bool isEsperanto() const;
    bool isBadge() const { return kind() == Kind::PictureBox && dulbet::isBadge(layout_.picture); }
    // Whether it tells its screen's verdict once a badge judges the screen:
    // the sentence label, there from the start (the model sentence only
    // appears with a wrong verdict).
    bool tellsVerdict() const { return kind() == Kind::Label && layout_.visible; }
    // Whether a click on it is (part of) the learner's answer: an answer, a
    // word piece, the check button; the labels of its screen show what the
    // answers make of them.
    bool answers() const;
    // Whether it appears with the verdict to show the answer: the model
    // sentence, the revealed name on a quiz.
    bool showsAnswer() const
    {
        return (kind() == Kind::Label || (kind() == Kind::Panel && !hasAction())) && !layout_.visible;
    }

    // The changes, for its screen alone (which holds the one non-const copy).
    void setVisible(bool visible) { visible_ = visible; }
    void setCaption(std::string text, Size size);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void runAction() { action_(); }
    SoundElement *sound() { return sound_.get(); }

private:
    ElementLayout layout_;
    Rect rect_;
    bool visible_;
    std::string text_;
    std::function<void()> action_;
    std::unique_ptr<SoundElement> sound_; // a sound element's only
};

} // namespace dulbet
