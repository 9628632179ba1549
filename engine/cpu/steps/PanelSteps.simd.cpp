// The host's colour panel: basic correction, look adjustments, tone curves and wheels.
#include "engine/cpu/steps/Hls.h"
#include "engine/cpu/steps/PanelStages.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

/// Exposure and tone as a gain and offset by luma. In the table and the uniforms, x and y are
/// exposure's and z and w are tone's.
struct CurvesByLuma : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.BasicCorrection"};
    static constexpr auto kConstants =
        Constants(kCurveGamma, Xy(kCurveScale, 0), Xy(kCurveOffset, kUpperRow), kSpecularConstants,
                  kTiny, Xy(kCurveOffset, kLowerRow));
    static constexpr float kSaturationRow = kLowerRow;
    // Kept as a pointer to member so that SaturationFlags can read x here and z in CurvesByChannel
    // with the same code.
    static constexpr auto kSaturationCurve = &Color::x;
    // Must stay ahead of the uniforms: default member initialisers run in declaration order, and
    // both read it.
    bool wanted;
    Color below = Uniform("ExposureMin", wanted);
    Color above = Uniform("ExposureMax", wanted);

    // Where tone's line for the region above puts 1 itself: gain times 1 plus offset. With z = 0.5
    // and w = 0.6 the pivot is scaled by 1.1.
    F32 SpecularPivot() const { return above.z + above.w; }

    KESTRINE_SHARED Color Apply(const Color& c, bool tone, const Curves& curves,
                                const Color& lumaWeights) const
    {
        // `tone` picks the gain and offset in z and w over those in x and y. Inside 0..1 the pair
        // comes from one lookup by luma, so the three channels share it.
        const auto line = [&](const Color& pairs) {
            return Mad(tone ? pairs.z : pairs.x, c, tone ? pairs.w : pairs.y);
        };
        const Color gained = line(curves.AtEncodedLuma(c, lumaWeights, kUpperRow));
        // A colour whose smallest channel has left 0..1 is pulled toward its luma until it is back.
        const F32 smallest = MinOfRgb(gained), luma = Clamp01(Dot3(gained, lumaWeights));
        // A pull of 1 changes nothing, and is the result while the smallest channel is in 0..1 and
        // below luma. With luma 0.3 and a smallest channel of -0.2 it is 0.3 / 0.5 = 0.6, and 0.3
        // - 0.5 * 0.6 brings that channel to 0. For a grey, kTiny avoids a division by zero.
        const F32 pull = Max(Rcp(Max(luma - smallest, kTiny)), 0.0f) * (luma - Clamp01(smallest));
        // The incoming channel chooses the region, not its gained value, so one pixel can mix
        // results of the table and of the straight lines.
        return ByRegion(c, line(below), ScaleAbout(gained, luma, pull), line(above));
    }
};

/// Exposure (x) and tone (y) as curves over the channels, which keep the hue.
struct CurvesByChannel : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.BasicCorrection2"};
    static constexpr auto kConstants =
        Constants(kCurveGamma, kCurveScale, kCurveOffset, kSpecularConstants, kTiny,
                  Xy(kCurveScale, 0), Xy(kCurveOffset, kOnlyRow));
    static constexpr float kSaturationRow = kOnlyRow;
    static constexpr auto kSaturationCurve = &Color::z;
    bool wanted;
    F32 exposureAbove = Uniform("ExposureMax", wanted).x;

    // BasicCorrection calls both stages in the same way. A scale of 1 leaves the pivot between 0.8
    // and 0.9.
    float SpecularPivot() const { return 1; }

    KESTRINE_SHARED Color Apply(const Color& c, bool tone, const Curves& curves, const Color&) const
    {
        // What lies outside 0..1: 1.3 leaves 0.3, -0.2 leaves -0.2, and a channel in range leaves
        // 0. Exposure scales the part above 1, while tone adds it back as it is.
        Color excess = c - Clamp01(c);
        if (!tone)
            excess = Select(c, excess, excess * exposureAbove);
        const Color curved = curves.Through(tone ? &Color::y : &Color::x, Encoded(c), kOnlyRow);
        // Uses just the smallest and largest result and places the middle channel in proportion.
        // (0.2, 0.4, 0.6) with new ends 0.1 and 0.9 becomes (0.1, 0.5, 0.9), whatever the curve
        // made of 0.4.
        return RemapRange(c, curved + excess);
    }
};

