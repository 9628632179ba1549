#include "engine/foundation/text/TextScanner.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using Kestrine::LineReader;

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    LineReader reader(text);
    while (const std::optional<std::string_view> line = reader.Next())
        lines.emplace_back(*line);
    return lines;
}

TEST(LineReader, EndsLinesAtEachKindOfBreakAndPassesOverBlankOnes)
{
    using testing::ElementsAre;
    EXPECT_THAT(Lines(""), ElementsAre());
    EXPECT_THAT(Lines("\r\n\r\n \t\n"), ElementsAre());
    EXPECT_THAT(Lines("a\nb\r\nc\rd\n\re"), ElementsAre("a", "b", "c", "d", "e"));
    EXPECT_THAT(Lines(" a b \t\r\r\r\n\n  c"), ElementsAre("a b", "c"));
    // Line feeds far apart, between carriage returns, and the other way round.
    const std::string longRuns = "x\r" + std::string(1000, '\r') + "y\n" + std::string(1000, '\n') +
                                 "z\rw" + std::string(500, ' ') + "\n";
    EXPECT_THAT(Lines(longRuns), ElementsAre("x", "y", "z", "w"));
}

TEST(LineReader, LeavesTheRestAfterTheLineItGave)
{
    LineReader reader("one\r\ntwo\nthree");
    EXPECT_EQ(reader.Next(), "one");
    EXPECT_EQ(reader.Rest(), "\r\ntwo\nthree");
    EXPECT_EQ(reader.Next(), "two");
    EXPECT_EQ(reader.Next(), "three");
    EXPECT_EQ(reader.Rest(), "");
    EXPECT_EQ(reader.Next(), std::nullopt);
}

} // namespace
