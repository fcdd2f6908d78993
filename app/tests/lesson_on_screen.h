#pragma once
// The whole lesson on the Qt layer, with sounds that only count their plays:
// built, started, and each screen drawn on request.
#include <gtest/gtest.h>

#include <QImage>

#include "framework/core/lesson.h"
#include "framework/qt/qt_host.h"
#include "framework/tests/fakes.h"
#include "media/pictures.h"
#include "screens/lesson_screens.h"

namespace dulbet::testing {

class LessonOnScreen : public ::testing::Test {
protected:
    QtHost host{{decodePicture, programIcon, decodeDoubleSizePicture}};
    FakeSounds sounds;
    Lesson lesson{host, sounds, "/vezir/"};

    void SetUp() override
    {
        lesson.build(lessonScreens());
        lesson.start();
    }
    ScreenWindow *window(int n) { return host.window(lesson.screen(n)); }
    // Screen n shown and drawn, client area only.
    QImage shot(int n)
    {
        lesson.showScreen(lesson.screen(n));
        return window(n)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace dulbet::testing
