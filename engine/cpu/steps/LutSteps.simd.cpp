// The steps that apply lookup tables, and the colour-space step with its camera curves.
#include "engine/cpu/steps/ColorMath.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

/// A 1D table, a cube, both in that order on consecutive units, or nothing.
struct Lut : Step
{
    // These three must stay above the tables, whose initialisers read them: members are
    // initialised in the order of declaration.
    uint32_t unit;
    bool hasCurves;
    bool hasCube;
    SVMTexture curves = Table(unit, VMTextureTarget::Table1D, hasCurves);
    // With curves on unit 3 the cube is on 4; without curves the cube takes 3 itself.
    SVMTexture cube = Table(hasCurves ? unit + 1 : unit, VMTextureTarget::Table3D, hasCube);

    /// Takes table coordinates. The result's alpha means nothing.
    Color Apply(Color c) const
    {
        // Each channel is looked up at its own coordinate and keeps its own component of the
        // result. No scale follows, so the curves must already yield coordinates for the cube.
        if (hasCurves)
            c = Color{Tex1D(curves, c.x).x, Tex1D(curves, c.y).y, Tex1D(curves, c.z).z};
        return hasCube ? Tex3D(cube, c) : c;
    }
};

template <bool kHasCurves, bool kHasCube>
struct LutStep : Step
{
    static constexpr SStepInfo kInfo = {!kHasCube    ? "ULVARA.LUT.1D"
                                        : kHasCurves ? "ULVARA.LUT.1D3D"
                                                     : "ULVARA.LUT.3D"};
    Color scale = Uniform("__scale1");
    Color offset = Uniform("__offset1");
    // Unit 1 holds the curves, or the cube if there are no curves; with both, the cube is on unit
    // 2.
    Lut lut{*this, 1, kHasCurves, kHasCube};

    Color Shade(const Block& b) const
    {
        const OverRange c(b.Source());
        // Scale and offset turn a colour into table coordinates. For 32 entries, 31/32 and 1/64
        // would send 0 to the centre of the first texel and 1 to 63/64, the centre of the last.
        return WithAlpha(c.Restore(lut.Apply(Mad(c.clamped, scale, offset))), c.original);
    }
};

struct GainOffset : Step
{
    static constexpr SStepInfo kInfo = {"ULVARA.GainOffset"};
    Color gain = Uniform("gain");
    Color offset = Uniform("offset");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        // Nothing is clamped: 0.5 with a gain of 2 and an offset of 0.1 leaves as 1.1.
        return WithAlpha(Mad(c, gain, offset), c);
    }
};

/// In the order of CUlColorCurveManager's list.
enum class InputCurve : uint32_t
{
    // The run's mode is converted straight to this enum, so the order is part of the interface,
    // and a new curve belongs at the end. A mode beyond the list leaves the colour as it is, like
    // Linear.
    Linear,
    Arriscan,
    LogCV2,
    LogCV3,
    SLog,
    Cineon,
    RedLog,
    Panalog,
    JpegGamma
};

/// slope * v + offset.
struct Line
{
    float slope, offset;

    KESTRINE_INLINE Color operator()(const Color& v) const { return Mad(v, slope, offset); }
    // Gives two constants, slope first, so a Line takes two consecutive registers in
    // BindInputCurve.
    constexpr auto Both() const { return Constants(slope, offset); }
};

constexpr float kLogBase = 10;
// A code of 685/1023, about 0.6696, makes the exponent 0 and so the antilog 1.
constexpr Line kFilmExponent = {3.41, -2.283333333333333};
constexpr Line kLogCV2Exponent = {4.0454776414541715, -1.581809267056543};
constexpr Line kLogCV2Upper = {0.19758246872708593, 0.12307694519940461};
constexpr Line kLogCV2Toe = {0.20196704683223102, 0.11414264595906015};
// At the cut, the toe and the upper part both come to about 0.14066, which the offset brings to 0.
// These values depend on one another: changing one alone puts a step in the curve.
constexpr float kLogCV2Cut = 0.131292, kLogCV2Offset = -0.140659344;
constexpr Line kLogCV3Exponent = {4.0454776414541715, -1.5596813134533167};
constexpr Line kLogCV3Toe = {1.0350064004795805, -0.04378604};
// Here both branches come to about 0.1111, before kLogCV3Scale is applied.
constexpr float kLogCV3Cut = 0.1496582;
constexpr Line kLogCV3Scale = {0.18, -0.00937677};
constexpr Line kSLogExponent = {2.69097816644789, -1.6631777765388724};
constexpr Line kSLogScale = {0.9, -0.0338256};
// Maps film black to 0 and white to 1: a code of 95/1023 has an antilog of about 0.0108, which
// this line takes to 0, and the antilog of 1 at 685/1023 stays 1.
constexpr Line kCineonScale = {1.0109156157307528, -0.0109156157307529};
constexpr float kRedLogSlope = 2.0058823529411764;
constexpr Line kRedLogScale = {2.2229302449168147, -0.04874942991681485};
constexpr Line kPanalogExponent = {3.41, -2.2668866666666667};
constexpr Line kPanalogScale = {1.0089187265738195, -0.008918726573819558};
constexpr float kJpegGamma = 2.2;

