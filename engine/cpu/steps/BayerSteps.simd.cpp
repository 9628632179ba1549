// Steps on raw Bayer mosaics: the white-balance gain of each photosite, the bilinear (LQ), the
// gradient-corrected (SQ) and the two-pass, edge-directed (HQ) demosaic, and the removal of lone
// coloured pixels that demosaicing leaves behind.
//
// A mosaic arrives on unit 0 as one channel, its first row being the picture's top row. A pattern
// names the colours of the photosites at (even x, even y), (odd x, even y), (even x, odd y) and
// (odd x, odd y).
#include "engine/cpu/steps/Hls.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

/// Negative on even columns, positive on odd ones: frac(floor(x) / 2) - 1/4.
KESTRINE_INLINE F32 ColumnParity(const Block& b)
{
    return Fract(Floor(b.X()) * 0.5f) - 0.25f;
}

KESTRINE_INLINE F32 RowParity(const Block& b)
{
    return Fract(Floor(b.Y()) * 0.5f) - 0.25f;
}

/// The value of each parity class: at (even, even), (odd, even), (even, odd) and (odd, odd).
template <class T>
KESTRINE_INLINE T ByParity(const Block& b, const T& evenEven, const T& oddEven, const T& evenOdd,
                           const T& oddOdd)
{
    const F32 column = ColumnParity(b);
    return Select(RowParity(b), Select(column, evenEven, oddEven), Select(column, evenOdd, oddOdd));
}

enum class Site
{
    Red,
    Blue,
    GreenInRedRow,
    GreenInBlueRow,
};

struct SPatternSites
{
    const char* lqName;
    const char* sqName;
    Site sites[4]; ///< By parity class, in the order of ByParity.
};

constexpr SPatternSites kPatterns[] = {
    {"LQDeBayerGBRG",
     "SQDeBayerGBRG",
     {Site::GreenInBlueRow, Site::Blue, Site::Red, Site::GreenInRedRow}},
    {"LQDeBayerBGGR",
     "SQDeBayerBGGR",
     {Site::Blue, Site::GreenInBlueRow, Site::GreenInRedRow, Site::Red}},
    {"LQDeBayerRGGB",
     "SQDeBayerRGGB",
     {Site::Red, Site::GreenInRedRow, Site::GreenInBlueRow, Site::Blue}},
    {"LQDeBayerGRBG",
     "SQDeBayerGRBG",
     {Site::GreenInRedRow, Site::Red, Site::Blue, Site::GreenInBlueRow}},
};

/// The photosites around the pixel, named as in the kernels' formulas.
struct Neighbourhood
{
    KESTRINE_INLINE explicit Neighbourhood(const Block& b)
        : c(b.Sample()), n1(b.Sample(0, 1)), w(b.Sample(-1, 0)), n2(b.Sample(0, -1)),
          e(b.Sample(1, 0)), d1(b.Sample(-1, 1)), d2(b.Sample(-1, -1)), d3(b.Sample(1, -1)),
          d4(b.Sample(1, 1))
    {}

    F32 c, n1, w, n2, e, d1, d2, d3, d4;
};

/// The second neighbours, two photosites away along the axes.
struct FarNeighbours
{
    KESTRINE_INLINE explicit FarNeighbours(const Block& b)
        : s1(b.Sample(0, 2)), s2(b.Sample(-2, 0)), s3(b.Sample(0, -2)), s4(b.Sample(2, 0))
    {}

    F32 s1, s2, s3, s4;
};

/// The colour of each kind of photosite, from its own value and three interpolations: `across`
/// is green at a red or blue site, `opposite` the other of red and blue there, and `alongRow` and
/// `alongColumn` the colours of a green site's horizontal and vertical neighbours.
struct Candidates
{
    F32 own, across, opposite, alongRow, alongColumn;

