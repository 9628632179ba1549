// The grading steps that have no GPU kernel of their own.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

// Indexed by the range's number; the name completes a parameter's, as in "gainLow".
const std::string kRanges[] = {"Low", "Mid", "High", "Custom"};

/// A correction, given the range's name as its parameters carry it.
using Correction = Vec (*)(const Pixel&, const std::string& range);

// With an empty range the parameter is plain "gain". Gain, Contrast and Offset treat alpha like
// the colours; OverRanges() puts the source's alpha back afterwards.
Vec Gain(const Pixel& p, const std::string& range)
{
    return p.Source() * p["gain" + range];
}

Vec Contrast(const Pixel& p, const std::string& range)
{
    return p.Source() * p["contrast" + range] + p["negPivot" + range + "CM1"];
}

Vec Offset(const Pixel& p, const std::string& range)
{
    return p.Source() + p["offset" + range];
}

Vec SaturationGain(const Pixel& p, const std::string& range)
{
    return p.Keep(AboutLuma(p.Source(), p["luminance"], p["saturation" + range]) *
                  p["gain" + range]);
}

/// The textbook way back from hue, lightness and saturation.
Vec Shifted(Vec colour, Vec shift)
{
    const Vec hls = Hls(colour, true) + shift;
    const double lightness = Clamp01(hls.y);
    const double reach = Clamp01(hls.z) * std::min(lightness, 1 - lightness);
    return PerChannel([&](int i) {
        // The offsets 12, 8 and 4 set red, green and blue a third of a turn apart. Hue 0,
        // lightness 0.5 and saturation 1 give k = 0, 8, 4 and so red 1, green 0, blue 0.
        const double k = std::fmod(12 * (hls.x - std::floor(hls.x)) + (12 - 4 * i), 12);
        return lightness - reach * std::clamp(std::min(k - 3, 9 - k), -1.0, 1.0);
    });
}

Vec HlsShift(const Pixel& p, const std::string&)
{
    return p.Keep(Shifted(p.Source(), p["shift"]));
}

double CustomWeight(const Pixel& p)
{
    // Judged on the 3 x 3 blur of the source, not on the pixel alone, which steadies the weight
    // against noise.
    return RangeWeight(p, BoxSum(p, p.inputs.source) * p["invSum"]);
}

/// `correct` takes the range's number.
Vec OverRanges(const Pixel& p, Vec lumaWeights, bool withCustom,
               const std::function<Vec(int)>& correct)
{
    // Ranges are chosen by the source's luma, even when `correct` works on a colour that has been
    // changed already. With rcpLowMid 4, midHigh 0.6 and rcpOneMinusMidHigh 2.5, luma 0.1 is 0.6
    // low and 0.4 middle, and luma 0.8 is half middle and half high.
    const double luma = Dot3(p.Source(), lumaWeights);
    const double low = Clamp01(1 - luma * p["rcpLowMid"].x);
    const double high = Clamp01(luma - p["midHigh"].x) * p["rcpOneMinusMidHigh"].x;
    const Vec sum = low * correct(0) + Clamp01(1 - low - high) * correct(1) + high * correct(2);
    return p.Keep(withCustom ? Mix(CustomWeight(p), correct(3), sum) : sum);
}

// The correction is a template parameter, not an argument, so that each one yields a function of
// the type that FormulaTable holds.
template <Correction correct>
Vec Everywhere(const Pixel& p)
{
    return correct(p, "");
}

template <Correction correct>
Vec ByLuma(const Pixel& p)
{
    return OverRanges(p, correct == SaturationGain ? p["luminance"] : kRec601Luma, false,
                      [&](int range) { return correct(p, kRanges[range]); });
}

template <Correction correct>
Vec WithinRange(const Pixel& p)
{
    return Mix(CustomWeight(p), correct(p, ""), p.Source());
}

// `c` is the colour to shift, which may differ from the source. The parameters hold one component
// per range: component 2 of the "H" parameter is the hue shift of the high range.
Vec ShiftedByRange(const Pixel& p, Vec c, bool withCustom)
{
    const std::string name = withCustom ? "shiftLoMidHiCu_" : "shiftLoMidHi_";
    return OverRanges(p, kRec601Luma, withCustom, [&](int i) {
        return Shifted(c, {p[name + "H"][i], p[name + "L"][i], p[name + "S"][i]});
    });
}

