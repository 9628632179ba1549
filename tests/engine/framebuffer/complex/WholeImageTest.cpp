/*
 * Compares operations on whole images with simple models that work pixel by pixel. Each test takes
 * the codes of a noise frame before the change, works out the expected codes itself and then
 * compares them with those of the changed frame. Most tests run through AllFormats, so a format
 * that an operation refuses or leaves alone needs its own expectation.
 */
#include "tests/engine/framebuffer/support/TestFrames.h"

using namespace Testing;
using enum SamplePrecision;

namespace {

TEST(Alpha, StrippingKeepsTheColoursAndAlignsTheRows)
{
    for (const Format& format : AllFormats())
        for (uint32_t width : {3, 64, 301}) {
            const auto frame = NoiseFrame(width, 3, format);
            std::vector<Codes> expected = AllCodes(*frame);
            Format stripped = format;
            // RGB frames have nothing to strip, and Int10Plus2 keeps its alpha, so both must come
            // out unchanged. For the rest the row shrinks, its stride is worked out anew, and the
            // missing alpha reads as 0.
            if (format.type == PixelType::RGBA && format.precision != Int10Plus2) {
                stripped.type = PixelType::RGB;
                stripped.AlignLineStride(width);
                for (Codes& codes : expected)
                    codes[3] = 0;
            }
            frame->StripAlpha();
            ASSERT_TRUE(frame->GetFormat() == stripped);
            ASSERT_EQ(AllCodes(*frame), expected) << Describe(format);
        }
}

TEST(Alpha, AddingTruncatesTheValueInEitherByteOrder)
{
    // Half of the largest code, cut off and not rounded: 0.5 * 255 = 127.5 gives 127, and 0.5 *
    // 1023 = 511.5 gives 511. 0x3800 is 0.5 as a half float.
    const std::map<SamplePrecision, uint32_t> kHalfOpaque{
        {Int8, 127}, {Int10, 511}, {Int16, 32767}, {Float16, 0x3800}};
    for (const Format& format : AllFormats()) {
        const auto frame = NoiseFrame(7, 3, format);
        std::vector<Codes> expected = AllCodes(*frame);
        const bool adds = format.type == PixelType::RGB && kHalfOpaque.contains(format.precision);
        for (Codes& codes : expected)
            codes[3] = adds ? kHalfOpaque.at(format.precision) : codes[3];
        // True also for a frame that already has alpha, though its values then stay as they are.
        EXPECT_EQ(frame->AddAlpha(0.5f), adds || format.type == PixelType::RGBA);
        EXPECT_EQ(AllCodes(*frame), expected) << Describe(format);
    }
    const auto frame = NoiseFrame(1, 1, {PixelType::RGB, Int8});
    // Opacity above 1 is limited to 1 before it is stored and logged.
    frame->AddAlpha(1.5f);
    EXPECT_EQ(CodesAt(*frame, 0, 0)[3], 255u);
    EXPECT_TRUE(LogOf(*frame).ends_with("value: 1\n"));
}

TEST(Mirroring, ReversesEveryRowUnlessItIsPacked)
{
    for (const Format& format : AllFormats()) {
        const auto frame = NoiseFrame(7, 2, format);
        std::vector<Codes> expected = AllCodes(*frame);
        ASSERT_EQ(frame->MirrorHorizontal(), !format.IsPacked());
        // Two rows of seven codes stand one after the other, so row 1 is entries 7 to 13. A packed
        // format is refused and has to stay untouched.
        for (int y = 0; y < 2 && !format.IsPacked(); ++y)
            std::reverse(expected.begin() + 7 * y, expected.begin() + 7 * y + 7);
        EXPECT_EQ(AllCodes(*frame), expected) << Describe(format);
    }
}

Codes ModelFade(const Format& to, Codes below, const Format& from, Codes above, float opacity)
{
    // Equal formats at full opacity are copied exactly, without going through floats.
    if (opacity == 1 && from == to)
        return above;
    if (from.precision == Int8 && to.precision == Int8 && from.HasColor() == to.HasColor()) {
        if (from.HasColor() && from.channelOrder != to.channelOrder)
            std::swap(above[0], above[2]);
        above[3] = from.type == PixelType::RGBA ? above[3] : 255;
        // Bytes fade in steps of 1/256, rounded down: an opacity of 0.3 becomes 76. From 100 to
        // 200 that adds floor(29.7) = 29, and from 200 to 100 it adds floor(-29.7) = -30.
        for (uint32_t c = 0; c < to.GetChannelCount(); ++c)
            below[c] += int(std::floor((double(above[c]) - below[c]) * int(opacity * 256) / 256));
        return below;
    }
    Rgba mixed = ModelDecode(to, below);
    const Rgba target = ModelDecode(from, above);
    // At full opacity the target is taken as it is, because adding the difference back could
    // round.
    for (int c = 0; c < 4; ++c)
        mixed[c] = opacity == 1 ? target[c] : mixed[c] + (target[c] - mixed[c]) * opacity;
    return ModelEncode(to, mixed);
}

TEST(DrawFrame, FadesTheCoveredPartOfTheClip)
{
    const Format formats[] = {{PixelType::RGBA, Int8},
                              {PixelType::RGBA, Int8, ChannelOrder::BGR, false, false},
                              {PixelType::RGB, Int8, ChannelOrder::BGR},
                              {PixelType::Intensity, Int8},
                              {PixelType::RGBA, Int10},
                              {PixelType::RGB, Int16, ChannelOrder::RGB, true},
                              {PixelType::RGBA, Float32}};
    const CUlRect clip{1, -5, 500, 3};
    for (const Format& to : formats)
        for (const Format& from : formats)
            for (float opacity : {1.0f, 0.3f}) {
                const auto frame = NoiseFrame(150, 4, to, 1), source = NoiseFrame(141, 9, from, 2);
                std::vector<Codes> expected = AllCodes(*frame);
                frame->DrawFrame(*source, {-2, 1}, &clip, opacity);
                // Not part of the expected codes, so this draw, with the rectangle as its last
                // argument, must leave the frame as it is.
                frame->DrawFrame(*source, {0, 0}, nullptr, 1, &clip);
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 150; ++x) {
                        Codes codes = expected[y * 150 + x];
                        // The source spans columns -2 to 138 and starts at row 1; the clip cuts
                        // off column 0 and row 3. That leaves columns 1 to 138 and rows 1 and 2,
                        // where the source pixel is at x + 2, y - 1.
                        if (x >= 1 && x < 139 && y >= 1 && y < 3)
                            codes =
                                ModelFade(to, codes, from, CodesAt(*source, x + 2, y - 1), opacity);
                        ASSERT_EQ(Comparable(to, CodesAt(*frame, x, y)), Comparable(to, codes))
                            << Describe(from) << " onto " << Describe(to) << " at " << x << ", "
                            << y;
                    }
            }
}

} // namespace
