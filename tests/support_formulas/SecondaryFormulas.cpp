// Steps that select a range of hue, lightness and saturation.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

// The three curve weights for hue, lightness and saturation multiply, so a single weight of 0
// makes the key 0 before inversion. `invert` blends towards 1 - key: a key of 0.75 becomes 0.25 at
// 1 and 0.5 at 0.5. On the CPU each channel follows its own component of `invert`; otherwise x
// serves all four.
Vec Key(const Pixel& p, Vec colour)
{
    const Vec weights = p.ChannelCurves(Hls(colour, p.inputs.onCpu), 0.125);
    const double key = weights.x * weights.y * weights.z;
    return Mix(p.inputs.onCpu ? p["invert"] : p["invert"].x, 1 - key, key);
}

// The key stands in all four channels.
Vec SecondaryKey(const Pixel& p)
{
    const Vec c =
        p.Flag(0) ? Mix(p["strength"], Smoothed(p, 2, p["maxDiff5"]), p.Source()) : p.Source();
    return Key(p, p.Flag(1) ? Pq(c) : Encoded(c));
}

Vec Pass2(const Pixel& p)
{
    return WithAlpha(p.Second(),
                     Key(p, Mix(p["strength"], Smoothed(p, 2, p["maxDiff5"]), p.Second())).x);
}

// Filters the key, which travels in alpha: along x in SecondaryPass3, along y in SecondaryPass4.
double BlurredKey(const Pixel& p, int dx, int dy)
{
    const Vec w = p["weights"];
    return SourceTapSum(p, dx, dy, {w.x, w.y, w.z, w.w}).w * p["invSum"].w;
}

Vec Pass4(const Pixel& p)
{
    Vec c = AboutLuma(p.Source(), p["luminance"], p["saturation"]);
    c = AboutLuma(SignedPow(c * p["gain"] + p["offset"], p["gamma"]), p["luminance"],
                  p["postSaturation"]);
    // A key of 0 gives this colour and a key of 1 the graded `c`; between them the two blend.
    const Vec outside = p.Source() * p["outsideA"] + p["outsideB"];
    return WithAlpha(Mix(BlurredKey(p, 0, 1), c, outside), p.Second().w);
}

Vec BlurInRange(const Pixel& p)
{
    // The range test looks at the second frame, while the blur takes its taps from the source.
    // Weight 0 leaves the second frame's pixel as it is.
    const double weight = RangeWeight(p, BoxSum(p, p.inputs.second) * p["invSumRange"]);
    return Mix(weight, SourceTapSum(p, 0, 1, p.Weights(4)) * p["invSum"], p.Second());
}

} // namespace

FormulaTable SecondaryFormulas()
{
    return {
        {"RiVodezSecondaryKey", SecondaryKey},
        {"SecondaryPass1", [](const Pixel& p) { return Smoothed(p, 1, p["maxDiff3"]); }},
        {"SecondaryPass2", Pass2},
        {"SecondaryPass3",
         [](const Pixel& p) { return WithAlpha(p.Source(), BlurredKey(p, 1, 0)); }},
        {"SecondaryPass4", Pass4},
        {"GaussianBlurRange", BlurInRange},
    };
}

} // namespace Formulas
