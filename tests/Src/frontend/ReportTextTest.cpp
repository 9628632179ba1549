// The report's texts: time values, templates, handles and the statistic of frame durations,
// against values worked out by hand from the rules of the report.
#include "Src/frontend/report/FileReport.h"
#include "Src/frontend/report/FrameDurations.h"
#include "host/suites/HostServices.h"

#include <gmock/gmock.h>

namespace Report {
namespace {

using namespace DisplayFlags;
using testing::ElementsAre;
using testing::Pair;

constexpr uint32_t kHours = kShowHours | kShowTensOfHours;

TEST(ReportTimeValue, FollowsTheDisplayFlags)
{
    struct Case
    {
        int64_t value;
        TimeRecord time;
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0, {0, 30, 1}, 30 | kTimecode | kHours, "00:00:00:00"},
        {0, {0, 30, 1}, 30 | kTimecode | kHours | kStripLeadingZeros, "0"},
        {137, {0, 25, 1}, 25 | kTimecode | kHours | kStripLeadingZeros, "5:12"},
        // 1230 units of 1/600 second are 61.5 frames at 30, which rounds away from zero.
        {1230, {0, 600, 20}, 30 | kTimecode | kShowHours, "0:00:02:02"},
        {62, {0, 30, 1}, 30 | kTimecode | kShowHours | kSecondsOnly, "02:02"},
        {-31, {0, 30, 1}, 30 | kTimecode, "-00:01:01"},
        {1800, {0, 30, 1}, 30 | kDropFrameTimecode | kHours, "00;01;00;02"},
        {17982, {0, 30, 1}, 30 | kDropFrameTimecode | kHours, "00;10;00;00"},
        {150, {0, 2997, 100}, kFrameCount, "2"},
        {100, {0, 600, 20}, kFrameCount, "5"},
        {37, {0, 16, 1}, 16 | kFeetAndFrames, "2+05"},
        {-37, {0, 16, 1}, 16 | kFeetAndFrames, "-2+05"},
        // A display rate of 2997 counts 30 frames a second.
        {45, {0, 30, 1}, 2997 | kTimecode, "00:01:15"},
        // Rates above 100 get a further digit for the frames.
        {1205, {0, 1000, 1}, 1000 | kTimecode, "00:01:205"},
        // Records of a thousand or more a second count frames at 29.97: two seconds at 48 kHz are
        // 59 of them, 3 feet and 11 frames at 16 a foot. An hour is 107,892, which the display
        // rate then reads as units of 1/30000 second.
        {96000, {0, 48000, 1}, 16 | kFeetAndFrames, "3+11"},
        {172800000, {0, 48000, 1}, 30 | kTimecode | kHours, "00:00:03:18"},
        {10, {0, 0, 0}, 30 | kTimecode, ""},
        {10, {0, 30, 1}, 30, "----"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(FormatTimeValue(test.value, test.time, test.flags), test.text)
            << test.value << " flags " << std::hex << test.flags;
    }
}

TEST(ReportTemplate, FillsEachKindOfPlaceholder)
{
    const std::vector<Argument> arguments = {
        -5, "text", "$$$/Halvane/Importers/Tovaline/frHigh=High", int64_t{31}, int64_t{1} << 32};
    const TimeRecord time{0, 25, 1};
    EXPECT_EQ(FormatTemplate("^0 /1 &2 ^4 ^^ // ^x %3 }3 ^9/", arguments, time, 25 | kTimecode),
              "-5 text High 0 ^ / x 0:00:01:06 00:01:06 ");
    // Plain text given to "&" comes back as it is; a number given to "/" gives nothing.
    EXPECT_EQ(FormatTemplate("&1|/0|", arguments, time, 0), "text||");
    // The localiser has turned every "^n" into a line break before the template is filled.
    EXPECT_EQ(LocalisedText("$$$/Halvane/Importers/Tovaline/test=a^nb"), "a\r\nb");
}

/// The host's memory, with resizing refused on request.
struct Memory
{
    static inline bool sRefuse = false;
    MemoryFunctions functions = Solvane::kMemoryFunctions;

