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

// What an element is for in the lesson, declared with it in its screen's
// layout. Its key, what a screen reader is told about it and its part in an
// answer all follow from this.
enum class Role {
    Picture,        // a picture to look at
    Words,          // the screen's text, in a text box
    Sound,          // a recording, never drawn
    Speaker,        // plays the screen's recording
    Forward,        // to the next screen
    Back,           // to the screen before
    Answer,         // one of the answers offered on a quiz or a question
    RevealedAnswer, // the right name, shown once a quiz is answered
    Verdict,        // a badge: thumbs up or thumbs down
    Piece,          // a word piece that grows the sentence
    Check,          // judges the sentence
    Sentence,       // the sentence built so far
    ModelSentence,  // the right sentence, shown after a wrong one
};

// A key of the lesson: Alt with an arrow, a digit, P or Enter. The same in
// every language and on every keyboard layout (a digit is its key in the row
// of digits, whatever that key types).
struct Key {
    enum class Base { None, Digit, Enter, P, Left, Right };
    Base base = Base::None;
    int digit = 0; // 1 to 9, with Base::Digit
    constexpr explicit operator bool() const { return base != Base::None; }
    friend bool operator==(const Key &, const Key &) = default;
};

// The key as it is written: "Alt+Right", "Alt+1". The part after "Alt+" is
// a text to translate, where it is a word.
struct KeyName {
    Text base;        // "Right", "Left", "Enter"; none for a digit or a letter
    std::string sign; // "1", "P"; empty where base is a word
};
KeyName keyName(Key key);
// How a screen names one of its keys for whoever cannot see it: "%1: %2",
// the key and what it does ("Alt+Right: forward").
Text keyHint();
// The key as GTK and AT-SPI write a key binding: "<Alt>Right", "<Alt>1".
std::string acceleratorOf(Key key);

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
    Role role = Role::Picture;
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
    // `key`: the element's key, which its screen works out from the roles of
    // all its elements.
    Element(ElementLayout row, Key key);

    const ElementLayout &layout() const { return layout_; }
    const std::string &name() const { return layout_.name; }
    Kind kind() const { return layout_.kind; }
    Role role() const { return layout_.role; }
    Key key() const { return key_; }
    Rect rect() const { return rect_; }             // a label's size follows its caption
    bool isVisible() const { return visible_; }
    const std::string &text() const { return text_; } // a label's current caption
    bool clickable() const { return kind() == Kind::Panel || kind() == Kind::PictureBox; }
    // A click on it runs an action of its screen.
    bool hasAction() const { return clickable() && bool(action_); }
    bool takesFocus() const { return kind() == Kind::TextBox; }

    // For whoever cannot see the screen: what a picture shows, or what a
    // button that has a sign for its caption ("<", ">", ".") does. Empty
    // where the element is read by its own text.
    Text meaning() const;
    // Whether its own text is Esperanto: the lines of a text box, a label's
    // caption, the caption of an answer or a word piece.
    bool isEsperanto() const;
    bool isBadge() const { return role() == Role::Verdict; }
    // Whether it tells its screen's verdict once a badge judges the screen.
    bool tellsVerdict() const { return role() == Role::Sentence; }
    // Whether a click on it is (part of) the learner's answer; the labels of
    // its screen show what the answers make of them.
    bool answers() const { return role() == Role::Answer || role() == Role::Piece || role() == Role::Check; }
    // Whether it appears with the verdict to show the answer.
    bool showsAnswer() const { return role() == Role::RevealedAnswer || role() == Role::ModelSentence; }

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
    Key key_;
    std::function<void()> action_;
    std::unique_ptr<SoundElement> sound_; // a sound element's only
};

} // namespace dulbet
