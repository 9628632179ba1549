// Neighbourhood statistics that smooth a picture: the detection and blurring of thin stair-stepped
// features, a directional degrain, separable medians and Kuwahara filters.
//
// Rows count downwards here, from the picture's top; the GPU's frames count them upwards, so its
// kernels name the taps of the filters that are not symmetric in y with the opposite dy.
#include "engine/cpu/steps/Taps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

/// The texel at `along` on the line `across` of a feature along kAxis. Lines run along x for
/// Horizontal and along y for Vertical.
template <Axis kAxis>
KESTRINE_INLINE Color OnLine(const Block& b, int along, int across)
{
    return kAxis == Axis::Horizontal ? b.Source(along, across) : b.Source(across, along);
}

/// 1 for a pixel of a thin feature along kAxis: three lines that are each smooth, the middle one
/// clearly different from both of the others.
template <Axis kAxis>
struct ThinFeatureMark : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kAxis == Axis::Horizontal ? "fxAntiAliasH" : "fxAntiAliasV", .reach = 1};
    static constexpr auto kConstants = [] {
        if constexpr (kAxis == Axis::Horizontal)
            return Constants(Xyzw(-1, -1, 0, -1), Xyzw(1, -1, -1, 0), Xyzw(1, 0, -1, 1),
                             Xyzw(0, 1, 1, 1), 0.35, 0.065);
        else
            return Constants(Xyzw(-1, -1, -1, 0), Xyzw(-1, 1, 0, -1), Xyzw(0, 1, 1, -1),
                             Xyzw(1, 0, 1, 1), 0.35, 0.065);
    }();
    static constexpr float kSmooth = 0.35f, kContrast = 0.065f;

    Color Shade(const Block& b) const
    {
        F32 mark = Splat<F32>(1.0f);
        Color sums[3];
#pragma GCC unroll 3
        for (int line = -1; line <= 1; ++line) {
            const Color first = OnLine<kAxis>(b, -1, line);
            const Color middle = OnLine<kAxis>(b, 0, line), last = OnLine<kAxis>(b, 1, line);
            const F32 roughness = Dot3(Abs(first - middle) + Abs(first - last), 1.0f);
            // A NaN is never smooth, but always contrasts.
            mark = mark * Lt(roughness, Splat<F32>(kSmooth));
            sums[line + 1] = (first + middle) + last;
        }
        const float third = 1.0f / 3;
        const F32 before = third * Dot3(Abs(sums[1] - sums[0]), 1.0f);
        const F32 after = third * Dot3(Abs(sums[1] - sums[2]), 1.0f);
        mark = mark * Ge(before, Splat<F32>(kContrast)) * Ge(after, Splat<F32>(kContrast));
        return ToColor(mark);
    }
};

/// Blurs the picture on unit 1 across the features marked on unit 0, where the pixel or one of
/// its two neighbours along the feature is marked.
template <Axis kAxis>
struct ThinFeatureBlur : Step
{
    static constexpr SStepInfo kInfo = {.name = kAxis == Axis::Horizontal ? "fxAntiAliasComposerH"
                                                                          : "fxAntiAliasComposerV",
                                        .reach = 1,
                                        .readsSecond = true};
    static constexpr auto kConstants = [] {
        if constexpr (kAxis == Axis::Horizontal)
            return Constants(Xyzw(1, -1, 0, 0), Xyzw(-1, 0, 1, 0));
        else
            return Constants(Xyzw(1, -1, 0, 0), Xyzw(0, -1, 0, 1));
    }();
    Color w1 = Uniform("w1");
    Color invSum = Uniform("invSum");

    Color Shade(const Block& b) const
    {
        const auto image = [&](int across) {
            return kAxis == Axis::Horizontal ? b.Second(0, across) : b.Second(across, 0);
        };
        const Color s = b.Second();
        const Color blurred = Mad(w1, image(-1), Mad(w1, image(1), s)) * invSum;
        const F32 marked =
            Clamp01((b.Source().x + OnLine<kAxis>(b, -1, 0).y) + OnLine<kAxis>(b, 1, 0).z);
        return Lerp(marked, blurred, s);
    }
};

/// The four lines through the pixel, as pairs of opposite directions.
inline constexpr int kLines[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};

