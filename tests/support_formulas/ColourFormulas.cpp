// Operators, colour spaces, colour matching and the legalisers.
#include "tests/support_formulas/Common.h"

namespace Formulas {
namespace {

template <bool hasTable, bool hasCube>
Vec Lut(const Pixel& p)
{
    // The clamped colour is scaled and offset into table coordinates; with both tables the 1D
    // result indexes the cube.
    Vec v = Clamp01(p.Source()) * p["__scale1"] + p["__offset1"];
    if (hasTable)
        v = PerChannel([&](int i) { return p.inputs.table.Sample(v[i], 0.5)[i]; });
    if (hasCube)
        v = p.inputs.cube.Sample(v.x, v.y, v.z);
    return p.Keep(Continued(p.Source(), v));
}

Vec ColorSpace(const Pixel& p)
{
    const Matrix m{p["RCoeffs"], p["GCoeffs"], p["BCoeffs"]};
    return p.Keep(m(p.Source()) + Vec(m.row0.w, m.row1.w, m.row2.w));
}

Vec Rec709toPQ(const Pixel& p)
{
    const Matrix toP3{
        {0.822457, 0.177543, 0}, {0.0331932, 0.966807, -2e-7}, {0.017085, 0.0724098, 0.910505}};
    // The inverse of the Rec. 709 transfer curve, mirrored for negative values; its linear part
    // ends at 0.081 = 4.5 * 0.018.
    const Vec light = PerChannel([&](int i) {
        const double v = std::abs(p.Source()[i]);
        return std::copysign(v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45),
                             p.Source()[i]);
    });
    // PQ's 1 stands for 10,000 cd/m2, so dividing by 100 puts a signal of 1 at 100 cd/m2.
    return p.Keep(Pq(toP3(light / 100)));
}

Vec ColorMatch(const Pixel& p)
{
    const Vec powered = SignedPow((p.Source() - p["black"]) * p["inScale"], p["exponent"]);
    // Keep() comes before the last scale and offset, so the alpha goes through them too.
    return p.Keep(powered) * p["outScale"] + p["refBlack"];
}

Vec ColorMatch2(const Pixel& p)
{
    return (p.Keep(SignedPow(p.Source(), p["exponent"])) - p["black"]) * p["scale"] + p["refBlack"];
}

template <bool bandsByLightness>
Vec LabMatch(const Pixel& p)
{
    const Matrix toRgb{
        {4.4679, -3.5873, 0.1193}, {-1.2186, 2.3809, -0.1624}, {0.0497, -0.2439, 1.2045}};
    const Vec lab = kLmsToLab(LogLms(p.Source()));
    const auto band = [&](const std::string& name) {
        return lab * p["gain" + name] + p["offset" + name];
    };
    Vec matched = band("Low");
    if (p.Flag(0)) {
        // The weight of the outer band is 1 at level 0 or 1 and 0 at 0.5: level 0.25 gives half
        // "Low" and half "Mid".
        const double level = Clamp01(bandsByLightness ? lab.x : Dot3(p.Source(), kRec601Luma));
        matched = Mix(std::abs(2 * level - 1), band(level < 0.5 ? "Low" : "High"), band("Mid"));
    }
    // Undoes LogLms(), which takes the logarithm of the response plus 1.
    const Vec logs = Inverse(kLmsToLab)(matched);
    return p.Keep(Clamp01(toRgb(PerChannel([&](int i) { return std::pow(10, logs[i]) - 1; }))));
}

// The matrices, weights and limits of one signal standard. Legalize() scales chroma so that luma
// plus chroma stays within peak, luma minus chroma does not pass below trough, and chroma stays
// within maxChroma.
struct Standard
{
    Matrix toSignal, toRgb;
    double chromaMeasure, signalMeasure, peak, trough, maxChroma;
    bool clampsReduction;
};

Vec Legalize(const Pixel& p, const Standard& s)
{
    const Vec signal = s.toSignal(Clamp01(p.Source()));
    const double y = signal.x, chroma = std::hypot(signal.y, signal.z);
    // Grey has no chroma to reduce, and the division below would be by zero.
    if (chroma == 0)
        return p.Keep(s.toRgb(signal));

    const Vec measures(s.chromaMeasure * chroma, s.signalMeasure * (y + chroma),
                       s.signalMeasure * (1 - y + chroma));
    const double reduction = Dot3(measures, p["clampScale"]) + p["clampScale"].w;
    // Unclamped, a negative reduction lets soft exceed chroma, and then only the limits below hold
    // it.
    const double soft = chroma * (1 - (s.clampsReduction ? Clamp01(reduction) : reduction));
    // With the NTSC numbers, y = 0.9, chroma = 0.3 and no reduction, peak - y = 0.099 is the
    // smallest, so the scale is 0.33.
    const double scale = std::min({soft, s.peak - y, y - s.trough, s.maxChroma}) / chroma;
    return p.Keep(Max(s.toRgb(signal * Vec(1, scale, scale)), 0));
}

Vec LegalizeNtsc(const Pixel& p)
{
    return Legalize(p, {kToYiq, Inverse(kToYiq), 1.2619, 0.5578953, 0.999, -0.297, 0.538, true});
}

Vec LegalizePal(const Pixel& p)
{
    const Matrix toYuv{kRec601Luma, {-0.147, -0.289, 0.436}, {0.615, -0.5151, -0.1}};
    const Matrix toRgb{{1, 0.000039457, 1.139827967},
                       {1, -0.39461016, -0.580500316},
                       {1, 2.031999684, 0.000481376}};
    return Legalize(p, {toYuv, toRgb, 1.3264874579, 0.5701676863, 1.079, -0.214, 1.079, false});
}

} // namespace

// The entries are plain function pointers, so a lambda here cannot capture. In the fade, phase 0
// shows the source and 1 the second picture.
FormulaTable ColourFormulas()
{
    return {
        {"SolidFill", [](const Pixel& p) { return p["FillColor"]; }},
        {"COMPOP_FADE", [](const Pixel& p) { return Mix(p["phase"], p.Second(), p.Source()); }},
        {"COMPOP_LUT1D", Lut<true, false>},
        {"COMPOP_LUT3D", Lut<false, true>},
        {"COMPOP_LUT1D3D", Lut<true, true>},
        {"ColorSpace", ColorSpace},
        {"Linearize", [](const Pixel& p) { return p.Keep(SignedPow(p.Source(), p["Gamma"].x)); }},
        {"Rec709toPQ", Rec709toPQ},
        {"HDRLayer",
         [](const Pixel& p) { return WithAlpha(p.Source() * p["gain"], p["newAlpha"].x); }},
        {"ColorMatch", ColorMatch},
        {"ColorMatch2", ColorMatch2},
        {"ULVARAAutoColorMatch", LabMatch<false>},
        {"ULVARAStereoColorMatch", LabMatch<true>},
        {"fxLegalizeNTSC", LegalizeNtsc},
        {"fxLegalizePAL", LegalizePal},
    };
}

} // namespace Formulas
