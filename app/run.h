#pragma once
// The program's life: check the display, build the screens, run the lesson.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/sound.h"

namespace dulbet {

// Makes the sound back-end, given the program's folder and the files that
// will be opened. Called before Qt starts.
using SoundSystemFactory = std::function<std::unique_ptr<SoundSystem>(const std::string &programFolder,
                                                                      const std::vector<std::string> &files)>;

// Returns the exit status: 0 after the title screen is closed, 1 when the
// program cannot start.
int runLesson(int argc, char **argv, const SoundSystemFactory &makeSounds);

} // namespace dulbet
