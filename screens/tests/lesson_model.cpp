/*
 * Replays the lesson in plain data, so that its state can be compared with the program's after
 * each step. The constructor lists each screen's elements in creation order and shows the title
 * screen. keyTarget turns a key into an element name, and click acts on a name if the lesson runs
 * and both screen and element are visible. Clicks change visibility, captions, the built sentence,
 * the play counts and, through navigate, the active screen.
 */
#include "screens/tests/lesson_model.h"

#include "framework/tests/words.h"

#include <cstdio>
#include <map>
#include <vector>
#include <stdexcept>

namespace dulbet::model {

namespace {

std::string nn(int n)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// id("pn", 16, 4) gives "zbpn1604". click reads the kind at position 2 and the number at position
// 6 back out of the name, so the widths must stay fixed.
std::string id(const char *kind, int screen, int element) { return std::string("zb") + kind + nn(screen) + nn(element); }

// Which of the word pieces a button appends, by its caption.
std::string pieceOf(const std::string &caption)
{
    // "-as" and "-a" end a word inside the sentence and bring the space after it; "-o" brings
    // none, since the model sentences end with it.
    if (caption == "-as") return "as ";
    if (caption == "-o") return "o";
    if (caption == "best-") return "best";
    if (caption == "mal-") return "mal";
    if (caption == "grand-") return "grand";
    if (caption == "-a") return "a ";
    throw std::logic_error("no word piece " + caption);
}

bool isSentence(int s) { return s >= 16 && s <= 18; }

} // namespace

Element &Screen::operator[](const std::string &name)
{
    for (auto &e : elements)
        if (e.name == name)
            return e;
    throw std::out_of_range("the model has no " + name);
}

const Element &Screen::operator[](const std::string &name) const
{
    return const_cast<Screen &>(*this)[name];
}

Lesson::Lesson()
{
    Screen title{1, {{"zbim0101", 'i', true, ""}, {"Memo1", 'm', true, ""}, {"zbpn0101", 'p', true, ">"}}};
    screens_.push_back(title);
    for (int s = 3; s <= 11; ++s) {
        screens_.push_back({s, {{id("im", s, 2), 'i', true, ""}, {id("im", s, 1), 'i', true, ""},
                                {id("mm", s, 1), 'm', true, ""}, {id("pn", s, 2), 'p', true, "<"},
                                {id("pn", s, 1), 'p', true, ">"}, {id("mp", s, 1), 's', false, ""}}});
        // Screen 3 takes word 0 and screen 11 word 8, so the word list must be in screen order.
        soundOf[id("im", s, 2)] = testing::recordingName(testing::kWords[static_cast<std::size_t>(s - 3)]);
    }
    // The picture quizzes: the three answers, then the revealed right answer.
    const std::map<int, std::vector<std::string>> answers{{12, {"elefanto", "leono", "leopardo", "leono"}},
                                                          {13, {"leopardo", "testudo", "muso", "testudo"}}};
    for (const auto &[s, names] : answers) {
        Screen q{s, {{id("im", s, 1), 'i', true, ""}, {id("im", s, 2), 'i', false, ""}, {id("im", s, 3), 'i', false, ""}}};
        for (int i = 0; i < 4; ++i)
            q.elements.push_back({id("pn", s, i + 1), 'p', i < 3, names[i]});
        q.elements.push_back({id("pn", s, 52), 'p', false, "<"});
        q.elements.push_back({id("pn", s, 51), 'p', false, ">"});
        screens_.push_back(q);
        // On both quizzes the second name is the right one, and the fourth, hidden button repeats
        // it: "leono" on 12, "testudo" on 13.
        rightAnswer[s] = id("pn", s, 2);
    }
    // The yes/no questions: thumbs-down first, then thumbs-up.
    for (int s : {14, 15})
        screens_.push_back({s, {{id("im", s, 3), 'i', false, ""}, {id("im", s, 2), 'i', false, ""},
                                {id("mm", s, 1), 'm', true, ""}, {id("pn", s, 1), 'p', true, "jes"},
                                {id("pn", s, 2), 'p', true, "ne"}, {id("pn", s, 52), 'p', false, "<"},
                                {id("pn", s, 51), 'p', false, ">"}}});
    rightAnswer[14] = "zbpn1402"; // a tortoise is not fast
    rightAnswer[15] = "zbpn1501"; // a mouse is small

    startText = {{16, "Leopardo est"}, {17, "Muso est"}, {18, "Elefanto ne est"}};
    modelSentence = {{16, "Leopardo estas besto"}, {17, "Muso estas malgranda besto"},
                     {18, "Elefanto ne estas malgranda besto"}};
    // What the label shows until the first piece; the sentence itself starts from startText,
    // without the dots.
    const std::map<int, std::string> placeholder{{16, "Leopardo est............"},
                                                 {17, "Muso est............."},
                                                 {18, "Elefanto ne est............."}};
    for (int s = 16; s <= 18; ++s) {
        Screen x{s, {{id("la", s, 1), 'l', true, placeholder.at(s)}, {id("im", s, 2), 'i', false, ""},
                     {id("im", s, 3), 'i', false, ""}, {id("la", s, 2), 'l', false, modelSentence.at(s)},
                     {id("pn", s, 52), 'p', false, "<"}}};
        if (s != 18)
            x.elements.push_back({id("pn", s, 51), 'p', false, ">"});
        if (s == 16) {
            x.elements.push_back({"zbpn1601", 'p', true, "-as"});
            x.elements.push_back({"zbpn1602", 'p', true, "-o"});
            x.elements.push_back({"zbpn1603", 'p', true, "best-"});
            x.elements.push_back({"zbpn1604", 'p', true, "."});
        } else {
            x.elements.push_back({id("pn", s, 1), 'p', true, "-as"});
            x.elements.push_back({id("pn", s, 2), 'p', true, "-o"});
            x.elements.push_back({id("pn", s, 3), 'p', true, "best-"});
            // The check button stands between pieces 3 and 4 because the elements are compared
            // with the program's by position.
            x.elements.push_back({id("pn", s, 9), 'p', true, "."});
            x.elements.push_back({id("pn", s, 4), 'p', true, "mal-"});
            x.elements.push_back({id("pn", s, 5), 'p', true, "grand-"});
            x.elements.push_back({id("pn", s, 6), 'p', true, "-a"});
        }
        screens_.push_back(x);
    }
    // The event loop shows the title screen.
    show(1);
}

std::string Lesson::keyTarget(int s, const std::string &key) const
{
    // The arrows go back and forward, P plays the word, Enter checks the
    // sentence; the digits take the answers and pieces as they are read,
    // line by line from the top and each line from the left.
    const std::map<int, std::vector<int>> digits = {
        {12, {1, 3, 2}}, {13, {3, 1, 2}}, {14, {1, 2}}, {15, {1, 2}},
        {16, {1, 2, 3}}, {17, {2, 1, 5, 4, 3, 6}}, {18, {2, 1, 5, 4, 3, 6}},
    };
    // Only the name is worked out here, whether or not the element is visible; the caller has to
    // check that.
    if (key == "Alt+Right")
        return s == 1 ? "zbpn0101" : s <= 11 ? id("pn", s, 1) : s == 18 ? "" : id("pn", s, 51);
    if (key == "Alt+Left")
        return s == 1 ? "" : s <= 11 ? id("pn", s, 2) : id("pn", s, 52);
    if (key == "Alt+P")
        return s >= 3 && s <= 11 ? id("im", s, 2) : "";
    if (key == "Alt+Enter")
        return s == 16 ? id("pn", s, 4) : s >= 17 ? id("pn", s, 9) : "";
    if (key.starts_with("Alt+") && digits.contains(s)) {
        // What follows "Alt+" must be a number here, or std::stoi throws. On 17, "Alt+3" takes the
        // third entry, 5, and gives "zbpn1705"; "Alt+7" is past the six entries and gives an empty
        // name.
        const std::vector<int> &d = digits.at(s);
        const auto n = std::size_t(std::stoi(key.substr(4)));
        return n >= 1 && n <= d.size() ? id("pn", s, d[n - 1]) : "";
    }
    return "";
}

Screen &Lesson::screen(int number)
{
    for (auto &s : screens_)
        if (s.number == number)
            return s;
    throw std::out_of_range("the model has no screen " + nn(number));
}

const Screen &Lesson::screen(int number) const { return const_cast<Lesson &>(*this).screen(number); }

void Lesson::show(int number)
{
    Screen &s = screen(number);
    // Set before the early return, so that a screen already open still becomes the active one.
    active_ = number;
    if (s.visible)
        return; // only brought to the top
    // Only the sentence starts afresh on a new showing; captions and hidden elements stay as they
    // were left.
    s.visible = true;
    s.placed = true;
    if (isSentence(number))
        s.sentence = startText.at(number);
}

void Lesson::close(int number)
{
    // Closing the title screen ends the lesson, and from then on clicks and close boxes change
    // nothing.
    if (number == 1) {
        running_ = false;
        return;
    }
    Screen &s = screen(number);
    if (!s.visible)
        return;
    s.visible = false;
    active_ = 1; // the title screen underneath
}

void Lesson::closeBox(int number)
{
    if (running_ && screen(number).visible)
        close(number);
}

void Lesson::click(int s, const std::string &name)
{
    if (!running_ || !screen(s).visible)
        return;
    // The reference stays valid through show and set, since this class adds screens and elements
    // only in its constructor. A name the screen lacks throws.
    Element &e = screen(s)[name];
    if (!e.visible || (e.kind != 'p' && e.kind != 'i'))
        return;
    const std::string kind = name.substr(2, 2);
    const int n = name == "Memo1" ? 0 : std::stoi(name.substr(6, 2));

    if (s == 1) {
        if (name == "zbpn0101") {
            e.visible = false;
            show(3);
        }
        return;
    }
    // There is no screen 2, so back from 3 leads to the title.
    if (s <= 11) { // vocabulary
        if (kind == "im" && n == 2)
            ++plays_[soundOf.at(name)];
        else if (kind == "pn" && n == 1)
            navigate(s, s + 1);
        else if (kind == "pn" && n == 2)
            navigate(s, s == 3 ? 1 : s - 1);
        return;
    }
    if (kind != "pn")
        return; // pictures and badges do nothing
    // 51 and 52 mean the same on each screen from 12 on, so they come before the separate cases.
    // navigate closes first, which makes the title active, and then shows the target; the other
    // way round the title would stay active.
    if (n == 51)
        return navigate(s, s + 1);
    if (n == 52)
        return navigate(s, s - 1);

    if (s <= 13) { // picture quiz: one answer
        if (n > 3)
            return; // the revealed answer does nothing
        for (int i = 1; i <= 3; ++i)
            set(s, id("pn", s, i), false);
        set(s, id("im", s, name == rightAnswer.at(s) ? 2 : 3), true);
        set(s, id("pn", s, 4), true);
        set(s, id("pn", s, 51), true);
        set(s, id("pn", s, 52), true);
        return;
    }
    if (s <= 15) { // yes/no: the wrong answer's button goes, the right one stays
        // On 14 the right panel is 02, so 01 is hidden whichever of the two was clicked.
        const std::string &right = rightAnswer.at(s);
        set(s, id("im", s, name == right ? 2 : 3), true);
        set(s, right == id("pn", s, 1) ? id("pn", s, 2) : id("pn", s, 1), false);
        set(s, id("pn", s, 51), true);
        set(s, id("pn", s, 52), true);
        return;
    }
    // Sentence building.
    Screen &x = screen(s);
    // Told by the caption, since the check button is number 4 on screen 16 but 9 on 17 and 18.
    if (e.text != ".") {
        x.sentence += pieceOf(e.text);
        Element &label = x[id("la", s, 1)];
        label.text = x.sentence;
        label.measured = true;
        return;
    }
    for (auto &b : x.elements)
        if (b.kind == 'p' && b.text != "<" && b.text != ">")
            b.visible = false;
    // "Leopardo est" with "-as", "best-" and "-o" makes "Leopardo estas besto" and matches; with
    // "-o" before "best-" it makes "Leopardo estas obest" and does not.
    if (x.sentence == modelSentence.at(s)) {
        set(s, id("im", s, 2), true);
    } else {
        set(s, id("im", s, 3), true);
        set(s, id("la", s, 2), true);
    }
    // Screen 18 is the last and has no element 51, so set would throw on it.
    if (s != 18)
        set(s, id("pn", s, 51), true);
    set(s, id("pn", s, 52), true);
}

} // namespace dulbet::model
