// Primaries, curves, wheels, the basic corrections and the look adjustments.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

Vec AscCombined(const Pixel& p)
{
    const Vec powered = SignedPow(p.Source() * p["slope"] + p["offset"], p["power"]);
    // Alpha skips slope, offset and power, and is scaled by the fourth component of the saturation
    // instead.
    return WithAlpha(AboutLuma(powered, {0.2126, 0.7152, 0.0722}, p["saturation"]),
                     p.Source().w * p["saturation"].w);
}

Vec SimplePrimary(const Pixel& p)
{
    // A flag that is off puts in 1, the neutral saturation or gamma, so the order of steps stays
    // the same. The gains and offsets have no flag and apply at all times.
    Vec c = AboutLuma(p.Source(), p["luminance"], p.Flag(1) ? p["presaturation"] : 1);
    c = SignedPow(c * p["pregain"] + p["preoffset"], p.Flag(0) ? p["gamma"] : 1);
    c = c * p["postgain"] + p["postoffset"];
    return p.Keep(AboutLuma(c, p["luminance"], p.Flag(2) ? p["postsaturation"] : 1));
}

Vec MirroredWheels(const Pixel& p)
{
    const Vec c = p.Source();
    // The curve covers 0..1 only, so it is read at the clamped magnitude and scaled by whatever
    // exceeds 1. For -2, a curve that ends at 0.9 gives 1.8, and the next line restores the sign.
    const Vec curved = p.ChannelCurves(Encoded(Clamp01(Abs(c))), 0.5) * Max(Abs(c), 1);
    return p.Keep(PerChannel([&](int i) { return c[i] < 0 ? -curved[i] : curved[i]; }));
}

Vec ThreeRangePrimary(const Pixel& p)
{
    const auto corrected = [&](int range, int gammaFlag, int postFlag) {
        const std::string name = std::array{"Low", "Mid", "High"}[range];
        Vec c = AboutLuma(p.Source(), p["luminance"], p["saturationLMH"][range]);
        c = c * p["gain" + name] + p["offset" + name];
        c = SignedPow(c, p.Flag(gammaFlag) ? p["gamma" + name] : 1);
        return AboutLuma(c, p["luminance"], p.Flag(postFlag) ? p["postSaturationLMH"][range] : 1);
    };
    // Without flag 0 there is no split into ranges: flag 4 applies the low range's settings to the
    // whole picture, with flags 5 and 6 for its gamma and saturation, and without it the source
    // passes unchanged.
    if (!p.Flag(0))
        return p.Flag(4) ? p.Keep(corrected(0, 5, 6)) : p.Source();
    // The three curves give each range's share at this luma. The shares are not normalised here,
    // so curves that do not sum to 1 change the brightness.
    const Vec w = p.Curves(Dot3(p.Source(), p["luminance"]), 0.0625);
    return p.Keep(w.x * corrected(0, 1, 7) + w.y * corrected(1, 2, 8) + w.z * corrected(2, 3, 9));
}

Vec RgbCurves(const Pixel& p)
{
    const Vec c = Clamp01(p.Source());
    const double luma = Dot3(c, p["luminance"]);
    // The luma is at least 0 after the clamp, so the divisor does not fall below 1/2048 and black
    // yields a finite ratio.
    const double ratio = p.Curves(luma, 0.0625).w / std::max(luma * 4095 / 4096 + 1.0 / 2048, 1e-8);
    return WithAlpha(p.ChannelCurves(Clamp01(c * ratio), 0.0625), c.w);
}

Vec HueSatCurve(const Pixel& p)
{
    const Vec range = p["rangeScaleOffset"];
    // The hue selects the point on the curve, and rangeScaleOffset turns the stored value into a
    // saturation factor: x scales, y shifts.
    const double factor = p.Curves(Hls(p.Source(), p.inputs.onCpu).x, 0.0625).x * range.x + range.y;
    return p.Keep(AboutLuma(p.Source(), p["luminance"], factor));
}

// Moves the extremes of c to those of mapped and keeps the middle channel's relative place. For c
// = (0.2, 0.4, 0.6) and mapped extremes 0.1 and 0.9, the middle channel sits at 0.5 and becomes
// 0.5. A grey has no spread, so it takes the minimum of mapped.
Vec Respaced(Vec c, Vec mapped)
{
    const Vec position = (c - Min3(c)) / std::max(Max3(c) - Min3(c), kTiny);
    return Mix(position, Max3(mapped), Min3(mapped));
}

Vec ThroughOneCurve(const Pixel& p, Vec c, int component)
{
    return PerChannel([&](int i) { return p.Curves(Encoded(c)[i], 0.5)[component]; });
}

Vec PrePostScale(const Pixel& p, int hdrFlag)
{
    return p.Flag(hdrFlag) ? p["prePostScale"] : 1;
}

Vec ToneCurves(const Pixel& p)
{
    // The x of the scale brings the signal into the curves' range and y takes it back at the end.
    // The unclamped v is kept because Continued needs it beside the curved value.
    const Vec v = p.Source() * PrePostScale(p, 0).x;
    Vec m = Clamp01(v);
    if (p.Flag(1))
        m = Respaced(m, ThroughOneCurve(p, m, 3));
    if (p.Flag(2))
        m = p.ChannelCurves(Encoded(m), 0.5);
    return p.Keep(Continued(v, m) * PrePostScale(p, 0).y);
}