/// Loads the constants of the run's curve, each curve's into registers of their own.
InputCurve BindInputCurve(NativeKernelBinder& binder)
{
    using enum InputCurve;
    const InputCurve curve{binder.GetMode()};
    // A list that isn't wanted is still passed on, with a count of 0.
    const auto load = [&](bool wanted, const auto& list) {
        binder.BindConstants(list.items, wanted ? list.kCount : 0);
    };
    load(curve != Linear, ConstantsAt(32, kLogBase));
    load(curve == Arriscan || curve == Cineon, ConstantsAt(33, kFilmExponent.Both()));
    // The lists lie end to end: these eight constants fill 35 to 42 and LogCV3 starts at 43. A
    // constant added to one list would overlap the next unless the later ones move.
    load(curve == LogCV2, ConstantsAt(35, kLogCV2Exponent.Both(), kLogCV2Upper.Both(),
                                      kLogCV2Toe.Both(), kLogCV2Cut, kLogCV2Offset));
    load(curve == LogCV3, ConstantsAt(43, kLogCV3Exponent.Both(), kLogCV3Toe.Both(), kLogCV3Cut,
                                      kLogCV3Scale.Both()));
    load(curve == SLog, ConstantsAt(50, kSLogExponent.Both(), kSLogScale.Both()));
    load(curve == Cineon, ConstantsAt(54, kCineonScale.Both()));
    load(curve == RedLog, ConstantsAt(56, kRedLogSlope, kRedLogScale.Both()));
    load(curve == Panalog, ConstantsAt(59, kPanalogExponent.Both(), kPanalogScale.Both()));
    load(curve == JpegGamma, ConstantsAt(63, kJpegGamma));
    return curve;
}

Color ToLinear(InputCurve curve, const Color& v)
{
    const auto antilog = [](const Color& exponent) { return PowRgb(kLogBase, exponent); };
    switch (curve) {
    case InputCurve::Arriscan:
        return antilog(kFilmExponent(v));
    case InputCurve::LogCV2:
        // Chosen per channel, so one pixel can use the toe in blue and the upper part in red. The
        // offset applies to both branches and so stands outside the Select.
        return Select(v - kLogCV2Cut, kLogCV2Toe(v), kLogCV2Upper(antilog(kLogCV2Exponent(v)))) +
               kLogCV2Offset;
    case InputCurve::LogCV3:
        return kLogCV3Scale(Select(v - kLogCV3Cut, kLogCV3Toe(v), antilog(kLogCV3Exponent(v))));
    case InputCurve::SLog:
        return kSLogScale(antilog(kSLogExponent(v)));
    case InputCurve::Cineon:
        return kCineonScale(antilog(kFilmExponent(v)));
    case InputCurve::RedLog:
        // A code of 1 gives an exponent of 0, an antilog of 1 and a result of about 2.174, so the
        // output isn't confined to 0..1.
        return kRedLogScale(antilog((v - 1.0f) * kRedLogSlope));
    case InputCurve::Panalog:
        return kPanalogScale(antilog(kPanalogExponent(v)));
    case InputCurve::JpegGamma:
        return PowRgb(v, kJpegGamma);
    default:
        return v;
    }
}

struct ColorSpace : Step
{
    static constexpr SStepInfo kInfo = {"ULVARA.ColorSpace"};
    // The flags must come before the uniforms and tables, whose initialisers read them.
    bool hasOutputLut = Flag(0), hasMatrix = Flag(1), outputIsCube = Flag(2),
         outputIsShaped = Flag(3);
    bool hasInputLut = Flag(4), inputIsCube = Flag(5), inputIsShaped = Flag(6),
         hasExposure = Flag(7);
    Color outputScale = Uniform("__scale3", hasOutputLut);
    Color outputOffset = Uniform("__offset3", hasOutputLut);
    Color exposure = Uniform("Exposure", hasExposure);
    Color blackLevel = Uniform("BlackLevel", hasExposure);
    Color matrix[3] = {Uniform("matrixR", hasMatrix), Uniform("matrixG", hasMatrix),
                       Uniform("matrixB", hasMatrix)};
    Color inputScale = Uniform("__scale6", hasInputLut);
    Color inputOffset = Uniform("__offset6", hasInputLut);
    Lut inputLut = LutOn(6, hasInputLut, inputIsCube, inputIsShaped);
    Lut outputLut = LutOn(3, hasOutputLut, outputIsCube, outputIsShaped);
    InputCurve curve = BindInputCurve(*binder);

    Lut LutOn(uint32_t unit, bool used, bool isCube, bool isShaped) const
    {
        // A plain 1D table gives curves only, a cube without shaping gives the cube only, and a
        // shaped cube gives both. On unit 6 a shaped cube thus has its curves on 6 and the cube on
        // 7. An unused table gives neither.
        return {*this, unit, used && (!isCube || isShaped), used && isCube};
    }

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        Color p = c;
        if (hasInputLut)
            p = inputLut.Apply(Mad(p, inputScale, inputOffset));
        // Runs after the input table, as the curve expects its output, and before exposure and
        // matrix, which then work on the linearised values. Linear passes the colour through.
        p = ToLinear(curve, p);
        if (hasExposure)
            p = Mad(p, exposure, blackLevel);
        if (hasMatrix)
            p = TransformAffine(p, matrix);
        if (hasOutputLut)
            p = outputLut.Apply(Mad(p, outputScale, outputOffset));
        // The tables leave a meaningless alpha, so the source's is put back last.
        return WithAlpha(p, c);
    }
};

} // namespace

KESTRINE_STEP_FAMILY(LutSteps, LutStep<true, false>, LutStep<false, true>, LutStep<true, true>,
                     GainOffset, ColorSpace);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
