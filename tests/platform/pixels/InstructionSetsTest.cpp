// Every road of the row code, from the plain loops to the widest vectors the processor has, gives
// each sample by the plain formula, at every width and without writing beyond its rows.
#include "platform/pixels/Layouts.h"
#include "platform/pixels/Pixwell.h"
#include "tests/platform/pixels/Roads.h"

#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

namespace Testing {
namespace {

/// Odd widths, and widths of whole vectors and groups with and without one pixel more.
class Roads : public testing::Test
{
protected:
    template <class Check>
    void ForEachRoad(Check check)
    {
        // The qualified name reaches the namespace's function; unqualified, it would find this
        // member and its one-argument check.
        Testing::ForEachRoad([&] {
            // Widths go one by one up to 31, then 31 + 1889 jumps to 1920.
            for (size_t width = 1; width <= 1921; width = width < 31 ? width + 1 : width + 1889) {
                SCOPED_TRACE(testing::Message() << "width " << width);
                check(width);
            }
        });
    }

    // The seed is fixed and gtest builds a new fixture for each test, so a test draws the same
    // samples on each run over the same roads.
    std::mt19937 mRandom{20261229};
};

// As 48879 it lies above any 10-bit value, so no unpacked sample can pass for a guard.
constexpr uint16_t kGuard = 0xBEEF;

/// Samples of `width` values each, with guards beyond their ends.
struct Planes
{
    std::vector<uint16_t> samples[4];

