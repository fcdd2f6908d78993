/*
 * Scans the arguments for an option that only prints text, and answers it before any Qt
 * application object exists. The texts are kept as English literals and translated while printing,
 * through the Language the caller passes in. The caller ends the program with the returned status,
 * or starts the lesson when there is none.
 */
#include "app/command_line.h"

#include <QCoreApplication>
#include <cstring>

#include "framework/qt/language.h"

#ifndef DULBET_VERSION
#error "DULBET_VERSION comes from the build"
#endif

namespace dulbet {

// The macro only marks the literal for Qt's translation tools and leaves it in English; its
// context must stay the same as the one passed to translation() below.
static const char helpText[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "Usage: dulbet [--help] [--version] [Qt options]\n"
    "A first lesson in Esperanto: seventeen small screens of words, pictures,\n"
    "sounds and sentences for one beginner.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options work as usual (for example -display :1 or -platform xcb);\n"
    "every other argument is ignored. The lesson runs through X11, in a Wayland\n"
    "session through XWayland, unless QT_QPA_PLATFORM or -platform names another\n"
    "platform. The word recordings are read from share/dulbet/vezir beside the\n"
    "program's bin folder.\n");

// The lesson's keys: the same in every language and on every keyboard layout.
static const char keysText[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "\n"
    "Every button of the lesson has a key, Alt with:\n"
    "  Right       forward, as \">\" does\n"
    "  Left        back, as \"<\" does\n"
    "  P           play the word, as the speaker icon does\n"
    "  1 to 9      an answer or a word piece, numbered in reading order: line by\n"
    "              line from the top, each line from the left\n"
    "  Enter       check the sentence, as \".\" does\n"
    "The digits are the keys of the row of digits on any keyboard layout. A key\n"
    "does what a click does, only where its button is shown; the caret stays in\n"
    "the text box, which keeps every other key for typing.\n");

std::optional<int> answerInfoOption(int argc, const char *const *argv, std::FILE *out, const Language &language)
{
    // Starts past the program's name; the first match wins, so "--version --help" prints just the
    // version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // The UTF-8 bytes are a temporary that lives until fputs returns, so the pointer must
            // not be kept.
            std::fputs(language.translation("CommandLine", helpText).toUtf8().constData(), out);
            std::fputs(language.translation("CommandLine", keysText).toUtf8().constData(), out);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // Joined at compile time, so DULBET_VERSION has to be a string literal.
            std::fputs("dulbet " DULBET_VERSION "\n", out);
            return 0;
        }
    }
    // Distinct from 0, which means answered with success.
    return std::nullopt;
}

} // namespace dulbet
