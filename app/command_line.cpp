/*
 * Goes through the arguments in order and answers the first informational option it meets, so the
 * caller can exit before a QApplication exists. The help is looked up through the Language passed
 * in, while the version line is joined at compile time. An empty result tells the caller to carry
 * on.
 */
#include "app/command_line.h"

#include <QCoreApplication>
#include <cstring>

#include "framework/qt/language.h"

#ifndef DULBET_VERSION
#error "DULBET_VERSION comes from the build"
#endif

namespace dulbet {

// The macro only marks the text for extraction. The lookup below uses this context and text as its
// key, so a change to either loses the translations made for it.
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

std::optional<int> answerInfoOption(int argc, const char *const *argv, std::FILE *out, const Language &language)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(language.translation("CommandLine", helpText).toUtf8().constData(), out);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("dulbet " DULBET_VERSION "\n", out);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace dulbet