/// Averages the pixel with those lines through it whose texels lie within `maxDiff` of each other
/// in brightness; the allowed spread goes from x on dark lines to y on bright ones.
template <int kRadius>
KESTRINE_INLINE Color AverageSmoothLines(const Block& b, const Color& maxDiff)
{
    constexpr SStepConstant kDetail = Xyz(0.9, 1.0, 0.8);
    constexpr float kLumaShare = 1.0f / (2 * kRadius + 1);
    constexpr SStepConstant kLuma = Xyz(0.299 * kLumaShare, 0.587 * kLumaShare, 0.114 * kLumaShare);
    const Color c = b.Source();
    const F32 ownDetail = Dot3(c, kDetail), ownLuma = Dot3(c, kLuma);
    Color sum = c;
    F32 accepted{};
#pragma GCC unroll 4
    for (const auto& [dx, dy] : kLines) {
        Color line{};
        F32 least = ownDetail, most = ownDetail;
#pragma GCC unroll 4
        for (int i = -kRadius; i <= kRadius; ++i) {
            if (i == 0)
                continue;
            const Color tap = b.Source(i * dx, i * dy);
            line = line + tap;
            const F32 detail = Dot3(tap, kDetail);
            least = Min(least, detail);
            most = Max(most, detail);
        }
        const F32 luma = Clamp01(Dot3(line, kLuma) + ownLuma);
        const F32 ok = Lt(most - least, Lerp(luma, maxDiff.y, maxDiff.x));
        accepted = accepted + ok;
        sum = Mad(ok, line, sum);
    }
    return sum * Rcp(Mad(accepted, 2.0f * kRadius, 1.0f));
}

struct DegrainPass1 : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxDegrainPass1", .reach = 1};
    static constexpr auto kConstants =
        Constants(Xyzw(-1, -1, 0, -1), Xyzw(1, -1, -1, 0), Xyzw(1, 0, -1, 1), Xyzw(0, 1, 1, 1),
                  Xyz(0.9, 1.0, 0.8), Xyz(0.0996666667, 0.1956666667, 0.038));
    Color maxDiff3 = Uniform("maxDiff3");

    Color Shade(const Block& b) const { return AverageSmoothLines<1>(b, maxDiff3); }
};

/// The same over two texels each way, mixed by `strength` with the picture on unit 1.
struct DegrainPass2 : Step
{
    static constexpr SStepInfo kInfo = {.name = "fxDegrainPass2", .reach = 2, .readsSecond = true};
    static constexpr auto kConstants =
        Constants(Xyzw(-2, -2, 0, -2), Xyzw(2, -2, -1, -1), Xyzw(0, -1, 1, -1), Xyzw(-2, 0, -1, 0),
                  Xyzw(1, 0, 2, 0), Xyzw(-1, 1, 0, 1), Xyzw(1, 1, -2, 2), Xyzw(0, 2, 2, 2),
                  Xyz(0.9, 1.0, 0.8), Xyz(0.0598, 0.1174, 0.0228));
    Color maxDiff5 = Uniform("maxDiff5");
    Color strength = Uniform("strength");

    Color Shade(const Block& b) const
    {
        return Lerp(strength, AverageSmoothLines<2>(b, maxDiff5), b.Second());
    }
};

/// The middle one of 2 * kRadius + 1 values, by exchanges: after kRadius bubbling passes the
/// largest kRadius values are at the end, and the median is the largest of the rest.
template <int kRadius>
KESTRINE_INLINE Color MiddleOf(Color (&values)[2 * kRadius + 1])
{
    constexpr int kCount = 2 * kRadius + 1;
#pragma GCC unroll 3
    for (int pass = 0; pass < kRadius; ++pass)
#pragma GCC unroll 6
        for (int i = 0; i + 1 < kCount - pass; ++i) {
            const Color low = Min(values[i], values[i + 1]);
            values[i + 1] = Max(values[i], values[i + 1]);
            values[i] = low;
        }
    Color median = values[0];
#pragma GCC unroll 6
    for (int i = 1; i < kCount - kRadius; ++i)
        median = Max(median, values[i]);
    return median;
}

template <int kRadius, Axis kAxis>
struct Median : Step
{
    static constexpr const char* kNames[3][2] = {{"fxMedianFilter(3x3)H", "fxMedianFilter(3x3)V"},
                                                 {"fxMedianFilter(5x5)H", "fxMedianFilter(5x5)V"},
                                                 {"fxMedianFilter(7x7)H", "fxMedianFilter(7x7)V"}};
    static constexpr SStepInfo kInfo = {
        .name = kNames[kRadius - 1][kAxis == Axis::Horizontal ? 0 : 1], .reach = kRadius};
    static constexpr SStepConstant kOffsets[3][2] = {{Xyzw(-1, 0, 1, 0), Xyzw(0, -1, 0, 1)},
                                                     {Xyzw(1, 0, 2, 0), Xyzw(0, 1, 0, 2)},
                                                     {Xyzw(3, 2, 1, 0), Xyzw(0, 1, 2, 3)}};
    static constexpr auto kConstants =
        Constants(kOffsets[kRadius - 1][kAxis == Axis::Horizontal ? 0 : 1]);

