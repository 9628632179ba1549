#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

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
    EXPECT_TRUE(is_empty(folder.Path()));
}

TEST(CommandLine, ACommandsHelpNeedsNoOtherArgument)
{
    const auto result = RunSolvane({"frames", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, HasSubstr("--pick LIST"));
}
