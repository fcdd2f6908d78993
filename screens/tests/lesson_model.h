#pragma once
// The lesson as a learner sees it, written down a second time on its own: which
// screens show, which of their elements are visible, what each caption says,
// which badge shows, the sentence built so far and how often each word was
// played. It shares no code and no table with the screens, so that the two can
// disagree; the random learner compares them after every click.
#include <map>
#include <string>
#include <vector>

namespace dulbet::model {

struct Element {
    std::string name;
    char kind;        // 'p' panel, 'i' picture box, 'm' text box, 'l' label, 's' sound element
    bool visible;
    std::string text; // caption of a panel or label
    bool measured = false; // a label whose caption was set: its size follows the text
};

struct Screen {
    int number = 0;
    std::vector<Element> elements; // in creation order
    bool visible = false;
    bool placed = false;   // shown at least once, so centred once
    std::string sentence;  // the sentence being built (16, 17, 18)
    Element &operator[](const std::string &name);
    const Element &operator[](const std::string &name) const;
};

class Lesson {
public:
    Lesson();

    // One click by the learner on an element of a screen; clicks on hidden
    // elements and on elements without an action change nothing.
    void click(int screen, const std::string &element);
    // The window's close box.
    void closeBox(int screen);
    // The element a lesson key ("Alt+Right", "Alt+3") works on a screen;
    // empty where it works none.
    std::string keyTarget(int screen, const std::string &key) const;

    const std::vector<Screen> &screens() const { return screens_; }
    Screen &screen(int number);
    const Screen &screen(int number) const;
    bool running() const { return running_; }
    int active() const { return active_; }
    // Times each word was played, by sound file name ("leono.wma").
    const std::map<std::string, int> &plays() const { return plays_; }

    // The facts the lesson is built on; a test may change one to see the
    // random learner notice.
    std::map<int, std::string> rightAnswer; // quiz and question screens: the right panel
    std::map<int, std::string> startText, modelSentence;
    std::map<std::string, std::string> soundOf; // speaker's screen element -> file

private:
    void show(int number);
    void close(int number);
    void navigate(int from, int to) { close(from); show(to); }
    void set(int screen, const std::string &name, bool visible) { this->screen(screen)[name].visible = visible; }

    std::vector<Screen> screens_;
    std::map<std::string, int> plays_;
    int active_ = 0;
    bool running_ = true;
};

} // namespace dulbet::model