Vec ContrastByRange(const Pixel& p, Vec c, bool withCustom)
{
    return OverRanges(p, kRec601Luma, withCustom, [&](int i) {
        return (c - 0.5) * p["contrastGain" + kRanges[i]] + p["offsetGain" + kRanges[i]];
    });
}

template <bool withCustom>
Vec Grading(const Pixel& p)
{
    // Contrast goes first. Shifted() works on the clamped colour, so swapping the two steps
    // changes the result.
    return ShiftedByRange(p, ContrastByRange(p, p.Source(), withCustom), withCustom);
}

Vec Grading3(const Pixel& p)
{
    // Here one parameter holds the saturations of the ranges, component 3 being the custom one's.
    return OverRanges(p, p["luminance"], true, [&](int i) {
        return AboutLuma(p.Source(), p["luminance"], p["saturation"][i]) *
                   p["contrastGain" + kRanges[i]] +
               p["offsetGainMPivotCG" + kRanges[i]];
    });
}

Vec LogC(const Pixel& p, Vec sensor)
{
    const Vec x =
        (sensor + 0.0039063096 - p["blackSignalParam"]) * p["graySignalRcp"] + p["blackOffset"];
    return PerChannel([&](int i) {
        const auto of = [&](const char* name) { return p[name][i]; };
        // Logarithmic above the cut and linear below, as the logarithm would run off towards minus
        // infinity near zero.
        const double curve =
            x[i] > of("cutPointParam") ? std::log10(x[i]) : x[i] * of("linSlope") + of("linOffset");
        const double code = std::max(curve * of("encodingGain") + of("encodingOffset"), 0.0);
        // Codes up to 0.8 pass unchanged, as do all when maxValueGT1 is below 0.5.
        if (code <= 0.8 || of("maxValueGT1") < 0.5)
            return code;
        // A cubic Hermite curve from 0.8 at t = 0 to 1 at t = 1 rolls off the highlights. Where
        // maxValueM08Rcp is 1 / maxValueM08, it starts with slope 1 and joins the codes below
        // without a kink.
        const double t = (code - 0.8) * of("maxValueM08Rcp"), t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * 0.8 + (t3 - 2 * t2 + t) * of("maxValueM08") +
               (3 * t2 - 2 * t3) + (t2 - t3) * of("negMaxValueM08") * of("dSqr");
    });
}

Vec LogCOfRgb(const Pixel& p)
{
    const Matrix toWideGamut{p["wgMatrixR0"], p["wgMatrixR1"], p["wgMatrixR2"]};
    return p.Keep(LogC(p, toWideGamut(p.Source()) * p["invPrescale"]));
}

Vec ToLab(const Pixel& p)
{
    // The alpha is given up to carry the luma of the unclamped source.
    return WithAlpha(kLmsToLab(LogLms(p.Source())), Dot3(p.Source(), kRec601Luma));
}

Vec FloatingWindow(const Pixel& p)
{
    const Vec ramps = p["rcpHeightAA"];
    // The edges slant from "windowXZ" at the top to "windowYW" at the bottom. Their y and z
    // components are the left and right edges, with ramps.y and ramps.z as steepness; the
    // difference of the two ramps is 1 between the edges and 0 outside.
    const Vec edges = Mix((p.y + 0.5) * ramps.x, p["windowYW"], p["windowXZ"]);
    const Vec past = Clamp01((p.x + 0.5 - edges) * ramps);
    return p.Keep(p.Source() * Clamp01(past.y - past.z));
}

Vec BadTexture(const Pixel& p)
{
    // Squares of 32 pixels: where the parity is 0 the pixel is pure red, elsewhere green and blue
    // ramp up, as 33 / 64 at (32, 0). The product is an integer until the division by 64.0.
    const double pink = (p.x / 32 + p.y / 32) % 2 * (p.x % 64 + p.y % 64 + 1) / 64.0;
    return {1, pink, pink, 1};
}

