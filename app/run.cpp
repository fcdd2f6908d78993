// The lesson's life: check the display, build the screens, run the lesson.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

#include "app/failure.h"
#include "app/run.h"
#include "framework/core/lesson.h"
#include "framework/qt/qt_host.h"
#include "media/pictures.h"
#include "screens/lesson_screens.h"
#include "screens/vocabulary.h"

namespace dulbet {

// Qt aborts when it cannot reach its display; say so plainly instead.
static bool displayReachable()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb")
        return true;
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    return ok;
}

// The word sounds lie in share/dulbet/vezir beside the program's bin folder.
static std::string soundFolder()
{
#ifdef Q_OS_WIN
    return "c:\\vezir\\";
#else
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/dulbet/vezir"));
    return (dir + QLatin1Char('/')).toStdString();
#endif
}

int runLesson(int argc, char **argv, const SoundSystemFactory &makeSounds)
{
    if (!displayReachable()) {
        const char *d = std::getenv("DISPLAY");
        std::fprintf(stderr, "dulbet: cannot open the display%s%s%s\n", d ? " \"" : "", d ? d : "", d ? "\"" : " (DISPLAY is not set)");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dulbet"));
    QApplication::setDesktopFileName(QStringLiteral("dulbet"));

    QtHost host;
    // The nine recordings start decoding at once, while the screens are built.
    const std::string folder = soundFolder();
    std::vector<std::string> files;
    for (const auto &f : vocabularySoundFiles())
        files.push_back(folder + f);
    const std::unique_ptr<SoundSystem> sounds = makeSounds(files);
    Lesson lesson(host, *sounds, folder);
    try {
        lesson.build(lessonScreens());
    } catch (const EMCIDeviceError &e) {
        const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                        failureText(QString::fromLatin1(EMCIDeviceError::kindName), module,
                                    reinterpret_cast<quintptr>(&lessonScreens), QString::fromStdString(e.what())),
                        QMessageBox::Ok);
        box.exec();
        lesson.destroyScreens();
        return 1;
    }
    lesson.start();
    const int status = app.exec();
    lesson.destroyScreens();
    return status;
}

} // namespace dulbet