    Memory()
    {
        sRefuse = false;
        functions.SetHandleSize = [](MemoryHandle handle, uint32_t size) {
            return sRefuse ? int32_t{-1} : Solvane::kMemoryFunctions.SetHandleSize(handle, size);
        };
    }
};

TEST(ReportHandles, GrowLineByLineAndStayWholeWhenMemoryRunsOut)
{
    Memory memory;
    const MemoryFunctions& functions = memory.functions;
    const Context context{functions, 0, {}};
    const MemoryHandle report = functions.NewHandle(0);
    AppendBlock(report, FormatBlock(context, "one"), functions);
    AppendLine(report, "two", functions);
    AppendLineBreak(report, functions);
    AppendLocalisedLine("$$$/Halvane/Importers/Tovaline/x=three^n", report, functions);
    const std::string expected = "\r\none\r\ntwo\r\n\r\nthree\r\n";
    EXPECT_EQ(std::string(*report, functions.GetHandleSize(report)), expected + '\0');

    Memory::sRefuse = true;
    AppendBlock(report, FormatBlock(context, "four"), functions);
    AppendLine(report, "five", functions);
    AppendLineBreak(report, functions);
    EXPECT_EQ(std::string(*report, functions.GetHandleSize(report)), expected + '\0');
    functions.DisposeHandle(report);
}

TEST(ReportHandles, ALongArgumentMakesTheBlockGrow)
{
    const Context context{Solvane::kMemoryFunctions, 0, {}};
    const std::string reel(3000, 'r');
    const MemoryHandle block = FormatBlock(context, "Reel name = /0.", {reel});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(*block, context.memory.GetHandleSize(block)),
              "Reel name = " + reel + ".");
    context.memory.DisposeHandle(block);
}

QT::SampleTable Samples(std::initializer_list<std::pair<uint32_t, int>> runs)
{
    QT::SampleTable samples;
    for (const auto& [duration, count] : runs) {
        samples.insert(samples.end(), size_t(count), QT::SampleEntry{.duration = duration});
    }
    return samples;
}

TEST(FrameDurations, FoldSmallVariationsAndRareDoubleFrames)
{
    EXPECT_THAT(CountFrameDurations(Samples({{20, 2}, {21, 1}, {19, 1}}), 600, 600),
                ElementsAre(Pair(20, 4)));
    EXPECT_THAT(CountFrameDurations(Samples({{1000, 900}, {1100, 100}}), 1000, 1000),
                ElementsAre(Pair(1000, 1000)));
    EXPECT_THAT(CountFrameDurations(Samples({{20, 1000}, {40, 1}}), 600, 600),
                ElementsAre(Pair(20, 1001)));
    EXPECT_THAT(CountFrameDurations(Samples({{20, 999}, {40, 1}}), 600, 600),
                ElementsAre(Pair(20, 999), Pair(40, 1)));
    EXPECT_THAT(CountFrameDurations(Samples({{41, 1}, {20, 2000}, {40, 2}}), 600, 600),
                ElementsAre(Pair(20, 2003)));
    EXPECT_THAT(CountFrameDurations(Samples({{0, 10}}), 600, 600), ElementsAre());
    // The track's units become the movie's before they are counted: 1/25 is 24/600.
    EXPECT_THAT(CountFrameDurations(Samples({{1, 5}, {2, 1}}), 25, 600),
                ElementsAre(Pair(24, 5), Pair(48, 1)));
    // Sorted by duration, whatever came first.
    EXPECT_THAT(CountFrameDurations(Samples({{50, 2}, {10, 3}}), 600, 600),
                ElementsAre(Pair(10, 3), Pair(50, 2)));
    // Long frames have a tolerance of 15 % too: 2,000,000,000 folds into 1,800,000,000.
    EXPECT_THAT(CountFrameDurations(Samples({{1800000000, 3}, {2000000000, 1}}), 600, 600),
                ElementsAre(Pair(1800000000, 4)));
}

TEST(FrameDurations, ReadAsFractionsOfASecond)
{
    using Texts = std::array<std::string, 4>;
    EXPECT_EQ(DurationTexts(20, 600), (Texts{"1", "30", "th", ""}));
    EXPECT_EQ(DurationTexts(1001, 30000), (Texts{"1", "29.97", "th", ""}));
    EXPECT_EQ(DurationTexts(200, 2997), (Texts{"2", "29.97", "th", ""}));
    EXPECT_EQ(DurationTexts(2, 1), (Texts{"2", "second", "", "s"}));
    EXPECT_EQ(DurationTexts(1200, 600), (Texts{"2", "second", "", "s"}));
    EXPECT_EQ(DurationTexts(7, 600), (Texts{"7", "600", "th", "s"}));
}

TEST(ChannelLayout, NamesTheLoudspeakersInTheOrderOfTheChannels)
{
    EXPECT_EQ(ChannelLayoutText({5, 4, 3, 2, 1, 0}), "Rs, Ls, LFE, C, R, L");
    EXPECT_EQ(ChannelLayoutText({0, QT::kNoChannel, 1}), "L, C, N/A");
    EXPECT_EQ(ChannelLayoutText({QT::kNoChannel, QT::kNoChannel}), "unchannelized");
    EXPECT_EQ(ChannelLayoutText({}), "unchannelized");
    // Beyond the six loudspeakers of the list, channels are known by their number.
    EXPECT_EQ(ChannelLayoutText({7, 6, 5, 4, 3, 2, 1, 0}), "Ch8, Ch7, Rs, Ls, LFE, C, R, L");
}

} // namespace
} // namespace Report
