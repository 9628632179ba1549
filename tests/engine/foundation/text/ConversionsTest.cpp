/*
 * Tests the conversions between text and numbers, colours, addresses and encoded bytes. Most
 * readers go through ExpectReadings, which compares both the returned success and the value left
 * behind. Writers are compared with snprintf on seeded random input, and one test installs a
 * locale with a decimal comma to show that the results do not follow it.
 */
#include "engine/foundation/text/CUlString.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gmock/gmock.h>

#include <clocale>
#include <optional>
#include <random>

namespace {

using testing::ElementsAre;
// Stands for a text on which the reader has to return false.
constexpr auto kRefused = std::nullopt;

/// Runs a reader over each text. A refusal must leave the output alone.
template <class T, class Read>
void ExpectReadings(Read read, std::initializer_list<std::pair<CUlString, std::optional<T>>> cases)
{
    for (const auto& [text, expected] : cases) {
        // No expected value may equal 77, or a reader that failed to write it would go unnoticed.
        const T untouched = 77;
        T value = untouched;
        EXPECT_EQ(read(text, value), expected.has_value()) << text;
        EXPECT_EQ(value, expected.value_or(untouched)) << text;
    }
}

TEST(Conversions, IntegersKeepTheirLimits)
{
    // Leading blanks and one sign are accepted, but nothing may follow the digits. A number out of
    // range is clamped to the nearest limit and still counts as read.
    ExpectReadings<int32_t>([](auto& text, auto& value) { return text.ToInt(value); },
                            {{" \t+12", 12},
                             {"-2147483648", INT32_MIN},
                             {"2147483648", INT32_MAX},
                             {"-99999999999999999999999", INT32_MIN},
                             {"12 ", kRefused},
                             {"12abc", kRefused},
                             {"+-1", kRefused},
                             {"", kRefused}});
    // A negative number wraps as in C, so -2 gives 0xFFFFFFFE, while one that is too large is
    // clamped.
    ExpectReadings<uint32_t>([](auto& text, auto& value) { return text.ToUInt(value); },
                             {{"-2", 0xFFFFFFFE}, {"4294967297", UINT32_MAX}, {"0x1", kRefused}});
    // Both limits are included. 258 would become 2 if cut to a byte, so the range has to be
    // checked before narrowing.
    ExpectReadings<uint8_t>([](auto& text, auto& value) { return text.ToUInt8(value, 2, 255); },
                            {{"2", 2}, {"255", 255}, {"1", kRefused}, {"258", kRefused}});
    // The 64-bit reader is laxer than ToInt: it stops at the first character that is no digit, and
    // succeeds with 0 when there are no digits.
    ExpectReadings<int64_t>([](auto& text, auto& value) { return text.ToInt64(value); },
                            {{"12abc", 12}, {"abc", 0}, {"-9223372036854775808", INT64_MIN}});
    // Both values lie above INT64_MAX, so a detour through a signed type would show.
    for (uint64_t value : {uint64_t(1) << 63, UINT64_MAX - 1})
        EXPECT_EQ(CUlString::FromUInt64(value).GetUInt64Value(), value);
    // The value getters give 0 for what their reader refuses.
    EXPECT_EQ(CUlString("255").GetUInt8Value(), 255);
    EXPECT_EQ(CUlString("256").GetUInt8Value(), 0);
    EXPECT_EQ(CUlString("-9223372036854775808").GetInt64Value(), INT64_MIN);
    EXPECT_EQ(CUlString("12abc").GetInt64Value(), 12);
}

TEST(Conversions, DoublesAreFiniteAndWhole)
{
    // A value too small for a double is accepted as 0, whether it comes from the exponent or from
    // 400 zeros, but one too large is refused. So are the words and hexadecimal forms that strtod
    // would take.
    ExpectReadings<double>([](auto& text, auto& value) { return text.ToDouble(value); },
                           {{" +1.5e2", 150.0},
                            {"-.25", -0.25},
                            {"3.", 3.0},
                            {"1e-999", 0.0},
                            {"0." + CUlString('0', 400) + '1', 0.0},
                            {"1e999", kRefused},
                            {CUlString('9', 400), kRefused},
                            {"nan", kRefused},
                            {"inf", kRefused},
                            {"0x10", kRefused},
                            {"1e", kRefused},
                            {"--1", kRefused},
                            {"1 ", kRefused},
                            {".", kRefused},
                            {"", kRefused}});
}

TEST(Conversions, WritesNumbersLikePrintf)
{
    std::mt19937 random(2);
    for (int i = 0; i < 2000; ++i) {
        // The first number spans magnitudes from about 2^-90 to 2^60. The second is exact in
        // binary, so real ties occur: at i = 3 it is 0.1875 with three decimals, which must round
        // to 0.188 as printf does.
        const double pair[] = {std::ldexp(int32_t(random()), int(random() % 120) - 90), i / 16.0};
        char expected[128];
        std::snprintf(expected, sizeof expected, "%g,%g", pair[0], pair[1]);
        ASSERT_EQ(CUlString::FromDoublePair(pair), expected);
        std::snprintf(expected, sizeof expected, "%.*f", i % 16, pair[i % 2]);
        ASSERT_EQ(CUlString::FromDouble(pair[i % 2], i % 16, false, false), expected);
    }
    // Written out, this value has 309 digits before the point, and it must survive the way back
    // unchanged.
    EXPECT_EQ(CUlString::FromDouble(-DBL_MAX, 15, false, true).GetDoubleValue(), -DBL_MAX);
    // The first flag drops the zero before the point, though not after a minus sign, and the
    // second trims zeros at the end.
    EXPECT_EQ(CUlString::FromDouble(0.25, 3, true, true), ".25");
    EXPECT_EQ(CUlString::FromDouble(-0.5, 3, true, true), "-0.5");
    EXPECT_EQ(CUlString::FromDouble(100.0, 3, true, true), "100");
    // Without decimals there is no point, so trimming must not eat the zeros of 100 or leave
    // nothing of 0.
    EXPECT_EQ(CUlString::FromDouble(100.0, 0, true, true), "100");
    EXPECT_EQ(CUlString::FromDouble(0.0, 0, true, true), "0");
    // At 25 frames a second, 90061 frames are 3602 whole seconds, or 1:00:02, and 11 frames over.
    // A rate of 0 puts the whole count in the last field.
    EXPECT_EQ(FramesToTimecodeText(25.0, 90061), "01:00:02:11");
    EXPECT_EQ(FramesToTimecodeText(0.0, 7), "00:00:00:07");
}

TEST(Conversions, IgnoreACommaLocale)
{
    const Testing::ScratchFolder folder;
    Testing::ToolOutput({"localedef", "-i", "de_DE", "-f", "ISO-8859-1", folder / "comma"});
    // The variable is needed only while setlocale loads the new locale. It is removed before the
    // assertion, so that a failure does not leave it set.
    setenv("LOCPATH", folder.Path().c_str(), 1);
    const bool switched = std::setlocale(LC_NUMERIC, "comma");
    unsetenv("LOCPATH");
    ASSERT_TRUE(switched);

    CUlString formatted;
    formatted.Format("%.1f", 1.5);
    EXPECT_EQ(formatted, "1.5");
    EXPECT_EQ(CUlString::FromDouble(1.5, 3, false, true), "1.5");
    EXPECT_EQ(CUlString::FromDoublePair(std::array{1.5, 2.5}), "1.5,2.5");
    EXPECT_EQ(CUlString("1.5").GetDoubleValue(), 1.5);
    EXPECT_EQ(std::to_string(1.5), "1,500000") << "the host's locale must be back in force";
    // The locale belongs to the whole process, so later tests would see the comma if it stayed.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Conversions, ListsAndFlags)
{
    int32_t quad[4] = {};
    EXPECT_TRUE(CUlString("1, -2,3,4").ToIntQuad(quad));
    EXPECT_FALSE(CUlString("9,9,9").ToIntQuad(quad));
    // The wrong count above stored nothing, but here the 5 is stored before the empty second item
    // fails. That is why the result mixes both texts.
    EXPECT_FALSE(CUlString("5,,7,8").ToIntQuad(quad));
    EXPECT_THAT(quad, ElementsAre(5, -2, 3, 4));
    double triple[3] = {};
    EXPECT_TRUE(CUlString("0.5,1e1, -3").ToDoubleTriple(triple));
    EXPECT_THAT(triple, ElementsAre(0.5, 10.0, -3.0));

    bool flag = false;
    EXPECT_TRUE(CUlString("YES").ToBool(flag) && flag);
    // A refused text leaves the flag true from the line before.
    EXPECT_TRUE(!CUlString("2").ToBool(flag) && flag);
    EXPECT_TRUE(CUlString("Off").ToBool(flag) && !flag);
}

TEST(Conversions, Addresses)
{
    CUlString address = "192. 068..0.1.5";
    EXPECT_EQ(address.NormalizeIPv4(), 10u);
    EXPECT_EQ(address, "192.68.0.1");
    // In turn: too few parts, four digits in a part, a value above 255, and a letter.
    for (const char* text : {"192.168.0", "1.2.3.0001", "1.2.3.256", "1.2.x.4"})
        EXPECT_FALSE(CUlString(text).ParseIPv4(nullptr)) << text;
}

TEST(Conversions, Colors)
{
    // Red is the lowest byte and alpha the highest, so FF8000 becomes 0xFF0080FF. In a list, 1.0
    // is a fraction and gives FF, while a plain 1 gives the byte 01, and 300 is clamped to FF. A
    // lone 255 is read as a whole decimal value and so gets no alpha, but 12 is read as
    // hexadecimal red.
    ExpectReadings<uint32_t>([](auto& text, auto& value) { return text.ParseColor(value); },
                             {{" white\n", 0xFFFFFFFF},
                              {"DARK red", 0xFF000080},
                              {"darklight blue", 0xFFFF8080},
                              {"dark transparent medium yellow", 0x8000FFFF},
                              {"FF8000", 0xFF0080FF},
                              {"01020304", 0x04030201},
                              {"12", 0xFF000012},
                              {"255", 0x000000FF},
                              {"4278190335", 0xFF0000FF},
                              {"0x80, 0X0a ,300", 0xFFFF0A80},
                              {"1.0,1,-0.5,0.5", 0x7FFF01FF},
                              {"1,2,3,4,5", 0x04030201},
                              {"1e30,", 0xFF0000FF},
                              {"-1", 0xFFFFFFFF},
                              {"112233445566", kRefused},
                              {"4294967296", kRefused},
                              {"99999999999", kRefused},
                              {CUlString('9', 40), kRefused},
                              {"0x123,0", kRefused},
                              {"orange", kRefused},
                              {" ", kRefused}});
    // Full alpha is left out of the text, and any other is written as a fourth number.
    EXPECT_EQ(CUlString::FromColor(0xFF030201), "1,2,3");
    EXPECT_EQ(CUlString::FromColor(0x80030201), "1,2,3,128");
}

TEST(Conversions, FloatColors)
{
    using Color = std::array<float, 4>;
    // Doubles as the mark for a refusal, so no accepted case may expect four nines.
    const Color untouched = {9, 9, 9, 9};
    // One number gives a grey with alpha 1, and two give grey and alpha. A comma with nothing
    // after it is tolerated behind three numbers but not behind one.
    const std::pair<CUlString, Color> cases[] = {{" 0.5 ", {0.5, 0.5, 0.5, 1}},
                                                 {"0.5 , 0.25", {0.5, 0.5, 0.5, 0.25}},
                                                 {"1,2,3", {1, 2, 3, 1}},
                                                 {"1,2,3, ", {1, 2, 3, 1}},
                                                 {"1, 2, 3, 4", {1, 2, 3, 4}},
                                                 {"1,2,3,4,5", untouched},
                                                 {"1,", untouched},
                                                 {"1,x,3", untouched}};
    for (const auto& [text, expected] : cases) {
        Color color = untouched;
        EXPECT_EQ(text.ParseFloatColor(color), expected != untouched) << text;
        EXPECT_EQ(color, expected) << text;
    }
}

TEST(Conversions, ByteText)
{
    // 0x7E81FF in groups of six bits, lowest first, is 63, 7, 40, 31.
    const uint8_t bytes[] = {0xFF, 0x81, 0x7E, 0xFF, 0x10};
    // Three bytes become four characters, and one or two left over become two or three. FF alone
    // splits into its low six bits, 63, and the remaining 3, written z and 1. Hexadecimal text
    // goes without the X in front.
    const struct
    {
        uint32_t count;
        bool hex;
        const char* text;
    } cases[] = {
        {1, false, "Xz1"}, {3, false, "Xz5cT"}, {5, false, "Xz5cTz1-"}, {5, true, "FF817EFF10"}};
    for (const auto& c : cases) {
        CUlString text;
        text.EncodeBinaryText(bytes, c.count, c.hex);
        EXPECT_EQ(text, c.text);
        std::vector<uint8_t> decoded(c.count);
        // Room for one byte less than needed must be refused, even when that is no room at all.
        EXPECT_FALSE(text.DecodeBinaryText(decoded.data(), c.count - 1));
        EXPECT_TRUE(text.DecodeBinaryText(decoded.data(), c.count));
        EXPECT_THAT(decoded, testing::ElementsAreArray(bytes, c.count));
    }
    // After the X, one or five characters cannot come from whole bytes. Without it the text must
    // be pairs of hexadecimal digits, which rules out "ABC" and "0g".
    for (const char* text : {"", "X", "Xa", "Xabcde", "ABC", "0g"})
        EXPECT_FALSE(CUlString(text).IsBinaryText()) << text;
}

} // namespace
