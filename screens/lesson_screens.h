#pragma once
#include <vector>

#include "framework/core/lesson.h"

namespace dulbet {

// The seventeen screens, in the order they are built: 01, then 03 to 18.
std::vector<Lesson::Builder> lessonScreens();

} // namespace dulbet
