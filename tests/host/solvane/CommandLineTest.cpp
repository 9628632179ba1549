/*
 * Runs the built solvane program with various arguments and judges it only by its exit code,
 * standard output and standard error. A small helper puts the program's path in front of the
 * arguments, and each test passes its lines through it. The tests share no state: those that need
 * files make a scratch folder of their own.
 */
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

Testing::ToolResult RunSolvane(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), Testing::BinFolder() / "solvane");
    return Testing::RunTool(arguments);
}

} // namespace

TEST(CommandLine, BadUsageExitsWithTwoAndOneLine)
{
    // Nothing here makes a.mov, yet the expected code is 2 and not the 1 of an absent file, so
    // usage must be judged before a movie is opened.
    const std::vector<std::string> lines[] = {
        {},
        {"dance"},
        {"info"},
        {"--set", "KEY", "formats"},
        {"--trace", "IFDR=loud", "formats"},
        {"frames", "a.mov"},
        {"frames", "a.mov", "--pick", "1,", "-o", "-"},
        {"frames", "a.mov", "--format", "toolong", "-o", "-"},
        {"audio", "a.mov", "--start", "-1", "-o", "-"},
    };
    for (const auto& line : lines) {
        const auto result = RunSolvane(line);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(line);
        // MatchesRegex must match the whole text, so a second line or a missing final newline
        // fails.
        EXPECT_THAT(result.err, MatchesRegex("solvane: [^\n]+\n"));
    }
}

TEST(CommandLine, AFailureNamesTheFileAndTheResultAndLeavesNoOutput)
{
    const Testing::ScratchFolder folder;
    for (const char* command : {"frames", "audio"}) {
        const auto result = RunSolvane({"--set", "A=1", "--set", "B=2", "--no-fallback", command,
                                        folder / "absent.mov", "-o", folder / "out"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err,
                    MatchesRegex("solvane: .*absent.mov: [^\n]+ \\(result [0-9]+\\)\n"));
    }
    // Checked after both commands have run: neither may leave an empty or partial "out" behind.
    EXPECT_TRUE(is_empty(folder.Path()));
}

TEST(CommandLine, ACommandsHelpNeedsNoOtherArgument)
{
    const auto result = RunSolvane({"frames", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, HasSubstr("--pick LIST"));
}

TEST(CommandLine, ATraceShowsTheLinesOfItsChannelUpToItsLevel)
{
    // The native reader traces each draft size that it offers at level 7.
    const Testing::ScratchFolder folder;
    const auto movie =
        Testing::MakeMovie(folder / "prores.mov", {.width = 640, .height = 480, .frames = 1},
                           "-c:v prores_ks -profile:v 2");
    const std::string allowed = "<CodecCanDoDraftSize> <7> Allowing index 1 with size 320x240 "
                                "from 640x480";
    const struct
    {
        const char* trace;
        bool shows;
    } cases[] = {{"CodecCanDoDraftSize=7", true},
                 {"CodecCanDoDraftSize", true},
                 {"CodecCanDoDraftSize=6", false},
                 {"IFDR=7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        const auto result = RunSolvane({"--no-fallback", "--trace", c.trace, "frames", movie,
                                        "--format", "uyvy", "--draft", "1", "-o", "-"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // UYVY takes two bytes a pixel, so one draft frame is 320 * 240 * 2 = 153600 bytes; a
        // trace line that strayed into standard output would change the size.
        EXPECT_EQ(result.out.size(), size_t(320) * 240 * 2);
        EXPECT_EQ(result.err.find(allowed) != std::string::npos, c.shows) << result.err;
    }
}