// `Stage` supplies the step's name and constants, the place of the saturation curve,
// SpecularPivot, and an Apply that serves exposure and tone alike.
template <class Stage>
struct BasicCorrection : Step
{
    static constexpr SStepInfo kInfo = Stage::kInfo;
    static constexpr auto kConstants = Stage::kConstants;
    // Flags 4 and 5 belong to SaturationFlags, hence the jump to 6.
    bool hdr = Flag(0), hasTint = Flag(1), hasExposure = Flag(2), hasTone = Flag(3),
         hasSpecular = Flag(6);
    SaturationFlags saturate{*this};
    Color tint = Uniform("tempTint", hasTint);
    F32 saturation = Uniform("Saturation", saturate.lowers).x;
    Color lumaWeights =
        Uniform("lumaCoeff", hasExposure || hasTone || saturate.raises || saturate.lowers);
    // Specular asks for the stage's uniforms even without tone, because SpecularPivot may read
    // them.
    Stage stage{*this, hasExposure || hasTone || hasSpecular};
    Color prePostScale = Uniform("prePostScale", hdr && (hasTone || hasSpecular));
    F32 hdrExposure = Uniform("HDRExp", hdr&& hasExposure).x;
    F32 specular = Uniform("Specular", hasSpecular).x;
    // Has to cover each path that samples the table. Exposure in HDR is a plain gain and the
    // roll-off a formula, so neither counts.
    Curves curves{*this, (hasExposure && !hdr) || hasTone || saturate.raises};

    Color ToneAndSpecular(const Color& c) const
    {
        // Kept apart from `p` because the highlights are picked by their value ahead of tone: 0.9
        // here gets the weight (0.9 - 0.8) * 5 = 0.5, wherever tone moves it.
        const Color before = hdr ? c * prePostScale.x : c;
        Color p = hasTone ? stage.Apply(before, true, curves, lumaWeights) : before;
        if (hasSpecular)
            p = RollOffSpecular(p, before, stage.SpecularPivot(), specular);
        return hdr ? p * prePostScale.y : p;
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        Color p = c;
        if (hasExposure)
            p = hdr ? p * hdrExposure : stage.Apply(p, false, curves, lumaWeights);
        if (hasTone || hasSpecular)
            p = ToneAndSpecular(p);
        if (hasTint)
            p = p * tint;
        return WithAlpha(saturate.Apply(p, lumaWeights, saturation, curves, Stage::kSaturationRow,
                                        Stage::kSaturationCurve),
                         c);
    }
};

/// Changes the saturation of dull colours most, and spares dark ones and skin.
class Vibrance
{
public:
    static constexpr float kSextants = 6, kSkinSlope = -4, kSkinIntercept = 7;
    static constexpr float kSkinRelief = -0.404761571f, kBoost = 0.833333333f;
    static constexpr float kDarkRamp = 16, kQuarter = 0.25f;
    static constexpr auto kConstants =
        Constants(kHuesOfPrimaries, kSextants, kSkinSlope, kSkinIntercept, kSkinRelief, kBoost,
                  kDarkRamp, -kQuarter);

    // Members are initialised in the order of their declaration, so mSmallest and mLargest must
    // stay declared before the three that derive from them. Black has a saturation of 0, thanks to
    // kTiny.
    explicit Vibrance(const Color& c)
        : mColor(c), mSmallest(Clamp01(MinOfRgb(c))), mLargest(Clamp01(MaxOfRgb(c))),
          mSaturation((mLargest - mSmallest) * Rcp(Max(mLargest, kTiny))),
          mLit(EaseOut(Clamp01(mLargest * kDarkRamp))),
          mMiddling(EaseOut(mSaturation - mSaturation * mSaturation))
    {}

    Color Raise(F32 vibrance) const
    {
        const F32 hue = UnwrappedHue(mColor, mLargest, mLargest - mSmallest);
        const F32 fromMagenta = Fract(hue + 1 / kSextants) * kSextants;
        // Rises from 0 to 1 over the first sextant, stays at 1 up to 1.5 and falls to 0 at 1.75,
        // where 7 - 4 * 1.75 = 0.
        const F32 skinHue = Clamp01(Min(Mad(fromMagenta, kSkinSlope, kSkinIntercept), fromMagenta));
        const F32 skin = (1.0f - mSaturation * mSaturation) * skinHue;
        // Equals vibrance * (1 - skin * (1 - vibrance)). At vibrance 0.5 full skin gets 0.25 and
        // other hues 0.5; at 1 skin is no longer held back here.
        const F32 amount = Mad(vibrance * skin - skin, vibrance, vibrance);
        const F32 boost = Mad(skin, kSkinRelief, kBoost) * amount * (1.0f - mSmallest);
        // For a vibrance up to 1 the boost is at most kBoost, so the divisor stays above 0 and the
        // spread below about 6. A fully saturated colour gets a spread of 1.
        return Apply(Rcp(1.0f - boost * mLit * (1.0f - mSaturation)),
                     Mad(amount * mLit * mMiddling * (1.0f - mLargest), kQuarter, 1.0f));
    }

