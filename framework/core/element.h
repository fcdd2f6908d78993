#pragma once
// The five kinds of element a screen is put together from, and the layout row
// that describes one of them.
#include <functional>
#include <memory>
#include <string>

#include "framework/core/geometry.h"
#include "framework/core/picture.h"
#include "framework/core/sound.h"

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

struct Element {
    explicit Element(ElementLayout s) : layout(std::move(s)), rect(layout.rect), visible(layout.visible), text(layout.text) {}

    const ElementLayout layout;
    Rect rect;               // a label's size follows its caption
    bool visible;
    std::string text;        // a label's current caption
    std::function<void()> click;
    std::unique_ptr<SoundElement> sound;

    const std::string &name() const { return layout.name; }
    Kind kind() const { return layout.kind; }
    bool clickable() const { return kind() == Kind::Panel || kind() == Kind::PictureBox; }
    bool takesFocus() const { return kind() == Kind::TextBox; }
};

} // namespace dulbet
