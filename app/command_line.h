#pragma once
// The program's own command-line options: --help and --version. Every other
// argument is left to Qt, which takes its own options and ignores the rest.
#include <cstdio>
#include <optional>

namespace dulbet {

class Language;

// Prints the help, in the given language, or the version to out and returns
// the exit status when one of the program's options is given; nothing otherwise.
std::optional<int> answerInfoOption(int argc, const char *const *argv, std::FILE *out, const Language &language);

} // namespace dulbet