Vec ByRange(Vec v, Vec below, Vec inside, Vec above)
{
    // Each channel chooses for itself. Exactly 0 counts as inside and exactly 1 as above.
    return PerChannel([&](int i) { return v[i] < 0 ? below[i] : v[i] < 1 ? inside[i] : above[i]; });
}

Vec RolledOff(Vec c, Vec before, Vec slope, Vec targetScale)
{
    // The roll-off starts where the value before the step passes 0.8 and is complete at 1. With
    // before 0.9, c 0.9, slope 0 and a scale of 1, the weight is 0.5, the target 0.85 and the
    // result 0.875. A slope of 1 leaves c alone.
    const Vec weight = Clamp01((before - 0.8) / 0.2);
    return Mix(weight, Mix(slope, c, Mix(weight, 0.9, 0.8) * targetScale), c);
}

Vec ColourWheels(const Pixel& p, int hdrFlag, double row)
{
    const Vec v = p.Source() * PrePostScale(p, hdrFlag).x;
    // The curve serves only 0..1; outside it straight lines with their own gain and offset take
    // over. The choice goes by v, the value before the wheels.
    Vec c =
        ByRange(v, v * p["WheelsMinGain"] + p["WheelsMinOffset"], p.ChannelCurves(Encoded(v), row),
                v * p["WheelsMaxGain"] + p["WheelsMaxOffset"]);
    if (p.Flag(hdrFlag))
        c = RolledOff(c, v, p["Specular"], p["specOffset"]);
    return p.Keep(c * PrePostScale(p, hdrFlag).y);
}

Vec CurvesAtLuma(const Pixel& p, Vec c, double row)
{
    return p.Curves(Encoded(Dot3(c, p["lumaCoeff"])).x, row);
}

// Flag 4 boosts through the table, else flag 5 reduces.
Vec SaturationStage(const Pixel& p, Vec c, double row, int component)
{
    if (!p.Flag(4))
        return p.Flag(5) ? AboutLuma(c, p["lumaCoeff"], p["Saturation"].x) : c;
    const double luma = Dot3(c, p["lumaCoeff"]);
    // How much of the room between luma and the limit on its side, 0 or 1, each channel uses up.
    // At luma 0.5 a channel of 0.75 uses 0.25 / 0.5 = 0.5. The largest of the three is looked up
    // in the table.
    const Vec used = PerChannel([&](int i) {
        return std::abs(c[i] - luma) / std::max(c[i] < luma ? luma : 1 - luma, kTiny);
    });
    return AboutLuma(c, p["lumaCoeff"], p.Curves(Max3(used), row)[component]);
}

// The stage is 0 for exposure and 1 for tone.
Vec LumaGainStep(const Pixel& p, Vec c, int stage)
{
    // Gain and offset lie in pairs: exposure reads x and y, tone reads z and w. The curve table
    // and the ExposureMin and ExposureMax parameters share this layout.
    const auto line = [&](Vec pairs) { return c * pairs[2 * stage] + pairs[2 * stage + 1]; };
    const Vec gained = line(CurvesAtLuma(p, c, 0.25));
    const double luma = Clamp01(Dot3(gained, p["lumaCoeff"]));
    // Pulls the colour towards its luma just enough to lift a negative channel to 0. With luma 0.3
    // and a lowest channel of -0.1, k is 0.3 / 0.4 = 0.75 and that channel lands on 0.3 - 0.75 *
    // 0.4 = 0.
    const double k = (luma - Clamp01(Min3(gained))) / std::max(luma - Min3(gained), kTiny);
    return ByRange(c, line(p["ExposureMin"]), Mix(k, gained, luma), line(p["ExposureMax"]));
}

Vec RatioPreservingStep(const Pixel& p, Vec c, int stage)
{
    const double gain = stage == 0 ? p["ExposureMax"].x : 1;
    // What lies outside 0..1 is added back to the curve's value: negatives as they are, the excess
    // over 1 times the gain. With a gain of 2, 1.5 adds 1.
    return Respaced(c, ThroughOneCurve(p, c, stage) + ByRange(c, c, 0, (c - 1) * gain));
}

template <bool byLuma>
Vec BasicCorrection(const Pixel& p)
{
    const auto step = byLuma ? LumaGainStep : RatioPreservingStep;
    Vec c = p.Source();
    // The order is fixed: exposure, tone and roll-off, colour temperature, saturation. Flag 0
    // matters only together with flag 2 and replaces the exposure curve by a plain factor.
    if (p.Flag(2))
        c = p.Flag(0) ? c * p["HDRExp"].x : step(p, c, 0);
    if (p.Flag(3) || p.Flag(6)) {
        const Vec before = c * PrePostScale(p, 0).x;
        c = p.Flag(3) ? step(p, before, 1) : before;
        // The roll-off is weighted by the value before the tone step, so before must not be
        // overwritten. In the luma variant the target scale is ExposureMax's tone line taken at 1,
        // the level that white reaches.
        if (p.Flag(6))
            c = RolledOff(c, before, p["Specular"].x,
                          byLuma ? p["ExposureMax"].z + p["ExposureMax"].w : 1);
        c = c * PrePostScale(p, 0).y;
    }
    if (p.Flag(1))
        c = c * p["tempTint"];
    return p.Keep(byLuma ? SaturationStage(p, c, 0.75, 0) : SaturationStage(p, c, 0.5, 2));
}