    KESTRINE_INLINE Color At(Site site) const
    {
        const F32 one = Mov(1.0f);
        if (site == Site::Red)
            return Color{own, across, opposite, one};
        if (site == Site::Blue)
            return Color{opposite, across, own, one};
        if (site == Site::GreenInRedRow)
            return Color{alongRow, own, alongColumn, one};
        return Color{alongColumn, own, alongRow, one};
    }

    KESTRINE_INLINE Color For(const Block& b, const SPatternSites& pattern) const
    {
        return ByParity(b, At(pattern.sites[0]), At(pattern.sites[1]), At(pattern.sites[2]),
                        At(pattern.sites[3]));
    }
};

inline constexpr auto kNeighbourOffsets =
    Constants(Xyzw(0, 1, -1, 1), Xyzw(-1, 0, -1, -1), Xyzw(0, -1, 1, -1), Xyzw(1, 0, 1, 1));
inline constexpr auto kFarOffsets = Constants(Xyzw(0, 2, -2, 0), Xyzw(0, -2, 2, 0));

/// Multiplies each photosite by the gain of its parity class. The result is in every colour
/// channel, so that whatever channel a destination keeps holds it.
struct RawGain : Step
{
    static constexpr SStepInfo kInfo = {.name = "RAWGain", .channels = 1};
    Color gain4 = Uniform("gain4");

    Color Shade(const Block& b) const
    {
        const F32 gained = b.Sample() * ByParity(b, gain4.x, gain4.y, gain4.z, gain4.w);
        return Color{gained, gained, gained, Mov(1.0f)};
    }
};

template <int kPattern>
struct BilinearDebayer : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kPatterns[kPattern].lqName, .reach = 1, .channels = 1};
    static constexpr auto kConstants = Constants(kNeighbourOffsets, Xyzw(0.5, 0.25, 0.5, 0.25));

    Color Shade(const Block& b) const
    {
        const Neighbourhood v(b);
        const F32 horizontal = v.w + v.e, vertical = v.n1 + v.n2;
        const Candidates colours{.own = v.c,
                                 .across = horizontal * 0.25f + vertical * 0.25f,
                                 .opposite = ((v.d1 + v.d2) + (v.d3 + v.d4)) * 0.25f,
                                 .alongRow = horizontal * 0.5f,
                                 .alongColumn = vertical * 0.5f};
        return colours.For(b, kPatterns[kPattern]);
    }
};

/// Linear 5x5 kernels that correct each interpolation by the gradient of the photosite's own
/// colour. The weights of each add up to 1.
template <int kPattern>
struct GradientDebayer : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kPatterns[kPattern].sqName, .reach = 2, .channels = 1};
    static constexpr auto kConstants =
        Constants(kNeighbourOffsets, kFarOffsets, -0.125, Xyzw(0, 0.5, 0, 0.5),
                  Xyzw(0.5, 0, 0.5, 0), Xyzw(0.0625, -0.125, 0.0625, -0.125),
                  Xyzw(-0.125, 0.0625, -0.125, 0.0625), -0.1875, Xyzw(0.5, 0.625, 0.625, 0.75));

    Color Shade(const Block& b) const
    {
        const Neighbourhood v(b);
        const FarNeighbours s(b);
        const F32 direct = (v.n1 + v.w) + (v.n2 + v.e);
        const F32 diagonal = (v.d1 + v.d2) + (v.d3 + v.d4);
        const F32 farRow = s.s2 + s.s4, farColumn = s.s1 + s.s3;
        const F32 farAll = farColumn + farRow;
        const F32 rowSum =
            (v.w + v.e) * 0.5f - diagonal * 0.125f - farRow * 0.125f + farColumn * 0.0625f;
        const F32 columnSum =
            (v.n1 + v.n2) * 0.5f - diagonal * 0.125f - farColumn * 0.125f + farRow * 0.0625f;
        const Candidates colours{.own = v.c,
                                 .across = Mad(v.c, 0.5f, direct * 0.25f - farAll * 0.125f),
                                 .opposite = Mad(v.c, 0.75f, diagonal * 0.25f - farAll * 0.1875f),
                                 .alongRow = Mad(v.c, 0.625f, rowSum),
                                 .alongColumn = Mad(v.c, 0.625f, columnSum)};
        return colours.For(b, kPatterns[kPattern]);
    }
};

