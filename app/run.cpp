// The lesson's life: check the display, build the screens, run the lesson.
#include <QApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <cstdlib>

#include "app/command_line.h"
#include "app/failure.h"
#include "app/run.h"
#include "framework/core/lesson.h"
#include "framework/qt/key_relay.h"
#include "framework/qt/language.h"
#include "framework/qt/look.h"
#include "framework/qt/platform.h"
#include "framework/qt/qt_host.h"
#include "framework/qt/x11.h"
#include "media/pictures.h"
#include "screens/lesson_screens.h"
#include "screens/vocabulary.h"

namespace dulbet {

// The folder the program file lies in, known before Qt starts.
static std::filesystem::path programFolder(const char *argv0)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return exe.parent_path();
}

// The word sounds lie where they are installed, found from the program's folder
// (in an installation and in the build tree alike).
static std::string soundFolder(const std::filesystem::path &program)
{
#ifdef Q_OS_WIN
    return "c:\\vezir\\";
#else
    return (program / DULBET_VEZIR_FROM_BIN).lexically_normal().string() + "/";
#endif
}

int runLesson(int argc, char **argv, const SoundSystemFactory &makeSounds)
{
    // The language spoken around the lesson, known before anything is said.
    Language language(Language::ofSystem());
    if (const std::optional<int> status = answerInfoOption(argc, argv, stdout, language))
        return *status;
    // An ignored SIGCHLD survives exec; left so, the kernel would reap the
    // decode helper itself and its exit status, good or bad, would be lost.
    std::signal(SIGCHLD, SIG_DFL);
    // The sound back-end starts loading and decoding the nine recordings
    // first of all, so that it runs while Qt starts and the screens are built.
    const std::filesystem::path program = programFolder(argc > 0 ? argv[0] : nullptr);
    const std::string folder = soundFolder(program);
    std::vector<std::string> files;
    for (const auto &f : vocabularySoundFiles())
        files.push_back(folder + f);
    const std::unique_ptr<SoundSystem> sounds = makeSounds(program.string(), files);

    // Qt aborts when it cannot reach its display; say so plainly instead.
    const PlatformChoice platform = choosePlatform(argc, argv, processEnvironment(), language);
    if (!platform.error.empty()) {
        std::fprintf(stderr, "%s\n", platform.error.c_str());
        return 1;
    }
    // The connection the display is checked with is the one the window
    // manager is asked about frames on, later.
    std::unique_ptr<x11::Display> display;
    if (platform.checkDisplay) {
        display = std::make_unique<x11::Display>(platform.display);
        if (!display->reachable()) {
            const char *d = platform.display.empty() ? std::getenv("DISPLAY") : platform.display.c_str();
            std::fprintf(stderr, "%s\n", cannotOpenDisplay(d, language).c_str());
            return 1;
        }
    }
    if (!platform.platform.empty())
        setenv("QT_QPA_PLATFORM", platform.platform.c_str(), 1);
    // A display named by -display is the one for the whole process: asking the
    // window manager about frames opens a connection of its own to it.
    if (!platform.display.empty())
        setenv("DISPLAY", platform.display.c_str(), 1);

    // The window system is asked about each window before it is shown, and
    // that makes the window native; its owner's children stay drawn by Qt on
    // the owner's own surface instead of each becoming an X window.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    KeyRelayApplication app(argc, argv);
    language.install();
    QApplication::setApplicationName(QStringLiteral("dulbet"));
    QApplication::setApplicationVersion(QStringLiteral(DULBET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(DULBET_APP_ID));
    // Qt lays some text out before a screen's own fonts reach it (a text box
    // its first, empty document), in the application's font. Made the title's
    // text font, that loads no font the title screen would not load anyway.
    // The failure box keeps the desktop's font.
    const QFont desktopFont = QApplication::font();
    QApplication::setFont(look::font(calibri32Italic));
    // Once the title screen is painted, a second thread decodes the pictures
    // while the other windows are made.
    std::optional<PicturePrefetch> pictures;

    QtHost host({decodePicture, programIcon, decodeDoubleSizePicture}, std::move(display));
    host.whenTitlePainted([&pictures] { pictures.emplace(); });
    // What playing a word needs first is got ready once the windows are made
    // (the sound server is reached, off the event loop): the learner is still
    // reading the title then.
    host.whenWindowsMade([&sounds] { sounds->getReady(); });
    Lesson lesson(host, *sounds, folder);
    try {
        lesson.build(lessonScreens());
    } catch (const EMCIDeviceError &e) {
        // Also said on the terminal, for whoever started the program from one.
        std::fprintf(stderr, "dulbet: %s: %s\n", EMCIDeviceError::kindName, e.what());
        const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const auto box = failureBox(failureText(QString::fromLatin1(EMCIDeviceError::kindName), module,
                                                reinterpret_cast<quintptr>(&lessonScreens),
                                                QString::fromStdString(e.what())));
        box->setFont(desktopFont);
        box->exec();
        lesson.destroyScreens();
        return 1;
    }
    lesson.start();
    const int status = app.exec();
    lesson.destroyScreens();
    return status;
}

} // namespace dulbet
