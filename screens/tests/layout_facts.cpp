// Writes the lesson's layout as the screens build it, for the end-to-end
// harness to read instead of copying it: each screen's number, client size,
// frame and step, and each element's name, kind, role, rectangle, caption,
// visibility at the start and key. Only the layout tables and what follows
// from them: what the lesson does is the harness's own to write down.
//
//     dulbet_layout_facts OUTPUT.json
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "framework/core/lesson.h"
#include "framework/tests/fakes.h"
#include "screens/lesson_screens.h"

using namespace dulbet;

namespace {

std::string_view nameOf(Kind kind)
{
    // With no default label, a compiler that checks switches over enums can point out an
    // enumerator without a case. A value outside the cases ends at "?", so the output still has a
    // string there. The other nameOf overloads work the same way.
    switch (kind) {
    case Kind::Panel:
        return "Panel";
    case Kind::PictureBox:
        return "PictureBox";
    case Kind::TextBox:
        return "TextBox";
    case Kind::Label:
        return "Label";
    case Kind::Sound:
        return "Sound";
    }
    return "?";
}

std::string_view nameOf(Role role)
{
    switch (role) {
    case Role::Picture:
        return "Picture";
    case Role::Words:
        return "Words";
    case Role::Sound:
        return "Sound";
    case Role::Speaker:
        return "Speaker";
    case Role::Forward:
        return "Forward";
    case Role::Back:
        return "Back";
    case Role::Answer:
        return "Answer";
    case Role::RevealedAnswer:
        return "RevealedAnswer";
    case Role::Verdict:
        return "Verdict";
    case Role::Piece:
        return "Piece";
    case Role::Check:
        return "Check";
    case Role::Sentence:
        return "Sentence";
    case Role::ModelSentence:
        return "ModelSentence";
    }
    return "?";
}

std::string_view nameOf(Frame frame)
{
    switch (frame) {
    case Frame::FixedDialog:
        return "FixedDialog";
    case Frame::Sizeable:
        return "Sizeable";
    }
    return "?";
}

std::string_view nameOf(StepKind kind)
{
    switch (kind) {
    case StepKind::None:
        return "None";
    case StepKind::Title:
        return "Title";
    case StepKind::Vocabulary:
        return "Vocabulary";
    case StepKind::PictureQuiz:
        return "PictureQuiz";
    case StepKind::Question:
        return "Question";
    case StepKind::Sentence:
        return "Sentence";
    }
    return "?";
}

std::string_view nameOf(Picture picture)
{
    switch (picture) {
    // No picture is an empty string, which a reader can tell from "?", a value without a case.
    case Picture::None:
        return "";
    case Picture::Star:
        return "Star";
    case Picture::Lion:
        return "Lion";
    case Picture::Elephant:
        return "Elephant";
    case Picture::Mouse:
        return "Mouse";
    case Picture::Leopard:
        return "Leopard";
    case Picture::Turtle:
        return "Turtle";
    case Picture::Speaker:
        return "Speaker";
    case Picture::ThumbsUp:
        return "ThumbsUp";
    case Picture::ThumbsDown:
        return "ThumbsDown";
    }
    return "?";
}

// A JSON string: UTF-8 passes as it is, the rest is escaped.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        // Plain char may be signed, and then the bytes of a non-ASCII letter are negative and
        // would pass the test for below 0x20. As unsigned they are 0x80 and up and are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The key as the lesson writes it for the learner: "Alt+Right", "Alt+1".
std::string written(Key key)
{
    // Without this test an element with no key would be written as if it had one, starting with
    // "Alt+".
    if (!key)
        return "";
    const KeyName n = keyName(key);
    return "Alt+" + (n.base ? std::string(n.base.source) : n.sign);
}

std::string rect(const Rect &r)
{
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) + ", "
           + std::to_string(r.height) + "]";
}

// An element as its layout row declares it; its key as its screen gave it.
void writeElement(std::ostream &out, const Element &e)
{
    // Name, text and visibility come from the layout row, not from the element's present state.
    // The digit is 0 for a key that is not a digit, so 0 there means none.
    const ElementLayout &row = e.layout();
    out << "        {\"name\": " << quoted(row.name) << ", \"kind\": " << quoted(nameOf(row.kind))
        << ", \"role\": " << quoted(nameOf(row.role)) << ", \"rect\": " << rect(row.rect)
        << ", \"visible\": " << (row.visible ? "true" : "false") << ", \"text\": " << quoted(row.text)
        << ", \"picture\": " << quoted(nameOf(row.picture)) << ", \"sound\": " << quoted(row.soundFile)
        << ", \"key\": " << quoted(written(e.key())) << ", \"accelerator\": "
        << quoted(e.key() ? acceleratorOf(e.key()) : "")
        << ", \"digit\": " << (e.key().base == Key::Base::Digit ? e.key().digit : 0) << "}";
}

void writeScreen(std::ostream &out, const Screen &s)
{
    const Step step = s.step();
    out << "    {\"number\": " << s.number() << ", \"name\": " << quoted(s.instanceName()) << ", \"client\": ["
        << s.clientSize().width << ", " << s.clientSize().height << "], \"frame\": " << quoted(nameOf(s.frame()))
        << ", \"step\": {\"kind\": " << quoted(nameOf(step.kind)) << ", \"index\": " << step.index
        << ", \"count\": " << step.count << "},\n     \"elements\": [\n";
    // The separator goes out before each element and is empty for the first, so no comma trails
    // the last one, which JSON does not allow.
    const char *separator = "";
    for (const Element &e : s.elements()) {
        out << separator;
        writeElement(out, e);
        separator = ",\n";
    }
    out << "\n     ]}";
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 means a wrong command line, 1 a failure while building or writing, 0 a file in
    // place.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " OUTPUT.json\n";
        return 2;
    }
    try {
        // The lesson is declared after the host and the sounds it is given, so it is destroyed
        // before them.
        testing::FakeHost host;
        testing::FakeSounds sounds;
        Lesson lesson{host, sounds, "/vezir/"};
        lesson.build(lessonScreens());

        // Written whole, then put in place: a reader never sees half a file.
        const std::string output = argv[1];
        // The suffix keeps the partial file in the directory of the output, so the rename need not
        // move it elsewhere.
        const std::string partial = output + ".partial";
        {
            // Binary keeps each newline a single byte on every platform; truncating drops what an
            // earlier run left under this name.
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << "{\"screens\": [\n";
            const char *separator = "";
            for (const auto &s : lesson.screens()) {
                out << separator;
                writeScreen(out, *s);
                separator = ",\n";
            }
            out << "\n]}\n";
            // Closing flushes the last buffered bytes, so the test after it also catches a failure
            // there, such as a full disk. Left to the destructor, that failure would go unnoticed.
            out.close();
            if (!out) {
                std::cerr << argv[0] << ": cannot write " << partial << "\n";
                return 1;
            }
        }
        // Only a file written and closed without error gets this far. On POSIX systems the rename
        // replaces an existing output in one step.
        if (std::rename(partial.c_str(), output.c_str()) != 0) {
            std::perror(output.c_str());
            return 1;
        }
        lesson.destroyScreens();
    } catch (const std::exception &e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
