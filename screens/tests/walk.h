/*
 * Gives each test a fresh lesson, already built and started on the fakes, so that a test only has
 * to click and look. Clicks go in by screen number and element name, and the queries read back
 * what is visible afterwards.
 */
#pragma once
// A lesson built on the fakes, with the learner's clicks as calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/lesson.h"
#include "framework/tests/fakes.h"
#include "screens/lesson_screens.h"

namespace dulbet::testing {

class LessonTest : public ::testing::Test {
protected:
    FakeHost host;
    FakeSounds sounds;
    // Takes the two fakes by name, so they are declared above it: members are constructed in order
    // and destroyed in reverse.
    Lesson lesson{host, sounds, "/vezir/"};

    void SetUp() override
    {
        lesson.build(lessonScreens());
        lesson.start();
    }
    void click(int screen, const std::string &element) { lesson.screen(screen).click(element); }
    bool visible(int screen, const std::string &element) { return lesson.screen(screen).element(element).isVisible(); }
    std::vector<int> visibleScreens() const
    {
        std::vector<int> v;
        for (const auto &s : lesson.screens())
            if (s->isVisible())
                v.push_back(s->number());
        return v;
    }
    // Names of the visible elements of a screen, in creation order.
    std::vector<std::string> shown(int screen)
    {
        std::vector<std::string> v;
        for (const auto &e : lesson.screen(screen).elements())
            if (e.isVisible())
                v.push_back(e.name());
        return v;
    }
    // Gives 0 when no screen is active.
    int active() const { return lesson.activeScreen() ? lesson.activeScreen()->number() : 0; }
};

} // namespace dulbet::testing
