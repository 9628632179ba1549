/*
 * Checks how frames turn stored codes into floats and back, for runs of pixels and for single
 * ones, against slow model formulas. Frames start as noise, and after a write the codes of the
 * whole frame are compared, so a write outside the requested run is found too. Further tests send
 * 16-bit patterns through a read and a write and probe the exact rounding points of half floats.
 */
#include "engine/framebuffer/kernels/FloatRunKernels.h"
#include "engine/framebuffer/samples/HalfFloat.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/EveryBuild.h"

#include <bit>
#include <numeric>

using namespace Testing;
using enum SamplePrecision;

namespace {

const Format kFloatRgba{PixelType::RGBA, Float32};

Rgba PixelOf(const std::vector<float>& floats, size_t i)
{
    return {floats[4 * i], floats[4 * i + 1], floats[4 * i + 2], floats[4 * i + 3]};
}

// Both sides of a comparison go through here, since NaN is not equal to itself as a float.
Codes Bits(const Rgba& rgba)
{
    return Comparable(kFloatRgba, std::bit_cast<Codes>(rgba));
}

struct Span
{
    uint32_t x, count;
};

constexpr uint32_t kWidth = 301; // more than one block of codes
// The full row, a single pixel, short runs from odd and even starts, a run that touches the end of
// the row, and an empty one.
constexpr Span kSpans[] = {{0, kWidth}, {1, 1}, {2, 2}, {7, 13}, {kWidth - 3, 3}, {5, 0}};

using PixelAccess = EveryBuild;

TEST_P(PixelAccess, EveryFormatReadsAsItsFormula)
{
    ExpectBuild(Kestrine::FloatRunKernelTable());
    for (Format format : AllFormats()) {
        // Ties the row order to the byte order, so both orders are read without doubling the
        // number of formats. The read is from row 1 of 2, where a wrong order would fetch the
        // other row.
        format.topToBottom = format.bigEndian;
        const auto frame = NoiseFrame(kWidth, 2, format);
        for (const Span span : kSpans) {
            std::vector<float> read(span.count * 4);
            frame->ReadPixels(1, span.x, span.count, read.data());
            for (uint32_t i = 0; i < span.count; ++i)
                ASSERT_EQ(Bits(PixelOf(read, i)),
                          Bits(ModelDecode(format, CodesAt(*frame, span.x + i, 1))))
                    << Describe(format) << " at " << span.x + i;
        }
    }
}

TEST_P(PixelAccess, EveryFormatWritesAsItsFormulaAndSparesTheNeighbours)
{
    for (const Format& format : AllFormats())
        for (const Span span : kSpans) {
            const auto frame = NoiseFrame(kWidth, 2, format);
            std::vector<Codes> expected = AllCodes(*frame);
            const std::vector<float> written = NoiseFloats(span.count * 4, 9);
            // In a run, this format stores red's bits as they are, without weighting the colours.
            // WritePixel does weight them: the SinglePixel cases expect 0.5866 for pure green.
            const bool takesRed =
                !format.HasColor() && format.precision == Float32 && !format.bigEndian;
            // The codes lie row by row, so row 1 begins at kWidth. The other entries keep the
            // noise from before.
            for (uint32_t i = 0; i < span.count; ++i)
                expected[kWidth + span.x + i] = takesRed
                                                    ? Codes{std::bit_cast<uint32_t>(written[4 * i])}
                                                    : ModelEncode(format, PixelOf(written, i));

            frame->WritePixels(1, span.x, span.count, written.data());
            const std::vector<Codes> actual = AllCodes(*frame);
            for (size_t i = 0; i < actual.size(); ++i)
                ASSERT_EQ(Comparable(format, actual[i]), Comparable(format, expected[i]))
                    << Describe(format) << " at " << i;
        }
}

TEST_P(PixelAccess, EveryCodeSurvivesReadingAndWriting)
{
    // 16384 pixels of 4 channels make 65536 samples, so a row holds each 16-bit code. With Int8 a
    // code covers two samples, and the low bytes alone already run through 0 to 255.
    constexpr uint32_t kPixels = 65536 / 4;
    for (SamplePrecision precision : {Int8, Int16, Float16}) {
        const auto frame = Frame::Create(kPixels, 2, {PixelType::RGBA, precision});
        std::vector<uint16_t> codes(frame->GetLineStride() / 2);
        std::iota(codes.begin(), codes.end(), 0);
        if (precision == Float16)
            codes[0x8000] = 0; // negative zero loses its sign
        std::memcpy(frame->GetRows()[0], codes.data(), frame->GetLineStride());

        std::vector<float> floats(kPixels * 4);
        frame->ReadPixels(0, 0, kPixels, floats.data());
        // Row 1 receives what was read from row 0, so the source codes are not overwritten. The
        // comparison is by bits and takes in the infinities and NaNs of Float16.
        frame->WritePixels(1, 0, kPixels, floats.data());
        EXPECT_EQ(std::memcmp(frame->GetConstRows()[1], codes.data(), frame->GetLineStride()), 0);
    }
}

TEST_P(PixelAccess, HalvesRoundTiesAwayFromZero)
{
    std::vector<float> values;
    // 0x7C00 is infinity, so the loop visits the finite halves from 0 up.
    for (uint32_t half = 0; half < 0x7C00; ++half) {
        ASSERT_EQ(HalfToFloat(half), ModelHalfValue(half));
        // The value halfway to the next half, which a float holds exactly. After 0x7BFF (65504)
        // comes infinity, so 65536 stands in for it and the tie is 65520, which must round to
        // infinity.
        const auto tie = static_cast<float>(
            (ModelHalfValue(half) + std::min(ModelHalfValue(half + 1), 65536.0)) / 2);
        values.insert(values.end(),
                      {tie, -tie, std::nextafter(tie, 0.0f), -std::nextafter(tie, 0.0f)});
    }
    const auto frame = Frame::Create(0x7C00, 1, {PixelType::RGBA, Float16});
    frame->WritePixels(0, 0, 0x7C00, values.data());
    for (uint32_t half = 0; half < 0x7C00; ++half) {
        // A tie goes to the code with the larger magnitude and the float just below it stays at
        // `half`. For half 0 the small negative value becomes 0 without a sign.
        const Codes expected{half + 1, 0x8000 | (half + 1), half, half != 0 ? 0x8000 | half : 0};
        ASSERT_EQ(CodesAt(*frame, half, 0), expected);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(FloatToHalfByTable(values[4 * half + i]), expected[i]);
    }
}

IN_EVERY_BUILD(PixelAccess);

TEST(SinglePixel, WritingStoresTheKnownCodes)
{
    // Codes are in stored order, so BGR lists blue first. Int8 cuts (0.999*255 = 254.7 gives 254),
    // while Int10Plus2 rounds (0.5*1023 = 511.5 gives 512). NaN and negative values become 0 in
    // the integer formats, and Float16 keeps the sign.
    const struct
    {
        Format format;
        Rgba value;
        Codes codes;
    } cases[] = {
        {{PixelType::RGB, Int8, ChannelOrder::BGR}, {1, 0.999f, -1, 1}, {0, 254, 255}},
        {{PixelType::RGBA, Int16}, {0.999f, -0.5f, 2, NAN}, {65469, 0, 65535, 0}},
        {{PixelType::RGB, Float16}, {-0.5f, 1, 65504, 0}, {0xB800, 0x3C00, 0x7BFF}},
        {{PixelType::RGBA, Int10Plus2}, {0.5f, 0, 1, 0.7f}, {512, 0, 1023, 2}},
        {{PixelType::RGB, Int32}, {1, 0.5f, 0, 0}, {4294967295, 2147483648, 0}},
        {{PixelType::Intensity, Float32}, {0, 1, 0, 0}, {std::bit_cast<uint32_t>(0.5866f)}},
    };
    for (auto each : cases) {
        const auto frame = NoiseFrame(3, 2, each.format);
        frame->WritePixel(2, 1, each.value.data());
        EXPECT_EQ(CodesAt(*frame, 2, 1), each.codes) << Describe(each.format);
    }
}

TEST(SinglePixel, OnlyIntegerPrecisionsClampTheCallersValues)
{
    Rgba rgba{1.5f, 0.5f, -1, NAN};
    const auto floats = NoiseFrame(1, 1, kFloatRgba);
    floats->WritePixel(0, 0, rgba.data());
    // The float frame stores the values unclamped and leaves the array alone; the clamping shows
    // only when bytes are read.
    EXPECT_EQ(rgba[0], 1.5f);
    Bytes bytes(4);
    floats->GetPixel8(0, 0, bytes[0], bytes[1], bytes[2], bytes[3]);
    EXPECT_EQ(bytes, (Bytes{255, 127, 0, 0}));

    // Here the caller's own array is changed. Even the fourth value is clamped, NaN to 0, although
    // RGB does not store it.
    NoiseFrame(1, 1, {PixelType::RGB, Int10})->WritePixel(0, 0, rgba.data());
    EXPECT_EQ(rgba, (Rgba{1, 0.5f, 0, 0}));
}

} // namespace
