#include "engine/foundation/time/CUlTimeCode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Format = CUlTimeCode::Format;

CUlString Describe(const CUlTimeCode& code)
{
    return code.FormatTimeCode(Format::WithRate);
}

TEST(TimeCode, EveryDropFrameCountOfADayMatchesATickingClock)
{
    int32_t count = 0;
    for (uint32_t second = 0; second < 24 * 3600; ++second) {
        const bool skipsTwo = second % 60 == 0 && second % 600 != 0;
        for (uint32_t frame = skipsTwo ? 2 : 0; frame < 30; ++frame, ++count) {
            const CUlTimeCode code(count, 30, true);
            const auto key =
                int32_t(second / 3600 << 24 | second / 60 % 60 << 16 | second % 60 << 8 | frame);
            if (code.GetSortKey() != key || code.GetFrameCount() != count || code.HasError())
                FAIL() << count << " gave " << Describe(code);
        }
    }
    EXPECT_EQ(CUlTimeCode::GetFramesPerDay(30, true), count);
    EXPECT_EQ(CUlTimeCode(count, 30, true).GetSortKey(), 0);
}

TEST(TimeCode, ReportsWhatIsWrong)
{
    const std::pair<CUlTimeCode, const char*> errors[] = {
        {{256, 60, 61, 0, 25, false},
         "TimeCode's Hour value exceeds 23 (256)\nTimeCode's Minute value exceeds 59 (60)\n"
         "TimeCode's Second value exceeds 59 (61)\n"},
        {{0, 0, 0, 24, 23.976, false}, "TimeCode's Frame value outside range 0..23(24)\n"},
        {{0, 1, 0, 1, 30, true},
         "TimeCode's Frame value outside range valid for drop frame TimeCode (1)\n"},
        {{0, 0, 0, 0, -1, false}, "TimeCode's fps value is < 0 - invalid\n"},
        {{5, 0, false}, "Invalid frames per second value (must be greater than 0)\n"},
        {{5, NAN, false}, "Invalid frames per second value (must be greater than 0)\n"},
        {{INT32_MIN + 300, 1e300, false}, "FPS > 256 is not supported\n"},
        {CUlTimeCode::ParseDigits("-", 25, false), "Empty timecode\n"}};
    for (const auto& [code, text] : errors) {
        EXPECT_TRUE(code.HasError()) << text;
        EXPECT_EQ(code.GetErrorText(), text);
    }

    const CUlTimeCode warned(0, 10, 0, 0, 25, true);
    EXPECT_FALSE(warned.HasError());
    EXPECT_EQ(warned.GetErrorText(), "Drop frame unspecified for FPS values other than 30\n");
}

TEST(TimeCode, ReadsEveryForm)
{
    uint32_t userBits = 0;
    const auto parse = [](const char* text) {
        return CUlTimeCode::ParseTimeCodeFormat(text, 25, false);
    };
    const std::pair<CUlTimeCode, const char*> cases[] = {
        {{-1, 25, false}, "-00:00:00:01 (25 fps)"},
        {{INT32_MIN, 25, false}, "-04:55:45:23 (25 fps)"},
        {CUlTimeCode::FromBCD(0x12345619), "12:34:56:19"},
        {CUlTimeCode::FromBCDReversed(0x19563412, 24, false), "12:34:56:19 (24 fps)"},
        {CUlTimeCode::FromPackedFrameCount(0x12000000 + 1800), "00:01:00:02 (30 fps, DropFrame)"},
        {CUlTimeCode::FromPackedFrameCount(0x0F000000 + 26), "00:00:01:01 (25 fps)"},
        {CUlTimeCode::FromLTCWord(0x8D726B544D362D19, 25, false, &userBits),
         "12:34:56:19 (25 fps)"},
        {CUlTimeCode::FromDecimalText("-1020304", 25, false), "-01:02:03:04 (25 fps)"},
        {CUlTimeCode::ParseDigits("+510", 25, false), "00:00:05:10 (25 fps)"},
        {CUlTimeCode::ParseDigits("-01xx030499", 25, false), "-01:00:03:04 (25 fps)"},
        {parse(" 1:2:3:4\n"), "01:02:03:04 (25 fps)"},
        {parse("-1:2:3:4 30fps dropframe"), "-01:02:03:04 (30 fps, DropFrame)"},
        {parse("01:02:03:04 (29.97 fps, DropFrame)"),
         "01:02:03:04 (29.969999999999999 fps, DropFrame)"}};
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(Describe(code), text);
        EXPECT_FALSE(code.HasError()) << text;
    }
    EXPECT_EQ(userBits, 0x87654321);
}

