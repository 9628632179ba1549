/*
 * Compares the byte blending kernels with plain formulas written out per byte. A kernel runs on a
 * copy of fixed noise, the formula computes the expected bytes from the untouched noise, and the
 * whole buffers must be equal, so bytes that a kernel should leave alone are checked as well. The
 * formulas repeat the rounding of the kernels exactly, and changing a shift or a +1 on one side
 * breaks the match.
 */
#include "engine/framebuffer/kernels/BlendKernels.h"

#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/EveryBuild.h"

using namespace Testing;

namespace {

// The counts lie below, at and above 4 and 8, and 1001 leaves one pixel over from groups of eight.
// With 0 a kernel must not write at all.
constexpr uint32_t kCounts[] = {0, 1, 3, 4, 8, 13, 1001};
// Alpha is the top byte. In the last colour the channels are larger than alpha, so sums can pass
// 255.
constexpr uint32_t kColors[] = {0, 0xFF20C0FF, 0x80108040, 0xFDFDFDFD, 0x10FF80F0};

int ByteOf(uint32_t color, size_t i)
{
    return color >> 8 * (i % 4) & 0xFF;
}

/// Runs a kernel over noise, and compares each byte with `formula(index, before)`.
void ExpectBytes(size_t pixels, auto kernel, auto formula)
{
    const Bytes before = NoiseBytes(pixels * 4, 3);
    Bytes actual = before, expected = before;
    kernel(actual.data());
    // The formula sees the bytes from before the call, never its own results. The cast wraps, so a
    // formula must clamp where its kernel saturates.
    for (size_t i = 0; i < before.size(); ++i)
        expected[i] = static_cast<uint8_t>(formula(i, before));
    EXPECT_EQ(actual, expected) << pixels << " pixels";
}

using Blending = EveryBuild;

TEST_P(Blending, ColourOverRowsAndColumns)
{
    const auto& kernels = ExpectBuild(Kestrine::BlendKernels());
    for (uint32_t count : kCounts)
        for (uint32_t color : kColors) {
            // For 200 under 0x80108040 the first byte becomes (200*128 >> 8) + 64 = 164.
            const auto over = [=](size_t i, const Bytes& d) {
                return std::min(255, (d[i] * (256 - ByteOf(color, 3)) >> 8) + ByteOf(color, i));
            };
            ExpectBytes(
                count, [&](uint8_t* d) { kernels.BlendColorSpan(d, color, count); }, over);
            // The buffer is taken as rows of 3 pixels. The column starts at its last pixel and
            // climbs 12 bytes a step, so pixels 3, 6, 9 and so on are painted while pixel 0, one
            // step further, must stay.
            ExpectBytes(
                3 * count + 1,
                [&](uint8_t* d) { kernels.BlendColorColumn(d + 12 * count, color, count, -12); },
                [&](size_t i, const Bytes& d) {
                    return i >= 4 && i / 4 % 3 == 0 ? over(i, d) : d[i];
                });
        }
}

TEST_P(Blending, GlyphMasksSaturateAndFollowTheirStrides)
{
    for (uint32_t width : kCounts)
        for (uint32_t color : kColors) {
            const uint32_t pitch = width + 2, maskPitch = width + 5;
            // The second mask row ends with the buffer, without its gap, so the kernel may not
            // read a full pitch there.
            const Bytes mask = NoiseBytes(maskPitch + width, 5);
            const Kestrine::SGlyphMaskParameters bottomUp{2, color, -4 * int32_t(pitch), maskPitch};
            ExpectBytes(
                2 * pitch,
                [&](uint8_t* d) {
                    Kestrine::BlendKernels().BlendGlyphMask(d + 4 * pitch, mask.data(), width,
                                                            bottomUp);
                },
                [&](size_t i, const Bytes& d) -> int {
                    // The kernel starts at the second row and moves up, so mask row 0 belongs to
                    // buffer row 1.
                    const size_t x = i / 4 % pitch, y = 1 - i / 4 / pitch;
                    if (x >= width)
                        return d[i];
                    // The +1 makes a mask of 255 count as exactly 256/256. A mask of 0 gives k =
                    // 0, and the up to 255/256 added to the colour is cut away, so the pixel
                    // stays. Alpha moves towards 255.
                    const int t = mask[y * maskPitch + x] + 1, k = t * ByteOf(color, 3) / 256;
                    return i % 4 == 3
                               ? (k * (255 - d[i]) + 256 * d[i]) / 256
                               : std::min(255, (d[i] * (256 - k) + t * ByteOf(color, i)) / 256);
                });
        }
}

TEST_P(Blending, SourceOverDestination)
{
    const auto& kernels = Kestrine::BlendKernels();
    for (uint32_t count : kCounts)
        for (size_t scale : {1, 2}) {
            const Bytes s = NoiseBytes(count * 4, 11);
            // Finds the source byte for a doubled pixel: byte 13 is channel 1 of pixel 3, which
            // comes from source pixel 1, byte 5. Adding `| 3` gives that pixel's alpha.
            const auto at = [=](size_t i) { return i / 4 / scale * 4 + i % 4; };
            const auto plain = scale == 1 ? kernels.BlendSpan : kernels.BlendSpanDoubled;
            ExpectBytes(
                count * scale, [&](uint8_t* d) { plain(d, s.data(), count); },
                [&](size_t i, const Bytes& d) {
                    // There is no clamp here: a sum of 265 is stored as 9.
                    return (d[i] * (256 - s[at(i) | 3]) >> 8) + s[at(i)];
                });

            const auto faded =
                scale == 1 ? kernels.BlendSpanOpacity : kernels.BlendSpanOpacityDoubled;
            for (uint16_t o : {0, 77, 256})
                ExpectBytes(
                    count * scale, [&](uint8_t* d) { faded(d, s.data(), count, o); },
                    [&](size_t i, const Bytes& d) {
                        // Opacity 256 is full. At 0 the result is d*255 >> 8, so 200 becomes 199
                        // and not 200.
                        return (s[at(i)] * o + d[i] * (255 - (s[at(i) | 3] * o >> 8))) >> 8;
                    });
        }
}

TEST_P(Blending, PremultiplyingAndWeighting)
{
    const auto& kernels = Kestrine::BlendKernels();
    constexpr float kFactors[] = {1, 0.3f, 0, 1.7f};
    for (uint32_t count : kCounts) {
        ExpectBytes(
            count, [&](uint8_t* d) { kernels.PremultiplySpan(d, count); },
            [](size_t i, const Bytes& d) {
                // Alpha 255 leaves a colour unchanged and alpha 0 makes it 0.
                return i % 4 == 3 ? d[i] : d[i] * (d[i | 3] + 1) >> 8;
            });

        const Bytes s = NoiseBytes(count * 4, 11), weights = NoiseBytes(count, 12);
        ExpectBytes(
            count,
            [&](uint8_t* d) {
                kernels.BlendWeightedSpan(d, weights.data(), count, kFactors, s.data());
            },
            [&](size_t i, const Bytes& d) {
                // The four factors repeat by pixel. With 1.7 a weight reaches 435, which is beyond
                // the source, so results can leave the byte range at both ends and need the clamp.
                const int weight = int((weights[i / 4] + 1) * kFactors[i / 4 % 4]);
                return i % 4 == 3 ? 255
                                  : std::clamp(((s[i] - d[i]) * weight + 256 * d[i]) >> 8, 0, 255);
            });
    }
}

IN_EVERY_BUILD(Blending);

} // namespace