    Planes(size_t width, size_t chroma, uint16_t limit, std::mt19937& random)
    {
        for (int plane = 0; plane < 4; ++plane) {
            // `plane % 3` is 0 for planes 0 and 3, which take the full width, and not 0 for the
            // chroma planes 1 and 2.
            samples[plane].assign((plane % 3 ? chroma : width) + 16, kGuard);
            // The last 16 values stay guards. `limit + 1` is computed as an int, so a limit of
            // 65535 divides by 65536 and does not wrap to 0.
            for (size_t x = 0; x + 16 < samples[plane].size(); ++x)
                samples[plane][x] = static_cast<uint16_t>(random() % (limit + 1));
        }
    }
    // The pointers lead into the vectors of this object, so they hold while it lives and its
    // vectors keep their size.
    Pixwell::PlaneRows Rows()
    {
        Pixwell::PlaneRows rows;
        for (int plane = 0; plane < 4; ++plane)
            rows[plane] = reinterpret_cast<uint8_t*>(samples[plane].data());
        return rows;
    }
};

/// The n-th sample of a 'v210' row, U Y V Y from the lowest bits of the first word up.
uint16_t V210Sample(const Planes& planes, size_t n)
{
    // Four samples cover two pixels: n = 6 is V of pair 1, and n = 7 is luma 2 * 1 + 1 = 3.
    // Nothing is checked against the width here; the caller does that.
    const size_t pair = n / 4;
    return n % 2 ? planes.samples[0][2 * pair + n % 4 / 2] : planes.samples[1 + n % 4 / 2][pair];
}

TEST_F(Roads, V210PacksEachSampleWithinTheLegalCodesAndZeroesTheRestOfItsGroup)
{
    ForEachRoad([&](size_t width) {
        Planes planes(width, (width + 1) / 2, 1023, mRandom);
        // Six pixels fill a group of four words, and a started group counts whole: 7 pixels take
        // 12 / 6 * 4 = 8 words. The four words added below are guards.
        const size_t words = (width + 5) / 6 * 4;
        std::vector<uint32_t> row(words + 4, 0x55555555);
        Pixwell::V210Row::Pack(planes.Rows(), reinterpret_cast<uint8_t*>(row.data()), width);
        for (size_t word = 0; word < words; ++word) {
            uint32_t expected = 0;
            for (size_t n = 3 * word; n < 3 * word + 3; ++n) {
                const bool isLuma = n % 2;
                // At width 1, samples 0 to 2 are U, Y and V of the first pixel, while sample 3 is
                // luma 1, beyond the width, and must be 0. The filling is not raised to 4 as a
                // real sample of 0 is.
                const size_t index = isLuma ? n / 4 * 2 + n % 4 / 2 : n / 4;
                const uint16_t sample = index < (isLuma ? width : (width + 1) / 2)
                                            ? std::clamp<uint16_t>(V210Sample(planes, n), 4, 1019)
                                            : 0;
                expected |= uint32_t{sample} << (n % 3 * 10);
            }
            // The two top bits of the word are expected to be 0, as three samples fill only 30. A
            // failure leaves the lambda for this width alone, and the next width still runs.
            ASSERT_EQ(row[word], expected) << "word " << word;
        }
        for (size_t word = words; word < row.size(); ++word)
            ASSERT_EQ(row[word], 0x55555555u) << "beyond the row";
    });
}

TEST_F(Roads, V210UnpacksEachSampleAndNoMore)
{
    ForEachRoad([&](size_t width) {
        const size_t chroma = (width + 1) / 2;
        std::vector<uint32_t> row((width + 5) / 6 * 4);
        for (auto& word : row)
            word = static_cast<uint32_t>(mRandom()); // the two top bits too
        Planes planes(width, chroma, kGuard, mRandom);
        // Only the sizes of the planes are kept: with guards throughout, any other value found
        // later was written by Unpack.
        for (auto& plane : planes.samples)
            std::fill(plane.begin(), plane.end(), kGuard);
        Pixwell::V210Row::Unpack(reinterpret_cast<const uint8_t*>(row.data()), planes.Rows(),
                                 width);
        // The shift binds before the mask, which drops the two random top bits. Sample 5 is in
        // word 1, shifted by 20.
        const auto sample = [&](size_t n) { return row[n / 3] >> (n % 3 * 10) & 1023; };
        // Luma 3 is sample 1 * 4 + 1 + 2 = 7, the inverse of the index in V210Sample.
        for (size_t x = 0; x < width; ++x)
            ASSERT_EQ(planes.samples[0][x], sample(x / 2 * 4 + 1 + x % 2 * 2)) << "luma " << x;
        for (size_t x = 0; x < chroma; ++x) {
            ASSERT_EQ(planes.samples[1][x], sample(4 * x)) << "U " << x;
            ASSERT_EQ(planes.samples[2][x], sample(4 * x + 2)) << "V " << x;
        }
        for (int plane = 0; plane < 4; ++plane) {
            const size_t end = plane % 3 ? chroma : width;
            // A 'v210' row has no alpha, so plane 3 must be untouched from its start.
            for (size_t x = plane == 3 ? 0 : end; x < planes.samples[plane].size(); ++x)
                ASSERT_EQ(planes.samples[plane][x], kGuard) << "plane " << plane << " at " << x;
        }
    });
}

/// A layout of the library that makes floats, and how its planes are read.
struct FloatCase
{
    PWPixelFormat format;
    AVPixelFormat planes;
    // Sets the largest sample, 2^bits - 1, and the scale of the video range.
    int bits;
    bool hasAlpha;
};

/// Each float by the plain formula: a sample's distance from black or grey over its range.
void CheckFloats(const FloatCase& test, std::mt19937& random, size_t width)
{
    const Pixwell::Layout* layout = Pixwell::FindLayout(test.format, test.planes);
    // The returned layout must read these very planes, or the formula for `bits` would not apply.
    // A failure returns from this function only.
    ASSERT_TRUE(layout && layout->planes == test.planes && layout->pack);
    const bool isYuv = test.format & kPWYUV, isRedFirst = test.format & kPWRedFirst;
    // For 10 bits the largest sample is 1023 and the step 4, so black is 64, the luma range 876,
    // and grey 512 with a range of 896.
    const float most = (1 << test.bits) - 1, step = 1 << (test.bits - 8);
    Planes planes(width, width, static_cast<uint16_t>(most), random);
    // The formulas give nothing below -128 / 224, so -7 can't be mistaken for a converted sample.
    std::vector<float> row(4 * width + 4, -7.0f);
    layout->pack(planes.Rows(), reinterpret_cast<uint8_t*>(row.data()), width);
    // Memory order: V U Y A, B G R A, or R G B A; planes: Y U V A or G B R A.
    const int order[] = {isYuv || isRedFirst ? 2 : 1, isYuv ? 1 : 0,
                         isYuv        ? 0
                         : isRedFirst ? 1
                                      : 2,
                         3};
    for (size_t x = 0; x < width; ++x) {
        for (int channel = 0; channel < 4; ++channel) {
            const int plane = order[channel];
            const float sample = planes.samples[plane][x];
            // The comparison is exact, so a road must round as this single float division does;
            // multiplying by a rounded reciprocal could differ in the last bit.
            float expected = sample / most;
            if (isYuv && plane == 0)
                expected = (sample - 16 * step) / (219 * step);
            else if (isYuv && plane < 3)
                expected = (sample - 128 * step) / (224 * step);
            else if (plane == 3 && !test.hasAlpha)
                expected = 1.0f;
            ASSERT_EQ(row[4 * x + channel], expected) << "pixel " << x << ", channel " << channel;
        }
    }
    for (size_t at = 4 * width; at < row.size(); ++at)
        ASSERT_EQ(row[at], -7.0f) << "beyond the row";
}

TEST_F(Roads, PlanesOfUpTo16BitsBecomeFloatsByThePlainFormulaInEitherOrder)
{
    // Each order of channels comes once with an alpha plane and once without. In the latter case
    // plane 3 still holds random samples, which must not show in place of 1.
    const FloatCase cases[] = {
        {kPWFormat_VUYA_32f, AV_PIX_FMT_YUVA444P16, 16, true},
        {kPWFormat_VUYA_32f, AV_PIX_FMT_YUV444P12, 12, false},
        {kPWFormat_BGRA_32f, AV_PIX_FMT_GBRAP16, 16, true},
        {kPWFormat_BGRA_32f, AV_PIX_FMT_GBRP10, 10, false},
        {kPWFormat_RGBA_32f, AV_PIX_FMT_GBRAP16, 16, true},
        {kPWFormat_RGBA_32f, AV_PIX_FMT_GBRP12, 12, false},
    };
    ForEachRoad([&](size_t width) {
        for (const FloatCase& test : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << test.format << ", " << test.bits);
            CheckFloats(test, mRandom, width);
        }
    });
}

TEST_F(Roads, ArgbAndBgraAreEachOthersBytesReversedInEveryRowOfEitherDirection)
{
    ForEachRoad([&](size_t width) {
        for (const int height : {1, 3, 16}) {
            // Rows longer than the pixels, last row first for a negative stride.
            const ptrdiff_t rowBytes = 4 * static_cast<ptrdiff_t>(width) + 12;
            std::vector<uint8_t> source(rowBytes * height);
            for (auto& byte : source)
                byte = static_cast<uint8_t>(mRandom());
            // Kept to show that converting leaves the source as it was.
            const std::vector<uint8_t> original = source;
            for (const auto& [from, to, stride] :
                 {std::tuple{kPWFormat_ARGB_8u, kPWFormat_BGRA_8u, rowBytes},
                  std::tuple{kPWFormat_BGRA_8u, kPWFormat_ARGB_8u, -rowBytes}}) {
                std::vector<uint8_t> result(source.size(), 0x55);
                // With a negative stride the first row handed over is the last in memory: at width
                // 1 and height 3 rows are 16 bytes, starting at 32, then 16, then 0. Source and
                // result run the same way, so a pixel keeps its offset.
                const size_t first = stride > 0 ? 0 : rowBytes * (height - 1);
                ASSERT_TRUE(PW_Convert(source.data() + first, stride, from, result.data() + first,
                                       stride, to, static_cast<int32_t>(width), height,
                                       kPWHighQuality));
                ASSERT_EQ(source, original);
                for (size_t at = 0; at < result.size(); ++at) {
                    const bool isPixel = at % rowBytes < 4 * width;
                    // Byte 5 comes from 4 + 3 - 1 = 6. Rows are a multiple of 4 bytes long, so
                    // pixels stay aligned to 4 across the buffer, and one formula serves both
                    // directions because reversing is its own inverse. The 12 bytes after the
                    // pixels must keep their filling.
                    const uint8_t expected =
                        isPixel ? source[at / 4 * 4 + 3 - at % 4] : uint8_t{0x55};
                    ASSERT_EQ(result[at], expected) << "byte " << at << ", height " << height;
                }
            }
        }
    });
}

} // namespace
} // namespace Testing
