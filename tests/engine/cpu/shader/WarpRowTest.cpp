// The warp's row kernel against a sum over taps in double precision.
#include "engine/cpu/machine/WarpResampleRow.h"
#include "tests/engine/cpu/shader/ShaderRig.h"

namespace Testing {
namespace {

using namespace Formulas;

// Positions along one axis of the source: pixel i lies at start + i * step, and taps samples
// within support of it are weighted.
struct Path
{
    float start, step, support;
    int taps;
};

class WarpRow : public EveryBuild
{
protected:
    WarpRow()
    {
        ExpectBuild(Kestrine::WarpKernels());
        // The weights fall to zero at entry 1023 and are negative between 700 and there, so both
        // signs take part in the sums.
        for (int i = 0; i < kWarpWeightCount; ++i)
            weights[i] = (1 - i / 1023.0f) * (1 - i / 700.0f);
    }

    static SWarpAxis Axis(const Path& path, int size)
    {
        SWarpAxis axis{{}, 8 * path.step, path.support, 1023 / path.support, path.taps, size};
        // The kernel works in blocks of eight and gets the positions of the block before the first
        // one. With start 5 and step 0.75, position 0 is -1, and the advance of 8 * 0.75 = 6
        // brings it to 5.
        for (int i = 0; i < 8; ++i)
            axis.positions[i] = path.start + (i - 8) * path.step;
        return axis;
    }

    Picture Resample(const Frame& source, const Path& x, const Path& y, int width) const
    {
        const auto row = Frame::Create(width, 1, kFloatRgba);
        auto* pixels = reinterpret_cast<float*>(row->GetData());
        // The kernel starts at the picture's top row. In a frame stored bottom up the next row
        // down lies at a lower address, hence the negative stride.
        const ptrdiff_t stride = source.GetLineStride();
        WarpResampleRow(weights, pixels, pixels + 4 * width,
                        {Axis(x, source.GetWidth()), Axis(y, source.GetHeight()),
                         source.IsTopToBottom() ? stride : -stride},
                        source.GetConstRows()[0]);
        return ToPicture(*row);
    }

    Picture Expected(const Picture& source, const Path& x, const Path& y, int width) const
    {
        const auto tap = [&](const Path& path, int pixel, int index) {
            const double position = path.start + pixel * double{path.step};
            // The first tap is the first sample right of position - support: at 11.125 with
            // support 2 it is floor(9.125) + 1 = 10, and four taps reach 13.
            const int at = static_cast<int>(std::floor(position - path.support)) + 1 + index;
            // A path may have more taps than its support needs. At -3.5 with support 2 the fifth
            // tap is 2.5 away, which gives entry 1278; the limit of 1023 makes its weight zero.
            const double entry = std::min(std::abs(at - position) * 1023 / path.support, 1023.0);
            return std::pair(at, weights[static_cast<int>(entry)]);
        };
        return Picture::Make(width, 1, [&](int pixel, int) {
            Vec sum;
            double total = 0;
            for (int i = 0; i < x.taps * y.taps; ++i) {
                const auto [column, wx] = tap(x, pixel, i % x.taps);
                const auto [row, wy] = tap(y, pixel, i / x.taps);
                // Taps outside the source still count in the total, so pixels fade to transparent
                // at the edges instead of being scaled up.
                total += wx * wy;
                if (column >= 0 && column < source.width && row >= 0 && row < source.height)
                    sum = sum + source.At(column, row) * wx * wy;
            }
            return sum / total;
        });
    }

    float weights[kWarpWeightCount];
};

TEST_P(WarpRow, MatchesTheWeightedSumInsideAcrossAndBeyondTheEdges)
{
    // Positions and scales are exact in single precision, so both sides pick the same entries.
    const std::pair<Path, Path> paths[] = {
        {{-13.25f, 1.125f, 2, 4}, {-3.5f, 0.25f, 2, 5}},
        {{70.5f, -1.5f, 4, 8}, {11.125f, 0, 2, 4}},
        {{5, 0.75f, 32, 64}, {25, -0.5f, 1, 2}},
    };
    const Picture source = TestPicture(61, 23, 1);
    for (const bool topToBottom : {true, false}) {
        const auto frame = ToFrame(source, {PixelType::RGBA, SamplePrecision::Float32,
                                            ChannelOrder::RGB, false, topToBottom});
        // The first path runs from column -13.25 to 79 over a source 61 wide, crossing both edges.
        // A width of 83 is ten blocks of eight and three pixels more, and a width of 1 is less
        // than a block.
        for (const auto& [x, y] : paths)
            for (int width : {1, 83})
                EXPECT_TRUE(PicturesAgree(Resample(*frame, x, y, width),
                                          Expected(source, x, y, width), 5e-5));
    }
    // The volatile keeps the subtraction from being done at compile time. Rounding down would give
    // the float just below 1.
    volatile float sum = 1;
    EXPECT_EQ(sum - 1e-10f, 1.0f) << "the rounding mode is still downward";
}

TEST_P(WarpRow, PixelsOutsideAreTransparentWhateverTheSourceHolds)
{
    const auto frame = ToFrame(Picture::Make(5, 5, [](int, int) { return Vec(NAN); }));
    // Pixel 0 is at column 2 and reads NaN, so it is left out. Pixel 1 is at column 11, past the
    // last of five. NaN times a weight of zero is still NaN, so outside texels must be kept out of
    // the sum altogether.
    const Picture row = Resample(*frame, {2, 9, 2, 4}, {2, 0, 2, 4}, 8);
    for (int x = 1; x < row.width; ++x)
        EXPECT_EQ(row.At(x, 0).w, 0);

    const Picture transparent = Picture::Make(9, 1, [](int, int) { return Vec(0); });
    // 2^28 pixels are 2^32 bytes.
    for (float far : {0x1p28f, -0x1p28f, 1e30f, -INFINITY, NAN}) {
        // A byte offset that wraps in 32 bits would take column 2^28 for column 0 and return NaN.
        // The larger values, infinity and NaN fit no integer at all, yet must also count as
        // outside.
        EXPECT_TRUE(
            PicturesAgree(Resample(*frame, {far, 0, 2, 4}, {2, 0, 2, 4}, 9), transparent, 0));
        EXPECT_TRUE(
            PicturesAgree(Resample(*frame, {2, 0, 2, 4}, {far, 0, 2, 4}, 9), transparent, 0));
    }
}

IN_EVERY_BUILD(WarpRow);

} // namespace
} // namespace Testing