TEST(TimeCode, NamesThePartOfATextThatIsWrong)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1:2", "Invalid timecode format string: '1:2'\n"},
        {"1:x:3:4", "Invalid timecode format string (minutes): '1:x:3:4'\n"},
        {"1:2:3", "Invalid timecode format string (frames): '1:2:3'\n"},
        {"1:2:3:4 (x)", "Invalid fps specification in timecode format string: '1:2:3:4 (x)'\n"},
        {"1:2:3:4 (30 fps, NDF)", "Invalid drop frame specification in timecode format string - "
                                  "expected DropFrame instead of 'NDF'\n"}};
    for (const auto& [text, message] : cases)
        EXPECT_EQ(CUlTimeCode::ParseTimeCodeFormat(text, 25, false).GetErrorText(), message);
}

TEST(TimeCode, WritesPackedAndShortForms)
{
    const CUlTimeCode code(12, 34, 56, 19, 24, false, true);
    EXPECT_EQ(code.GetBCD(), 0x12345619u);
    EXPECT_EQ(code.GetBCDReversed(), 0x19563412u);
    EXPECT_EQ(code.GetPackedFrameCount(), 0x01000000u + 45296 * 24 + 19);
    EXPECT_EQ(CUlTimeCode(1800, 29.97, true).GetPackedFrameCount(), 0x12000000u + 1800);
    EXPECT_EQ(CUlTimeCode(7, 50, false).GetPackedFrameCount(), 7u);

    EXPECT_EQ(code.FormatTimeCode(Format::Short), "-12:34:56:19");
    EXPECT_EQ(CUlTimeCode(0, 1, 5, 10, 25, false).FormatTimeCode(Format::Short), "01:05:10");
    EXPECT_EQ(CUlTimeCode(0, 0, 5, 10, 25, false).FormatTimeCode(Format::Short), "05:10");
}

TEST(TimeCode, Calculates)
{
    const CUlTimeCode noRate = CUlTimeCode::FromBCD(0x00000100), dropped(1799, 30, true);
    EXPECT_EQ(Describe(noRate + dropped), "00:01:01:01 (30 fps, DropFrame)");
    EXPECT_EQ(Describe(noRate - CUlTimeCode(26, 25, false)), "-00:00:00:01 (25 fps)");
    EXPECT_EQ(Describe(dropped + CUlTimeCode(1, 30, false)), "00:01:00:00 (30 fps)");

    CUlTimeCode code = noRate;
    code.AddSeconds(2);
    code += 1;
    EXPECT_EQ(Describe(code), "00:00:03:01 (24 fps)");
    code.AddSeconds(UINT32_MAX); // 49710 days and 06:28:15
    EXPECT_EQ(Describe(code), "06:28:18:01 (24 fps)");

    for (const auto& [frame, converted] : {std::pair{31, 12}, {59, 23}}) {
        CUlTimeCode fast(frame, 60, false);
        fast.ConvertFrameRate(24, false);
        EXPECT_EQ(fast, CUlTimeCode(converted, 24, false));
    }
    EXPECT_LT(CUlTimeCode(0, 59, 59, 29, 60, false), CUlTimeCode(1, 0, 0, 0, 24, false));
    EXPECT_NE(CUlTimeCode(5, 30, true), CUlTimeCode(5, 30, false));
}

} // namespace
