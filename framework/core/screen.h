#pragma once
// One screen of the lesson: a window's worth of elements and the operations
// that the screens' actions are made of.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/element.h"
#include "framework/core/host.h"
#include "framework/core/text.h"

namespace dulbet {

class Lesson;

enum class Frame { FixedDialog, Sizeable };

// The kinds of step the lesson is made of.
enum class StepKind { None, Title, Vocabulary, PictureQuiz, Question, Sentence };

// A screen's place among the screens of its kind, in lesson order: the
// index-th of count, counted from 1.
struct Step {
    StepKind kind = StepKind::None;
    int index = 0;
    int count = 0;
    // What the step is called for whoever cannot see the screen: "title",
    // "vocabulary 3 of 9"; empty for a screen of no kind.
    Phrase name() const;
    friend bool operator==(const Step &, const Step &) = default;
};

struct ScreenLayout {
    int number = 0;
    Size client{194, 372};
    Frame frame = Frame::FixedDialog;
    Font font = tahoma11;
    std::vector<ElementLayout> elements; // in creation order
};

// "03" for screen 3: every name that carries a screen number uses two digits.
std::string twoDigits(int number);
// "zbpn0301" from ("pn", 3, 1).
std::string elementName(std::string_view kindCode, int screen, int element);

// A screen holds its elements and its window's state. The window system reads
// them through const access and reports the learner's acts through the
// screen's input; the screen's actions change them only through the operations
// below, each of which tells the window system.
class Screen : public ScreenInput {
public:
    Screen(Lesson &lesson, ScreenLayout layout);
    virtual ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    int number() const { return layout_.number; }
    std::string instanceName() const { return "zbfm" + twoDigits(number()); }
    static constexpr std::string_view caption = "Esperanto";
    Size clientSize() const { return layout_.client; }
    Frame frame() const { return layout_.frame; }
    const Font &font() const { return layout_.font; }

    const std::vector<Element> &elements() const { return elements_; }
    const Element &element(std::string_view name) const;

    bool isVisible() const { return visible_; }
    bool isPlaced() const { return position_.has_value(); }
    std::optional<Point> position() const { return position_; }
    // Which kind of step this screen is, and its place among its kind.
    virtual StepKind stepKind() const { return StepKind::None; }
    Step step() const;
    // What the badges shown say, in creation order: empty until an answer is
    // judged.
    std::vector<Text> verdict() const;
    // The answer shown with the verdict, in creation order: the right name
    // on a quiz, the model sentence after a wrong sentence; empty before.
    std::vector<std::string> answerShown() const;
    // The elements whose key does something now, as the learner is told
    // them: the answers and pieces by their digits, the check, the speaker,
    // back and forward.
    std::vector<const Element *> keysNow() const;
    // The element that holds the keyboard focus once the screen is active.
    const Element *focusElement() const { return focus_; }

    // Delivered by the window system.
    void click(std::string_view name) override;
    void press(Key key) override;
    void closeBox() override;
    void moved(Point p) override;

    // The screen's own part in the lesson's show screen and close screen
    // (an action asks for those by show() and close()): going from hidden to
    // visible, placed at `at` on the first showing; coming to the top while
    // visible; going hidden. Each tells the window system.
    void appear(std::optional<Point> at);
    void comeToTop();
    void disappear();

    // Opens the sound elements; throws EMCIDeviceError.
    void openSounds();
    void closeSounds();

protected:
    // Runs each time the screen goes from hidden to visible.
    virtual void FormShow() {}
    // The operations a screen's actions are made of.
    void setVisible(std::string_view name, bool visible);
    void setCaption(std::string_view name, std::string text);
    void close();
    void show(int screen);
    void play(std::string_view name);
    // Close this screen, then show the target.
    void navigate(int target);
    // Binds an element's click to an action of this screen.
    template <class S> void onClick(std::string_view name, void (S::*action)())
    {
        changeable(name).setAction([this, action] { (static_cast<S *>(this)->*action)(); });
    }
    std::string name(std::string_view kindCode, int element) const
    {
        return elementName(kindCode, number(), element);
    }

private:
    Element &changeable(std::string_view name);
    void chooseFocus();
    Lesson &lesson_;
    ScreenLayout layout_;
    std::vector<Element> elements_;
    bool visible_ = false;
    std::optional<Point> position_;
    const Element *focus_ = nullptr;
    bool focusChosen_ = false;
};

} // namespace dulbet
