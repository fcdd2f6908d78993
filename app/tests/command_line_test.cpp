/*
 * Runs answerInfoOption on small argument lists and checks the status together with the printed
 * text. The helper puts a program name in front, since the scan skips the first argument, and
 * catches the output in memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "framework/qt/language.h"

using namespace dulbet;

namespace {

struct Answer {
    std::optional<int> status;
    std::string text;
};

Answer answer(std::vector<const char *> args)
{
    args.insert(args.begin(), "dulbet");
    char *buf = nullptr;
    size_t len = 0;
    std::FILE *out = open_memstream(&buf, &len);
    Answer a{answerInfoOption(int(args.size()), args.data(), out, Language()), {}};
    // Closing the stream brings buf and len up to date, so it comes before they are read. The
    // buffer is the caller's to free.
    std::fclose(out);
    a.text.assign(buf, len);
    free(buf);
    return a;
}

} // namespace

TEST(CommandLine, HelpAndVersionAnswerEverythingElseIsLeftToQt)
{
    const Answer version = answer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.text, "dulbet " DULBET_VERSION "\n");

    for (const char *help : {"--help", "-h"}) {
        // The help wins over the later --version, and the scan has to pass the Qt option and its
        // value first.
        const Answer a = answer({"-platform", "xcb", help, "--version"});
        EXPECT_EQ(a.status, 0) << help;
        EXPECT_EQ(a.text.rfind("Usage: dulbet", 0), 0u) << a.text;
        EXPECT_NE(a.text.find("--version"), std::string::npos);
    }
    // "-v" and "-help" are near misses: only whole, exact spellings count.
    for (const auto &args : std::vector<std::vector<const char *>>{{}, {"-platform", "xcb"}, {"lesson", "-v", "-help"}}) {
        const Answer a = answer(args);
        EXPECT_FALSE(a.status.has_value());
        EXPECT_EQ(a.text, "");
    }
}
