/*
 * Crop and resample texts are parsed, applied to a 1920 by 1080 frame and compared with worked
 * results. Parsed feeds the accepting cases and puts every text through Format and back on the
 * way; Refusal feeds the rejected ones and joins the reported position and message into one
 * string. Definitions come back by value, so a test can apply them directly or chain one behind
 * another.
 */
#include "engine/foundation/geometry/CUlCropDefinition.h"
#include "engine/foundation/geometry/CUlResampleDefinition.h"

#include <gtest/gtest.h>

namespace {

/// Also checks that the definition survives being written and read again.
template <class Definition>
Definition Parsed(const char* text)
{
    uint32_t position = 0;
    CUlString message;
    const auto first = Definition::CreateFromText(text, position, message);
    // A refused text skips the second parse, fails the expectation and yields a default
    // definition, so the remaining cases still run.
    const auto second =
        first ? Definition::CreateFromText(first->Format(), position, message) : nullptr;
    EXPECT_TRUE(second && second->IsEqual(*first)) << text << ": " << message;
    return first ? *first : Definition{};
}

template <class Definition>
std::string Refusal(const char* text)
{
    // Starting at 99 shows whether a refusal writes the position at all.
    uint32_t position = 99;
    CUlString message;
    EXPECT_FALSE(Definition::CreateFromText(text, position, message)) << text;
    return fmt::format("{} {}", position, message.View());
}

TEST(CUlCropDefinition, TextsGiveTheirWindows)
{
    // One number is a centred width: 960 leaves (1920 - 960) / 2 = 480 on each side. Opposite
    // edges that cross, as 1000 and 1920 - 1000 = 920 do, give the whole frame, and a huge width
    // stops at the frame's edge.
    const std::pair<const char*, CUlRect> cases[] = {
        {"960", {480, 0, 1440, 1080}},       {"960 540 -o x", {480, 270, 1440, 810}},
        {"l10% R10%", {192, 0, 1728, 1080}}, {"r20 w100 b50%", {1800, 0, 1900, 540}},
        {"10 20 t5", {10, 5, 1920, 1080}},   {"1 2 30 40", {1, 2, 31, 42}},
        {"2.39:1", {0, 138, 1920, 941}},     {"4:3", {240, 0, 1680, 1080}},
        {"l1000 r1000", {0, 0, 1920, 1080}}, {"l100 w1e30", {100, 0, 1920, 1080}}};
    for (const auto& [text, wanted] : cases) {
        CUlRect rect;
        Parsed<CUlCropDefinition>(text).Apply(1920, 1080, rect, false);
        EXPECT_EQ(rect, wanted) << text;
    }
}

TEST(CUlCropDefinition, AChainedCropLiesInsideTheUnclampedFirst)
{
    auto outer = Parsed<CUlCropDefinition>("l100 w2000");
    const auto inner = Parsed<CUlCropDefinition>("l50% t8");
    // The link is a plain pointer to a local, so the inner definition must outlive the call to
    // Apply.
    outer.mNext = &inner;
    CUlRect rect;
    outer.Apply(1920, 1080, rect, true);
    // The outer window runs from 100 to 2100, beyond the frame; half of its 2000 is 1000, so the
    // inner left edge is 1100.
    EXPECT_EQ(rect, (CUlRect{1100, 8, 2100, 1080}));
    EXPECT_TRUE(Parsed<CUlCropDefinition>("l0 h100%").IsIdentity());
    EXPECT_FALSE(Parsed<CUlCropDefinition>("l1 r1 w5").IsSet());
    EXPECT_EQ(Parsed<CUlCropDefinition>("16:9").Format(), "W16 : H9");

    // Unset terms are two equal largest doubles: a ratio of 1.
    uint32_t position = 0;
    CUlString message;
    CUlCropDefinition::CreateFromText("l16:", position, message)->Apply(1920, 1080, rect, false);
    // Right of 16 there are 1904 columns; a 1080 square centred in them starts at 16 + 412 = 428.
    EXPECT_EQ(rect, (CUlRect{428, 0, 1508, 1080}));
}

TEST(CUlResampleDefinition, TextsGiveTheirSizes)
{
    // Zero means that the side follows from the other: 540 * 1920 / 1080 = 960. Fitting keeps the
    // ratio, so 100 wide gives 56.25, cut to 56.
    const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
        {"w50%", 960, 1080},      {"FIT w50%", 960, 540}, {"fit 100 100", 100, 56},
        {"w0 h540", 960, 540},    {"w0 h0", 1920, 1080},  {"w50 100", 50, 100},
        {"1e30 1", UINT32_MAX, 1}};
    uint32_t width = 0, height = 0;
    for (const auto& [text, wantedWidth, wantedHeight] : cases) {
        Parsed<CUlResampleDefinition>(text).Apply(1920, 1080, width, height);
        EXPECT_EQ(std::pair(width, height), std::pair(wantedWidth, wantedHeight)) << text;
    }
    // A source of no height has no ratio to derive a width from, so the width stays.
    Parsed<CUlResampleDefinition>("0 540").Apply(1920, 0, width, height);
    EXPECT_EQ(width, 1920u);
}

TEST(CropAndResampleTexts, RefusalsCarryTheirPositionAndMessage)
{
    const auto crop = Refusal<CUlCropDefinition>;
    // The position is how far reading had got, not where the bad term starts: here 4, past "x10"
    // and its space.
    EXPECT_EQ(crop("x10 l1"), "4 Unknown specifier in crop command line: x");
    EXPECT_EQ(crop("xabc"), "4 Number expected in crop parameter");
    EXPECT_EQ(crop("l%"), "2 Missing parameter in crop command line");
    EXPECT_EQ(crop("l1 2"), "4 Use specifier T L R B W H on number in crop parameter");
    EXPECT_EQ(crop("1 2 3 4 5"), "9 Too many parameters in crop");
    EXPECT_EQ(crop("16:9 100"),
              "0 Aspect ratio crop needs T L R B W H specifiers or no more than two parameters");
    // A lone colon is refused with position and message both untouched; "fit" below does set the
    // position.
    EXPECT_EQ(crop(":"), "99 ");
    const auto resample = Refusal<CUlResampleDefinition>;
    EXPECT_EQ(resample("100 w50"), "7 Use specifier W H on number in scale parameter");
    EXPECT_EQ(resample("w50 h60 70"), "10 Too many parameter in scale command line");
    EXPECT_EQ(resample("fit"), "0 ");
}

} // namespace