/// From the cameras' published parameters, where those are known.
double Decoded(int curve, double v)
{
    // Film density: 0.002 per 10-bit code over a gamma of 0.6, so that code `white` gives 1.
    const auto film = [&](double white) { return std::pow(10, (v * 1023 - white) * 0.002 / 0.6); };
    switch (curve) {
    case 1:
        return film(685);
    case 2:
        return (v < 0.131292 ? 0.20196704683223102 * v + 0.11414264595906015
                             : 0.19758246872708593 * std::pow(10, (v - 0.391007) / 0.24719) +
                                   0.12307694519940461) -
               0.140659344;
    case 3:
        return v < 0.1496582 ? (v * 1.0350064004795805 - 0.04378604) * 0.18 - 0.00937677
                             : (std::pow(10, (v - 0.385537) / 0.24719) - 0.0520932) * 0.18;
    case 4:
        return 0.9 * (std::pow(10, 2.69097816644789 * v - 1.6631777765388724) - 0.037584);
    case 5: {
        // Rescales so that code 95 gives 0 and code 685 still gives 1.
        const double black = std::pow(10, (95 - 685) * 0.002 / 0.6);
        return (film(685) - black) / (1 - black);
    }
    case 6:
        return 2.2229302449168147 * std::pow(10, (v - 1) * 1023 / 510) - 0.04874942991681485;
    case 7:
        return 1.0089187265738195 * film(680.066) - 0.008918726573819558;
    case 8:
        return Pow(v, 2.2);
    default:
        return v;
    }
}

/// The input LUT's 1D table is `table`, the output LUT's is `second`; they share the cube.
Vec ColorSpace(const Pixel& p)
{
    const auto lut = [&](Vec c, const Picture& table, const std::string& unit, int cubeFlag) {
        c = c * p["__scale" + unit] + p["__offset" + unit];
        // The table runs when there is no cube, or ahead of the cube when the next flag asks for
        // it.
        if (!p.Flag(cubeFlag) || p.Flag(cubeFlag + 1))
            c = PerChannel([&](int i) { return table.Sample(c[i], 0.5)[i]; });
        return p.Flag(cubeFlag) ? p.inputs.cube.Sample(c.x, c.y, c.z) : c;
    };
    // The order is input LUT, decoding, exposure, matrix, output LUT. Only decoding has no flag; a
    // mode outside 1 to 8 leaves the colour alone.
    Vec c = p.Flag(4) ? lut(p.Source(), p.inputs.table, "6", 5) : p.Source();
    c = PerChannel([&](int i) { return Decoded(p.inputs.mode, c[i]); });
    if (p.Flag(7))
        c = c * p["Exposure"] + p["BlackLevel"];
    const Matrix m{p["matrixR"], p["matrixG"], p["matrixB"]};
    if (p.Flag(1))
        c = m(c) + Vec(m.row0.w, m.row1.w, m.row2.w);
    return p.Keep(p.Flag(0) ? lut(c, p.inputs.second, "3", 2) : c);
}

Vec ColorToAlpha(const Pixel& p)
{
    const Vec products = p.Source() * p["desatCoeffs"];
    return WithAlpha(p.Source(), Clamp01(Dot3(products, 1) + products.w));
}

} // namespace

FormulaTable CpuOnlyFormulas()
{
    return {
        {"GainLMH", ByLuma<Gain>},
        {"GainRange", WithinRange<Gain>},
        {"Contrast", Everywhere<Contrast>},
        {"ContrastLMH", ByLuma<Contrast>},
        {"ContrastRange", WithinRange<Contrast>},
        {"Offset", Everywhere<Offset>},
        {"OffsetLMH", ByLuma<Offset>},
        {"OffsetRange", WithinRange<Offset>},
        {"SaturationGain", Everywhere<SaturationGain>},
        {"SaturationGainLMH", ByLuma<SaturationGain>},
        {"SaturationGainRange", WithinRange<SaturationGain>},
        {"HLS", Everywhere<HlsShift>},
        {"HLSLMH", [](const Pixel& p) { return ShiftedByRange(p, p.Source(), false); }},
        {"HLSRange", WithinRange<HlsShift>},
        {"SimpleGrading", Grading<false>},
        {"Grading", Grading<true>},
        {"Grading2",
         [](const Pixel& p) {
             // The reverse of "Grading": the shift first, then contrast. Both still choose their
             // ranges by the source.
             return ContrastByRange(p, ShiftedByRange(p, p.Source(), true), true);
         }},
        {"Grading3", Grading3},
        {"Gamma", [](const Pixel& p) { return p.Keep(SignedPow(p.Source(), p["gamma"])); }},
        {"ColorToAlpha", ColorToAlpha},
        {"AlexaLogCRGB", LogCOfRgb},
        {"AlexaLogCRGBA", [](const Pixel& p) { return LogC(p, p.Source()); }},
        {"RGBtoLalphabeta", ToLab},
        {"FloatingWindow", FloatingWindow},
        {"ULVARABadTexture", BadTexture},
        {"ULVARAColorSpace", ColorSpace},
    };
}

} // namespace Formulas
