// Convolutions, medians, Kuwahara, anti-aliasing and grain removal. (dx, dy) is a pass's direction.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

template <int dx, int dy>
Vec Convolve9(const Pixel& p)
{
    return SourceTapSum(p, dx, dy, p.Weights(4)) * p["invSum"];
}

template <int radius, int dx, int dy>
Vec Median(const Pixel& p)
{
    // Each channel is sorted on its own, so the result can be a colour that none of the taps had.
    // The number of taps is 2 * radius + 1, always odd, so index radius is the exact middle.
    return PerChannel([&](int channel) {
        std::vector<double> values;
        for (int i = -radius; i <= radius; ++i)
            values.push_back(p.Source(i * dx, i * dy)[channel]);
        std::sort(values.begin(), values.end());
        return values[radius];
    });
}

template <int radius>
Vec Kuwahara(const Pixel& p)
{
    // In the order in which they win ties.
    constexpr int kQuadrants[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    // Each quadrant includes the centre row and column, so the four overlap there. Radius 2 gives
    // 9 taps per quadrant and a 5x5 window.
    constexpr int kCount = (radius + 1) * (radius + 1);
    Vec best;
    double leastVariance = INFINITY;
    for (const auto& quadrant : kQuadrants) {
        Vec sum, squares;
        for (int i = 0; i < kCount; ++i) {
            const Vec tap =
                p.Source(quadrant[0] * (i % (radius + 1)), quadrant[1] * (i / (radius + 1)));
            sum = sum + tap;
            squares = squares + tap * tap;
        }
        const Vec mean = sum / kCount;
        // Mean of the squares minus the square of the mean, summed over R, G and B so that one
        // quadrant is chosen for the whole colour.
        const double variance = Dot3(squares / kCount - mean * mean, 1);
        // The strict comparison lets the earlier quadrant win a tie, which makes the order of
        // kQuadrants part of the result.
        if (variance < leastVariance) {
            leastVariance = variance;
            best = mean;
        }
    }
    return p.Keep(best);
}

template <int dx, int dy>
Vec ThinFeatureMask(const Pixel& p)
{
    Vec sums[3];
    for (int line = -1; line <= 1; ++line) {
        // Swapping dx and dy steps across the direction, so the three lines lie side by side, each
        // three taps long.
        const auto at = [&](int i) { return p.Source(i * dx + line * dy, i * dy + line * dx); };
        // A line that changes this much along its own length is no even stretch of a feature, and
        // one such line rejects the pixel.
        if (Dot3(Abs(at(-1) - at(0)) + Abs(at(-1) - at(1)), 1) >= 0.35)
            return 0;
        sums[line + 1] = at(-1) + at(0) + at(1);
    }
    // Taking the smaller difference means the middle line must stand out from both neighbours, so
    // a plain edge, which differs on one side only, gives 0. A middle line brighter by 0.03 in
    // each channel gives 0.27 / 3 = 0.09 and is marked, while 0.02 gives 0.06 and is not.
    const double change =
        std::min(Dot3(Abs(sums[1] - sums[0]), 1), Dot3(Abs(sums[1] - sums[2]), 1));
    return change / 3 >= 0.065 ? 1 : 0;
}

template <int dx, int dy>
Vec AntiAliasComposer(const Pixel& p)
{
    const Vec blurred =
        (p.Second() + (p.Second(dy, dx) + p.Second(-dy, -dx)) * p["w1"]) * p["invSum"];
    // A pixel also counts as marked through its neighbours along the direction, read from y behind
    // and z ahead. The sum can exceed 1, so it is clamped before it serves as a mixing weight.
    const double mark = Clamp01(p.Source().x + p.Source(-dx, -dy).y + p.Source(dx, dy).z);
    return Mix(mark, blurred, p.Second());
}

Vec DegrainPass2(const Pixel& p)
{
    // The source is already smoothed by the first pass, while Second is the chain's input, so a
    // strength of 0 returns the untouched picture.
    return Mix(p["strength"], Smoothed(p, 2, p["maxDiff5"]), p.Second());
}

} // namespace

FormulaTable FilterFormulas()
{
    return {
        {"Convolve", [](const Pixel& p) { return BoxSum(p, p.inputs.source) * p["invSum"]; }},
        {"ConvolveH", Convolve9<1, 0>},
        {"ConvolveV", Convolve9<0, 1>},
        {"fxMedianFilter3x3H", Median<1, 1, 0>},
        {"fxMedianFilter3x3V", Median<1, 0, 1>},
        {"fxMedianFilter5x5H", Median<2, 1, 0>},
        {"fxMedianFilter5x5V", Median<2, 0, 1>},
        {"fxMedianFilter7x7H", Median<3, 1, 0>},
        {"fxMedianFilter7x7V", Median<3, 0, 1>},
        {"fxKuwaharaFilter5x5", Kuwahara<2>},
        {"fxKuwaharaFilter7x7", Kuwahara<3>},
        {"fxAntiAliasH", ThinFeatureMask<1, 0>},
        {"fxAntiAliasV", ThinFeatureMask<0, -1>},
        {"fxAntiAliasComposerH", AntiAliasComposer<1, 0>},
        {"fxAntiAliasComposerV", AntiAliasComposer<0, -1>},
        {"fxDegrainPass1", [](const Pixel& p) { return Smoothed(p, 1, p["maxDiff3"]); }},
        {"fxDegrainPass2", DegrainPass2},
    };
}

} // namespace Formulas