/// The first pass of the HQ demosaic: green everywhere, chosen between a vertical and a
/// horizontal estimate by their gradients, and the parity codes of the site for the second pass.
/// `kColourSitesAgree` is true where the red and blue sites are those whose column and row
/// parities are equal (RGGB and BGGR).
template <bool kColourSitesAgree>
struct EdgeDirectedGreen : Step
{
    static constexpr SStepInfo kInfo = {
        .name = kColourSitesAgree ? "HQDeBayerCG" : "HQDeBayerGC", .reach = 2, .channels = 1};
    static constexpr auto kConstants = [] {
        constexpr auto taps = Constants(Xyzw(0, 1, -1, 0), Xyzw(0, -1, 1, 0), Xyzw(0, 2, -2, 0),
                                        Xyzw(0, -2, 2, 0), 0.0125, -0.125);
        // The second form binds one constant fewer.
        if constexpr (kColourSitesAgree)
            return Constants(taps, -0.25);
        else
            return taps;
    }();

    Color Shade(const Block& b) const
    {
        const F32 m0 = b.Sample();
        const F32 down = b.Sample(0, 1), up = b.Sample(0, -1);
        const F32 left = b.Sample(-1, 0), right = b.Sample(1, 0);
        const F32 down2 = b.Sample(0, 2), up2 = b.Sample(0, -2);
        const F32 left2 = b.Sample(-2, 0), right2 = b.Sample(2, 0);

        const F32 curveV = (m0 - down2) + (m0 - up2), curveH = (m0 - left2) + (m0 - right2);
        const F32 gV = Mad(curveV, 0.25f, down * 0.5f + up * 0.5f);
        const F32 gH = Mad(curveH, 0.25f, left * 0.5f + right * 0.5f);
        const F32 gA = gV * 0.5f + gH * 0.5f;
        const F32 gradientV = Abs(curveV) + Abs(down - up);
        const F32 gradientH = Abs(curveH) + Abs(left - right);
        const F32 threshold = ((down2 + down) * 0.0125f + (left2 + left) * 0.0125f) +
                              ((up2 + up) * 0.0125f + (right2 + right) * 0.0125f);
        const F32 difference = gradientV - gradientH;
        const F32 green = Select(Abs(difference) - threshold, gA, Select(difference, gV, gH));

        const F32 ex = Fract(Floor(b.X()) * 0.5f), ey = Fract(Floor(b.Y()) * 0.5f);
        const F32 agree = (ex - ey) * (ex - ey) - 0.125f;
        if constexpr (kColourSitesAgree)
            return Color{m0, Select(agree, green, m0), 0.25f - ex, ey - 0.25f};
        else
            return Color{m0, Select(agree, m0, green), ex - 0.25f, ey - 0.25f};
    }
};

/// The second pass: red and blue from their differences to green, spread horizontally,
/// vertically or diagonally. `kRedInEvenRows` is true for RGGB and GRBG.
template <bool kRedInEvenRows>
struct ColourDifferences : Step
{
    static constexpr SStepInfo kInfo = {.name = kRedInEvenRows ? "HQDeBayerRB" : "HQDeBayerBR",
                                        .reach = 1};
    static constexpr auto kConstants =
        Constants(Xyzw(-1, -1, 0, 0), Xyzw(0, 0, 1, 1), Xyzw(1, 1, -1, -1));