    Color Lower(F32 vibrance) const
    {
        const F32 loss = -vibrance * mLit;
        // Expects a negative vibrance. At -1, in a lit colour, it leaves s * (1 + s) / 2 of the
        // spread: 0.375 for a saturation of 0.5, and 1 for full saturation.
        const F32 kept = Mad(mSaturation * Mad(mSaturation, 0.5f, 0.5f), loss, vibrance) + 1.0f;
        return Apply(Mad(vibrance, kQuarter, 1.0f) * kept,
                     1.0f - loss * mMiddling * (1.0f - mLargest));
    }

private:
    static F32 EaseOut(F32 v) { return (2.0f - v) * v; }

    /// `spread` scales the distances from the largest channel, and `level` that channel.
    Color Apply(F32 spread, F32 level) const
    {
        // The same as mLargest * level + spread * (mColor - mLargest). With spread 2 and level 1,
        // channels of 0.6 and 0.5 become 0.6 and 0.4.
        return Mad(spread, mColor, mLargest * level - mLargest * spread);
    }

    Color mColor;
    F32 mSmallest, mLargest, mSaturation, mLit, mMiddling;
};

struct LookAdjustments : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.LookAdjustments"};
    static constexpr auto kConstants =
        Constants(kCurveGamma, Xy(kCurveScale, 0), Xy(kCurveOffset, kLowerRow), kTiny,
                  Vibrance::kConstants, ChannelCoordinates(kUpperRow));
    bool hasTints = Flag(0), hasFade = Flag(1), raisesVibrance = Flag(2), lowersVibrance = Flag(3);
    SaturationFlags saturate{*this};
    /// The tints come from the table, but keep their registers.
    Color unusedTints[2] = {Uniform("ShadowTint", false), Uniform("HighlightTint", false)};
    F32 vibrance = Uniform("Vibrance", raisesVibrance || lowersVibrance).x;
    F32 saturation = Uniform("Saturation", saturate.lowers).x;
    Color lumaWeights = Uniform("lumaCoeff");
    // Vibrance is pure arithmetic, so it does not ask for the table.
    Curves curves{*this, hasTints || hasFade || saturate.raises};

    Color Saturated(Color p) const
    {
        if (raisesVibrance)
            p = Vibrance(p).Raise(vibrance);
        else if (lowersVibrance)
            p = Vibrance(p).Lower(vibrance);
        return saturate.Apply(p, lumaWeights, saturation, curves, kLowerRow, &Color::z);
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        OverRange range(c);
        Color p = range.clamped;
        if (hasFade) {
            const Color fade = curves.AtEncodedLuma(p, lumaWeights, kLowerRow);
            p = Mad(fade.x, p, fade.y);
        }
        if (raisesVibrance || lowersVibrance || saturate.raises || saturate.lowers) {
            // Saturation works on the restored colour and can push channels out of 0..1 again, so
            // its result is split anew. The last Restore must use this split and not the first.
            range = OverRange(Saturated(range.Restore(p)));
            p = range.clamped;
        }
        if (hasTints)
            p = curves.ByChannel(Encoded(p), kUpperRow);
        return WithAlpha(range.Restore(p), c);
    }
};

struct ToneCurves : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.ToneCurves"};
    static constexpr auto kConstants = Constants(kCurveGamma, kCurveScale, kCurveOffset, kTiny);
    bool hdr = Flag(0), hasLumaCurve = Flag(1), hasChannelCurves = Flag(2);
    Color prePostScale = Uniform("prePostScale", hdr);
    Curves curves{*this, hasLumaCurve || hasChannelCurves};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const OverRange range(hdr ? c * prePostScale.x : c);
        Color p = range.clamped;
        // The luma curve moves the ends of the colour's range and keeps its hue. The channel
        // curves then start from that result and may shift the hue.
        if (hasLumaCurve)
            p = RemapRange(p, curves.Through(&Color::w, Encoded(p), kOnlyRow));
        if (hasChannelCurves)
            p = curves.ByChannel(Encoded(p), kOnlyRow);
        p = range.Restore(p);
        return WithAlpha(hdr ? p * prePostScale.y : p, c);
    }
};

struct PanelWheels : Step
{
    static constexpr SStepInfo kInfo = {"RiVodez.Wheels"};
    static constexpr auto kConstants =
        Constants(kCurveGamma, ChannelCoordinates(kOnlyRow), kSpecularConstants);
    WheelsStage wheels{*this, true, Flag(0)};
    Curves curves{*this};

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        return WithAlpha(wheels.Apply(c, curves, kOnlyRow), c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(PanelSteps, BasicCorrection<CurvesByLuma>, BasicCorrection<CurvesByChannel>,
                     LookAdjustments, ToneCurves, PanelWheels);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