Vec WithVibrance(Vec c, double v, bool raise)
{
    const double low = Clamp01(Min3(c)), high = Clamp01(Max3(c));
    const double s = (high - low) / std::max(high, kTiny);
    // Rises to 1 by a maximum of 1/16 and so fades the effect out near black. The next line peaks
    // at a saturation of 0.5, where it is 0.4375, and is 0 for greys and full colours.
    const double dark = 1 - std::pow(1 - Clamp01(16 * high), 2);
    const double mid = 1 - std::pow(1 - s * (1 - s), 2);
    if (!raise) {
        const double gain = (1 + 0.25 * v) * (1 + v - v * dark * s * (s + 1) / 2);
        return gain * (c - high) + high * (1 + v * dark * mid * (1 - high));
    }

    // A colour wholly below 0 reaches its clamped maximum in no channel and counts as blue.
    const double degrees = Max3(c) < 0 ? 240 : 360 * Hls(Clamp01(c)).x;
    // Full at hues from 0 to 30 degrees, falling to 0 at 45, and rising again from 300 to 360.
    // Both 37.5 and 330 degrees give 0.5.
    const double skin = degrees >= 300 ? (degrees - 300) / 60 : Clamp01((45 - degrees) / 15);
    const double protection = (1 - s * s) * skin;
    // Under full protection the amount drops from v to v * v, so 0.5 becomes 0.25; 0 and 1 are not
    // changed.
    const double amount = v + protection * v * (v - 1);
    const double k = (0.833333333 - 0.404761571 * protection) * amount * (1 - low);
    return (c - high) / (1 - dark * k * (1 - s)) +
           high * (1 + dark * amount * mid * (1 - high) / 4);
}

Vec LookAdjustments(const Pixel& p)
{
    Vec c = p.Source();
    // Two values run side by side: inside is the clamped colour for the table steps, c the one
    // with its overshoot. Vibrance and saturation need the full colour, so the two are joined
    // before them and inside is clamped anew afterwards.
    Vec inside = Clamp01(c);
    if (p.Flag(1)) {
        const Vec fade = CurvesAtLuma(p, inside, 0.75);
        inside = inside * fade.x + fade.y;
    }
    if (p.Flag(2) || p.Flag(3) || p.Flag(4) || p.Flag(5)) {
        c = Continued(c, inside);
        if (p.Flag(2) || p.Flag(3))
            c = WithVibrance(c, p["Vibrance"].x, p.Flag(2));
        c = SaturationStage(p, c, 0.75, 2);
        inside = Clamp01(c);
    }
    if (p.Flag(0))
        inside = p.ChannelCurves(Encoded(inside), 0.25);
    return p.Keep(Continued(c, inside));
}

Vec SecondaryLayer(const Pixel& p)
{
    Vec c = p.Flag(0) ? ColourWheels(p, 1, 0.25) : p.Source();
    if (p.Flag(2))
        c = c * p["tempTint"];
    if (p.Flag(3)) {
        c = c * PrePostScale(p, 1).x;
        const Vec ends = p["contrastMinMax"];
        // Unlike in the other steps, the table's value is a factor on the colour. All channels
        // inside 0..1 share the one read at their luma, while those outside take the fixed end
        // factors.
        c = c * ByRange(c, ends.x, CurvesAtLuma(p, c, 0.25).w, ends.y) * PrePostScale(p, 1).y;
    }
    return p.Keep(SaturationStage(p, c, 0.75, 0));
}

} // namespace

FormulaTable GradingFormulas()
{
    return {
        {"ASCCombined", AscCombined},
        {"Gain", [](const Pixel& p) { return p.Source() * p["gain"]; }},
        {"ULVARAGainOffset",
         [](const Pixel& p) { return p.Keep(p.Source() * p["gain"] + p["offset"]); }},
        {"ULVARASimplePrimary", SimplePrimary},
        {"Wheels", MirroredWheels},
        {"ULVARAPrimary", ThreeRangePrimary},
        {"PrimaryRGBCurves", RgbCurves},
        {"HueSatCurve", HueSatCurve},
        {"RiVodezToneCurves", ToneCurves},
        {"RiVodezWheels", [](const Pixel& p) { return ColourWheels(p, 0, 0.5); }},
        {"RiVodezBasicCorrection", BasicCorrection<true>},
        {"RiVodezBasicCorrection2", BasicCorrection<false>},
        {"RiVodezLookAdjustments", LookAdjustments},
        {"RiVodezSecondaryLayer", SecondaryLayer},
    };
}

} // namespace Formulas