    Color Shade(const Block& b) const
    {
        const auto d = [&](int dx, int dy) {
            const Color t = b.Source(dx, dy);
            return t.x - t.y;
        };
        const Color own = b.Source();
        const F32 g = own.y;
        const F32 h = Clamp01(g + (d(-1, 0) * 0.5f + d(1, 0) * 0.5f));
        const F32 v = Clamp01(g + (d(0, -1) * 0.5f + d(0, 1) * 0.5f));
        const F32 diagonal =
            (d(-1, -1) * 0.25f + d(1, -1) * 0.25f) + (d(-1, 1) * 0.25f + d(1, 1) * 0.25f);
        const F32 dd = Clamp01(g + diagonal);
        const F32 one = Mov(1.0f);
        // By the signs of the column code z and the row code w, as (z, w).
        const Color negNeg = kRedInEvenRows ? Color{h, g, v, one} : Color{v, g, h, one};
        const Color negPos = kRedInEvenRows ? Color{dd, g, own.x, one} : Color{own.x, g, dd, one};
        const Color posNeg = kRedInEvenRows ? Color{own.x, g, dd, one} : Color{dd, g, own.x, one};
        const Color posPos = kRedInEvenRows ? Color{v, g, h, one} : Color{h, g, v, one};
        return Select(own.z, Select(own.w, negNeg, negPos), Select(own.w, posNeg, posPos));
    }
};

/// A mosaic without a pattern: its one channel everywhere, alpha included.
struct NoDebayer : Step
{
    static constexpr SStepInfo kInfo = {.name = "DeBayerNONE", .channels = 1};

    Color Shade(const Block& b) const
    {
        const F32 m0 = b.Sample();
        return Color{m0, m0, m0, m0};
    }
};

/// Scores each pixel: high where it is saturated and has little green.
struct ArtifactScore : Step
{
    static constexpr SStepInfo kInfo = {"ArtifactRemoverPass1"};
    static constexpr auto kConstants = Constants(kTiny, kLightnessSpan);

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const F32 score = (1.0f - c.y) + ToHls(c).z;
        return Color{score, score, score, score};
    }
};

/// Replaces a pixel whose score exceeds each of its four neighbours' by 0.08 or more with one
/// sixth of itself and five sixths of their mean. Unit 0 holds the scores, unit 1 the picture.
struct ArtifactRemoval : Step
{
    static constexpr SStepInfo kInfo = {
        .name = "ArtifactRemoverPass2", .reach = 1, .readsSecond = true};
    static constexpr float kOwnShare = 0.16666666666f;
    static constexpr auto kConstants =
        Constants(Xyzw(-1, 0, 0, -1), Xyzw(0, 1, 1, 0), 0.08, kOwnShare);

    Color Shade(const Block& b) const
    {
        const F32 own = b.Source().x;
        // A NaN difference counts as standing out.
        const auto below = [&](F32 neighbour) { return Lt(own - neighbour, Splat<F32>(0.08f)); };
        const F32 unlike = (below(b.Source(-1, 0).x) + below(b.Source(0, -1).y)) +
                           (below(b.Source(0, 1).z) + below(b.Source(1, 0).w));
        const F32 keep = Clamp01(Clamp01(unlike) + kOwnShare);
        const Color c1 = b.Second();
        const Color mean =
            ((b.Second(0, 1) + b.Second(1, 0)) + (b.Second(-1, 0) + b.Second(0, -1))) * 0.25f;
        return WithAlpha(Lerp(keep, c1, mean), c1);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(BayerSteps, RawGain, BilinearDebayer<0>, BilinearDebayer<1>,
                     BilinearDebayer<2>, BilinearDebayer<3>, GradientDebayer<0>, GradientDebayer<1>,
                     GradientDebayer<2>, GradientDebayer<3>, EdgeDirectedGreen<true>,
                     EdgeDirectedGreen<false>, ColourDifferences<true>, ColourDifferences<false>,
                     NoDebayer, ArtifactScore, ArtifactRemoval);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
