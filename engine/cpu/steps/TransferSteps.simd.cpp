// Transfer functions: a power law, the perceptual quantiser and the Alexa's LogC.
#include "engine/cpu/steps/ColorMath.h"
#include "engine/cpu/steps/PerceptualQuantiser.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {
namespace {

struct Linearize : Step
{
    static constexpr SStepInfo kInfo = {"Linearize"};
    F32 gamma = Uniform("Gamma").x;

    Color Shade(const Block& b) const { return SignedPowRgb(b.Source(), gamma); }
};

struct Rec709ToPq : Step
{
    static constexpr SStepInfo kInfo = {"Rec709toPQ"};
    // These undo the Rec.709 curve: the toe slope is 1 / 4.5, the scale 1 / 1.099 and the exponent
    // 1 / 0.45. At the cut both branches give about 0.018, so changing one constant alone opens a
    // step there.
    static constexpr float kCut = 0.081f, kToeSlope = 0.22222222222222f;
    static constexpr float kOffset = 0.099f, kScale = 0.909918107f, kExponent = 2.22222222222222f;
    static constexpr auto kPrimaries =
        Constants(Xyz(0.822457, 0.177543, 0), Xyz(0.0331932, 0.966807, -2e-7),
                  Xyz(0.017085, 0.0724098, 0.910505));
    /// Video white is 100 of the quantiser's 10,000 cd/m2.
    static constexpr float kWhite = 0.01f;
    static constexpr auto kConstants = Constants(kCut, kToeSlope, kOffset, kScale, kExponent,
                                                 kPrimaries, kPqConstants, -kWhite, kWhite);

    Color Shade(const Block& b) const
    {
        // The curve works on magnitudes, because a power of a negative base is undefined. The sign
        // comes back below, where Select takes its second argument for a negative first one and so
        // also applies the white scale. A signal of 1 gives (1 + 0.099) * 0.9099 = 1, then 0.01
        // for the quantiser.
        const Color c = b.Source(), signal = Abs(c);
        const Color light = Select(signal - kCut, signal * kToeSlope,
                                   PowRgb((signal + kOffset) * kScale, kExponent));
        return WithAlpha(EncodePq(Transform(light * Select(c, -kWhite, kWhite), kPrimaries)), c);
    }
};

constexpr float kShoulderStart = 0.8f;
constexpr float kSensorBlack = 0.0039063096f;
constexpr auto kLogCConstants = Constants(kLog10Of2, kShoulderStart, kSensorBlack);

struct LogC : Step
{
    Color cut = Uniform("cutPointParam");
    Color blackSignal = Uniform("blackSignalParam");
    Color blackOffset = Uniform("blackOffset");
    Color toeSlope = Uniform("linSlope");
    Color toeOffset = Uniform("linOffset");
    Color gain = Uniform("encodingGain");
    Color offset = Uniform("encodingOffset");
    Color graySignalRcp = Uniform("graySignalRcp");
    Color shoulderWidth = Uniform("maxValueM08");
    Color negShoulderWidth = Uniform("negMaxValueM08");
    Color shoulderWidthRcp = Uniform("maxValueM08Rcp");
    // Multiplies the shoulder flag in Encode: 1 lets the roll-off act, 0 leaves the code as it is.
    Color hasShoulder = Uniform("maxValueGT1");
    Color endSlope = Uniform("dSqr");

    /// A Hermite curve from the start of the shoulder, with slope 1, to the largest code at 1.
    Color RollOff(const Color& code) const
    {
        // The slope terms carry the width because t covers that many codes. The width, its
        // negative and its reciprocal must agree, or the curve no longer joins at 0.8. With width
        // 0.4 and end slope 0, code 1.0 gives t = 0.5 and a result of 0.95.
        const Color t = (code - kShoulderStart) * shoulderWidthRcp, u = 1.0f - t;
        const Color t2 = t * t, u2 = u * u;
        const Color toEnd = Mad(Mad(t, -2.0f, 3.0f), t2, shoulderWidth * t * u2);
        return Mad(Mad(t, 2.0f, 1.0f) * u2, kShoulderStart,
                   Mad(negShoulderWidth * t2 * u, endSlope, toEnd));
    }

    Color Encode(const Color& sensor) const
    {
        const Color x = Mad(sensor - blackSignal, graySignalRcp, blackOffset);
        // Alpha gets its own logarithm because the RGBA step sends data through all four channels.
        // The factor turns base 2 into base 10.
        const Color logarithm = WithAlpha(Log2Rgb(x), Log2(x.w)) * kLog10Of2;
        const Color curve = Select(cut - x, logarithm, Mad(x, toeSlope, toeOffset));
        const Color code = Max(Mad(curve, gain, offset), 0.0f);
        const Color onShoulder = Select(kShoulderStart - code, 1.0f, 0.0f) * hasShoulder;
        // Subtracting 0.5 turns the 1 or 0 flag into the sign that Select tests, channel by
        // channel.
        return Select(onShoulder - 0.5f, code, RollOff(code));
    }
};

struct AlexaLogCRgb : Step
{
    static constexpr SStepInfo kInfo = {"AlexaLogC.RGB"};
    static constexpr auto kConstants = kLogCConstants;
    Color toWideGamut[3] = {Uniform("wgMatrixR0"), Uniform("wgMatrixR1"), Uniform("wgMatrixR2")};
    // The Step base of this member is initialised from the enclosing step, so its uniforms are
    // looked up through the same state.
    LogC logC{*this};
    Color invPrescale = Uniform("invPrescale");

    Color Shade(const Block& b) const
    {
        const Color c = b.Source();
        const Color wide =
            Color{Dot3(c, toWideGamut[0]), Dot3(c, toWideGamut[1]), Dot3(c, toWideGamut[2])};
        return WithAlpha(logC.Encode(Mad(wide, invPrescale, kSensorBlack)), c);
    }
};

// Takes the curve as a base and uses neither matrix nor prescale. Alpha is encoded like the colour
// channels, whereas the RGB step restores the source's alpha.
struct AlexaLogCRgba : LogC
{
    static constexpr SStepInfo kInfo = {"AlexaLogC.RGBA"};
    static constexpr auto kConstants = kLogCConstants;

    Color Shade(const Block& b) const { return Encode(b.Source() + kSensorBlack); }
};

} // namespace

KESTRINE_STEP_FAMILY(TransferSteps, Linearize, Rec709ToPq, AlexaLogCRgb, AlexaLogCRgba);

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