    Color Shade(const Block& b) const
    {
        Color taps[2 * kRadius + 1];
#pragma GCC unroll 7
        for (int i = -kRadius; i <= kRadius; ++i)
            taps[i + kRadius] = TapAlong<kAxis>(b, i);
        return MiddleOf<kRadius>(taps);
    }
};

/// The tap offsets of the Kuwahara quadrants, two to a register: above left, above right, below
/// right and below left, each row by row from its top left tap.
template <int kRadius>
constexpr auto QuadrantTapOffsets()
{
    constexpr int kSide = kRadius + 1;
    ConstantList<2 * kSide * kSide> all{};
    const int corners[4][2] = {{-kRadius, -kRadius}, {0, -kRadius}, {0, 0}, {-kRadius, 0}};
    int next = 0;
    for (const auto& [left, top] : corners)
        for (int y = top; y < top + kSide; ++y)
            for (int x = left; x < left + kSide; x += 2)
                all.items[next++] = Xyzw(float(x), float(y), float(x + 1), float(y));
    return all;
}

/// The mean colour of the quadrant of least variance among four that share the pixel, so that
/// an edge through the pixel stays sharp. Ties go to the quadrant right of the pixel and above it,
/// then to those above it.
template <int kRadius>
struct Kuwahara : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kRadius == 2 ? "fxKuwaharaFilter(5x5)" : "fxKuwaharaFilter(7x7)", .reach = kRadius};
    static constexpr auto kConstants = [] {
        if constexpr (kRadius == 2)
            return Constants(Xyzw(2, -2, 0, -1), Xyzw(-1, -1, -1, 0), Xyzw(-1, 1, 0, 1),
                             Xyzw(1, 1, 1, 0), Xyzw(1, -1, 1, -2), Xyzw(0, -2, -1, -2),
                             Xyzw(-2, -2, -2, -1), Xyzw(-2, 0, -2, 1), Xyzw(-2, 2, -1, 2),
                             Xyzw(0, 2, 1, 2), Xyzw(2, 2, 2, 1), Xyzw(2, 0, 2, -1));
        else
            return QuadrantTapOffsets<kRadius>();
    }();
    static constexpr int kSide = kRadius + 1;

    /// The quadrant's mean colour, with its variance in place of alpha.
    KESTRINE_INLINE Color MeanAndVariance(const Block& b, int sx, int sy) const
    {
        constexpr float kShare = 1.0f / (kSide * kSide);
        Color sum{};
#pragma GCC unroll 16
        for (int i = 0; i < kSide * kSide; ++i)
            sum = sum + b.Source(sx * (i % kSide), sy * (i / kSide));
        const Color mean = sum * kShare;
        Color squares{};
#pragma GCC unroll 16
        for (int i = 0; i < kSide * kSide; ++i) {
            const Color d = mean - b.Source(sx * (i % kSide), sy * (i / kSide));
            squares = Mad(d, d, squares);
        }
        return WithAlpha(mean, ((squares.x + squares.y) + squares.z) * kShare);
    }

    Color Shade(const Block& b) const
    {
        const Color a = MeanAndVariance(b, -1, -1), bq = MeanAndVariance(b, 1, -1);
        const Color c = MeanAndVariance(b, -1, 1), d = MeanAndVariance(b, 1, 1);
        const Color ab = Lerp(Lt(a.w, bq.w), a, bq);
        const Color cd = Lerp(Lt(c.w, d.w), c, d);
        return WithAlpha(Lerp(Lt(cd.w, ab.w), cd, ab), b.Source());
    }
};

} // namespace

KESTRINE_STEP_FAMILY(SmoothingSteps, ThinFeatureMark<Axis::Horizontal>,
                     ThinFeatureMark<Axis::Vertical>, ThinFeatureBlur<Axis::Horizontal>,
                     ThinFeatureBlur<Axis::Vertical>, DegrainPass1, DegrainPass2,
                     Median<1, Axis::Horizontal>, Median<1, Axis::Vertical>,
                     Median<2, Axis::Horizontal>, Median<2, Axis::Vertical>,
                     Median<3, Axis::Horizontal>, Median<3, Axis::Vertical>, Kuwahara<2>,
                     Kuwahara<3>);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
