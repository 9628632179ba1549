// The colour panel's templates: each control moves the picture the way its name says, the
// secondary layer's key limits its correction, and a grey ramp through the default look follows
// the tone curve of the five tone controls.
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/panel/DefaultGrading.h"
#include "tests/engine/cpu/engine/EngineRig.h"

#include <fmt/format.h>

#include <cmath>

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

// With 33 columns the ramp climbs in steps of 1/32, which a float holds exactly; column 16 is 0.5.
constexpr uint32_t kRampWidth = 33;

/// Row 0: a grey ramp from 0 to 1. Row 1: a vivid orange. Row 2: a dull green. Row 3: grey 4,
/// above diffuse white. Alpha varies, and must come through.
Rgba PanelPixel(uint32_t x, uint32_t y)
{
    // Alpha runs from 0.3 to 0.94 and differs in each column, so a pixel taken from the wrong
    // column shows up in the alpha check too.
    const float t = float(x) / float(kRampWidth - 1), alpha = 0.3f + 0.02f * float(x);
    switch (y) {
    case 0:
        return {t, t, t, alpha};
    case 1:
        return {0.9f, 0.45f + 0.1f * t, 0.1f, alpha};
    case 2:
        return {0.42f, 0.5f, 0.4f + 0.05f * t, alpha};
    default:
        return {4, 4, 4, alpha};
    }
}

// Each value names one way to reduce a pixel to a single number, so that a case can say which
// quantity its control should move.
enum class EMeasure
{
    Red,
    Green,
    Blue,
    Mean,
    Chroma
};

float Measure(const Rgba& p, EMeasure m)
{
    switch (m) {
    case EMeasure::Red:
        return p[0];
    case EMeasure::Green:
        return p[1];
    case EMeasure::Blue:
        return p[2];
    case EMeasure::Mean:
        return (p[0] + p[1] + p[2]) / 3;
    // Chroma is worked out after the switch, as the largest channel less the smallest. Grey gives
    // 0, and the dull green at column 16 gives 0.5 - 0.42 = 0.08.
    case EMeasure::Chroma:
        break;
    }
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

/// The pixels that the checks look at.
struct SAt
{
    uint32_t x, y;
};
// On the ramp these are greys 0, 0.1875, 0.5, 0.8125 and 1. The coloured rows and the row above
// white are read at their middle column.
constexpr SAt kBlack{0, 0}, kDark{6, 0}, kMid{16, 0}, kBright{26, 0}, kWhite{32, 0}, kVivid{16, 1},
    kDull{16, 2}, kOverWhite{16, 3};

// Holds the test picture in both row orders and renders one panel layer at a time over it. The
// frames are members, so they exist before SetUp registers their bare pointers and last until the
// test ends.
class Panel : public EngineRig
{
protected:
    void SetUp() override
    {
        provider.AddFrameBuffer("frame", mFrame.get());
        provider.AddFrameBuffer("bottom up", mBottomUp.get());
    }

    // Renders a layer over the whole picture and copies the result out row by row, so that one
    // render can still be compared with a later one. Alpha is checked here against the source,
    // which covers each case that goes through this method.
    std::vector<Rgba> RenderedPixels(const char* shader, const Numbers& numbers,
                                     const Texts& texts = {})
    {
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(RenderLayer(shader, numbers, texts, kRampWidth, 4));
        EXPECT_EQ(engine.GetLastError(), 0u);
        std::vector<Rgba> pixels;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < kRampWidth; ++x) {
                pixels.push_back(PixelOf(*output, x, y));
                EXPECT_EQ(pixels.back()[3], PanelPixel(x, y)[3]) << "alpha at " << x << ", " << y;
            }
        return pixels;
    }

    static const Rgba& At(const std::vector<Rgba>& pixels, SAt at)
    {
        // The index follows the order in which RenderedPixels pushes: {16, 1} is entry 1 * 33 + 16
        // = 49.
        return pixels[size_t(at.y) * kRampWidth + at.x];
    }

    const std::unique_ptr<CUlComplexFrameBuffer> mFrame = MakeFrame(kRampWidth, 4, PanelPixel);
    /// The same picture with its bottom row at the lowest address.
    const std::unique_ptr<CUlComplexFrameBuffer> mBottomUp =
        MakeFrame(kRampWidth, 4, PanelPixel, false);
};

TEST_F(Panel, EveryControlMovesThePictureTheWayItsNameSays)
{
    // Keys are written value@position. This curve lifts 0.5 to 0.7 and pins both ends, so the mid
    // grey has to rise.
    const char* const kTone = "linear,value:0@0;0.7@0.5;1@1";
    // A flat curve scales all hues alike, so the checks do not depend on where the test colour's
    // hue falls. The keys reach beyond 0 and 1 at both ends.
    const char* const kMoreSaturation = "linear,value:1.5@-2;1.5@-1;1.5@2;1.5@3";
    const char* const kLessSaturation = "linear,value:0.5@-2;0.5@-1;0.5@2;0.5@3";
    // Each case sets the fewest parameters that show one control and reads a single pixel where
    // the effect should be plain. Contrast is read on a dark and on a bright grey, which must move
    // in opposite directions.
    struct
    {
        const char* shader;
        Numbers numbers;
        Texts texts;
        SAt at;
        EMeasure measure;
        int direction;         ///< +1: it rises, -1: it falls
        // Needed where a parameter the case depends on could move the pixel by itself. The
        // LoHiSplit case, for instance, renders the shadow tint alone as its baseline, so only
        // what the split adds is measured.
        Numbers baseline = {}; ///< compared with these parameters rather than with the source
    } const cases[] = {
        // Both basic corrections: the first works on luma, the second on the channels.
        {"BasicCorrection", {{"Exposure", 2}}, {}, kMid, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Exposure", -2}}, {}, kMid, EMeasure::Mean, -1},
        {"BasicCorrection", {{"Contrast", 50}}, {}, kDark, EMeasure::Mean, -1},
        {"BasicCorrection", {{"Contrast", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Highlights", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Shadows", 50}}, {}, kDark, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Whites", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Blacks", 50}}, {}, kDark, EMeasure::Mean, +1},
        {"BasicCorrection", {{"Temp", 100}}, {}, kMid, EMeasure::Red, +1},
        {"BasicCorrection", {{"Temp", 100}}, {}, kMid, EMeasure::Blue, -1},
        {"BasicCorrection", {{"Tint", 100}}, {}, kMid, EMeasure::Green, -1},
        {"BasicCorrection", {{"Saturation", 150}}, {}, kDull, EMeasure::Chroma, +1},
        {"BasicCorrection", {{"Saturation", 50}}, {}, kVivid, EMeasure::Chroma, -1},
        {"BasicCorrection",
         {{"DiffWhite", 400}, {"Specular", 50}},
         {},
         kOverWhite,
         EMeasure::Mean,
         +1},
        {"BasicCorrection2", {{"Exposure", 2}}, {}, kMid, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Exposure", -2}}, {}, kMid, EMeasure::Mean, -1},
        {"BasicCorrection2", {{"Contrast", 50}}, {}, kDark, EMeasure::Mean, -1},
        {"BasicCorrection2", {{"Contrast", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Highlights", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Highlights", -50}}, {}, kBright, EMeasure::Mean, -1},
        {"BasicCorrection2", {{"Shadows", 50}}, {}, kDark, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Whites", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Blacks", 50}}, {}, kDark, EMeasure::Mean, +1},
        {"BasicCorrection2", {{"Temp", -100}}, {}, kMid, EMeasure::Blue, +1},
        {"BasicCorrection2", {{"Tint", -100}}, {}, kMid, EMeasure::Green, +1},
        {"BasicCorrection2", {{"Saturation", 150}}, {}, kDull, EMeasure::Chroma, +1},
        {"BasicCorrection2", {{"Saturation", 50}}, {}, kVivid, EMeasure::Chroma, -1},
        {"BasicCorrection2",
         {{"DiffWhite", 400}, {"Exposure", 2}},
         {},
         kOverWhite,
         EMeasure::Mean,
         +1},
        {"BasicCorrection2",
         {{"DiffWhite", 400}, {"Specular", 50}},
         {},
         kOverWhite,
         EMeasure::Mean,
         +1},
        {"LookAdjustments", {{"Fade", 60}}, {}, kBlack, EMeasure::Mean, +1},
        {"LookAdjustments", {{"Fade", 60}}, {}, kWhite, EMeasure::Mean, -1},
        {"LookAdjustments", {{"Vibrance", 60}}, {}, kDull, EMeasure::Chroma, +1},
        {"LookAdjustments", {{"Vibrance", -60}}, {}, kDull, EMeasure::Chroma, -1},
        {"LookAdjustments", {{"Saturation", 150}}, {}, kDull, EMeasure::Chroma, +1},
        {"LookAdjustments", {{"Saturation", 50}}, {}, kVivid, EMeasure::Chroma, -1},
        {"LookAdjustments", {{"ShadowTint.x", 1.3}}, {}, kDark, EMeasure::Red, +1},
        {"LookAdjustments", {{"HighlightTint.z", 1.3}}, {}, kBright, EMeasure::Blue, +1},
        {"LookAdjustments",
         {{"ShadowTint.x", 1.3}, {"LoHiSplit", 100}},
         {},
         kMid,
         EMeasure::Red,
         +1,
         {{"ShadowTint.x", 1.3}}},
        {"ToneCurves", {}, {{"ToneCurvesLuma", kTone}}, kMid, EMeasure::Mean, +1},
        {"ToneCurves", {}, {{"ToneCurvesRed", kTone}}, kMid, EMeasure::Red, +1},
        {"ToneCurves", {}, {{"ToneCurvesBlue", kTone}}, kMid, EMeasure::Blue, +1},
        {"ToneCurves",
         {{"Range", 800}},
         {{"ToneCurvesLuma", kTone}},
         kOverWhite,
         EMeasure::Mean,
         +1,
         {{"Range", 800}}},
        {"HueSatCurve", {}, {{"HueSatCurve", kMoreSaturation}}, kDull, EMeasure::Chroma, +1},
        {"HueSatCurve", {}, {{"HueSatCurve", kLessSaturation}}, kVivid, EMeasure::Chroma, -1},
        {"Wheels", {{"Shadows.x", 1.2}}, {}, kDark, EMeasure::Red, +1},
        {"Wheels", {{"Midtones.y", 1.2}}, {}, kMid, EMeasure::Green, +1},
        {"Wheels", {{"Highlights.z", 0.8}}, {}, kBright, EMeasure::Blue, -1},
        {"Wheels",
         {{"DiffWhite", 400}, {"Specular.x", 1.5}},
         {},
         kOverWhite,
         EMeasure::Red,
         +1,
         {{"DiffWhite", 400}}},
        // The secondary layer's key takes the whole picture while no range is enabled.
        {"SecondaryLayer", {{"Temp", 100}}, {}, kMid, EMeasure::Red, +1},
        {"SecondaryLayer", {{"Tint", 100}}, {}, kMid, EMeasure::Green, -1},
        {"SecondaryLayer", {{"Contrast", 50}}, {}, kBright, EMeasure::Mean, +1},
        {"SecondaryLayer", {{"Saturation", 150}}, {}, kDull, EMeasure::Chroma, +1},
        {"SecondaryLayer", {{"Shadows.x", 1.2}}, {}, kDark, EMeasure::Red, +1},
        {"SecondaryLayer", {{"Midtones.x", 1.2}}, {}, kMid, EMeasure::Red, +1},
        {"SecondaryLayer", {{"Highlights.x", 1.2}}, {}, kBright, EMeasure::Red, +1},
        {"SecondaryLayer",
         {{"DiffWhite", 400}, {"Specular.x", 1.5}},
         {},
         kOverWhite,
         EMeasure::Red,
         +1,
         {{"DiffWhite", 400}}},
        // Row 1 lies between two other colours: sharpening moves it away from them.
        {"SecondaryLayer", {{"Sharpness", 60}}, {}, {16, 1}, EMeasure::Red, +1},
    };
    for (const auto& c : cases) {
        // A case is traced by its last parameter, so the control under test goes last in its list.
        SCOPED_TRACE(fmt::format("{} {}{}", c.shader,
                                 c.numbers.empty() ? "" : c.numbers.back().first,
                                 c.texts.empty() ? "" : c.texts.back().first));
        const std::vector<Rgba> moved = RenderedPixels(c.shader, c.numbers, c.texts);
        // The baseline is rendered after the case itself. That order is harmless because moved is
        // a copy and not a view of the output.
        const float before =
            c.baseline.empty() ? Measure(PanelPixel(c.at.x, c.at.y), c.measure)
                               : Measure(At(RenderedPixels(c.shader, c.baseline), c.at), c.measure);
        const float after = Measure(At(moved, c.at), c.measure);
        // The margin of 1e-3 makes a control that does nothing fail in either direction, and keeps
        // rounding from passing as movement.
        if (c.direction > 0)
            EXPECT_GT(after, before + 1e-3f);
        else
            EXPECT_LT(after, before - 1e-3f);
    }
}

TEST_F(Panel, ASecondaryKeyLimitsItsCorrectionAndShowsItselfOverTheUnmixedKey)
{
    // A key on lightness alone, which the key step reads from the gamma-encoded grey: inside
    // where t^(1/2.2) lies within 0.15 of 0.75. The pixels checked keep clear of its edges.
    const Numbers key = {{"enableHLS.y", 1}, {"middleHLS.y", 0.75}, {"rangeHLS.y", 0.15}};
    // The range 0.6 to 0.9 in gamma is about 0.325 to 0.793 in t, or columns 10.4 to 25.4. Columns
    // 10, 11 and 24 to 27 belong to neither group and go unchecked.
    const auto inside = [](uint32_t x) { return x >= 12 && x <= 23; };
    const auto outside = [](uint32_t x) { return x <= 9 || x >= 28; };
    using Expect = std::function<float(float)>;
    const Expect same = [](float v) { return v; };
    // Each case gives the grey expected inside and outside the key as a function of the source
    // grey. An empty function means that the pixel must merely change, for a correction whose
    // exact result is not worked out here.
    struct
    {
        const char* what;
        Numbers numbers;
        // At 0.5, column 16 (grey 0.5, inside) goes halfway to white, 0.75. Column 8 (grey 0.25,
        // outside) first goes to 0.625 and then halfway to black, 0.3125.
        float opacity;
        Expect in, out;
    } const cases[] = {
        {"white inside, black outside",
         {{"ShowKey", 3}},
         1,
         [](float) { return 1.0f; },
         [](float) { return 0.0f; }},
        {"inverted",
         {{"ShowKey", 3}, {"invert.x", 1}},
         1,
         [](float) { return 0.0f; },
         [](float) { return 1.0f; }},
        {"grey outside", {{"ShowKey", 1}}, 1, same, [](float) { return 0.456f; }},
        // The fills mix at the layer's opacity over a key that is 1 or 0, not mixed itself.
        {"at half opacity",
         {{"ShowKey", 3}},
         0.5f,
         [](float v) { return v + (1 - v) * 0.5f; },
         [](float v) { return (v + (1 - v) * 0.5f) * 0.5f; }},
        {"a correction within the key", {{"Contrast", 60}}, 1, nullptr, same},
    };
    // The key's soft edges: a tolerance, and a blur of the key, reach past the range.
    const auto keyAt = [&](const Numbers& more, uint32_t x) {
        Numbers numbers = key;
        // This display is white where the key is 1 and black where it is 0, so at full opacity the
        // red channel is the key itself.
        numbers.emplace_back("ShowKey", 3);
        numbers.insert(numbers.end(), more.begin(), more.end());
        EXPECT_TRUE(RenderLayer("SecondaryLayer", numbers, {}, kRampWidth, 4));
        return PixelOf(*output, x, 0)[0];
    };
    // Column 9 is 0.562 in gamma, just below the range's lower end of 0.6, so the bare key is 0
    // there.
    EXPECT_EQ(keyAt({}, 9), 0);
    // A tolerance of 0.1 stretches the lower end to 0.5. Column 9 then lies on the slope, and the
    // key must be neither near 0 nor near 1.
    EXPECT_GT(keyAt({{"toleranceHLS.y", 0.1}}, 9), 0.1f);
    EXPECT_LT(keyAt({{"toleranceHLS.y", 0.1}}, 9), 0.9f);
    // Column 5, at 0.43 in gamma, is out of reach of that tolerance too, so what appears there in
    // the blurred key comes from the blur.
    EXPECT_EQ(keyAt({}, 5), 0);
    EXPECT_GT(keyAt({{"Blur", 4}}, 9), 0.05f);
    EXPECT_GT(keyAt({{"Blur", 4}}, 5), 0.0f);
    // The blur also carries zeros inwards, which pulls the key below 1 in the middle of the range.
    EXPECT_LT(keyAt({{"Blur", 4}}, 16), 1.0f);
    // The two frames show the same picture in opposite row orders, so the same expectations must
    // hold for both.
    for (const char* frame : {"frame", "bottom up"})
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", c.what, frame));
            Numbers numbers = key;
            numbers.insert(numbers.end(), c.numbers.begin(), c.numbers.end());
            ASSERT_TRUE(
                RenderLayer("SecondaryLayer", numbers, {}, kRampWidth, 4, frame, c.opacity));
            for (uint32_t x = 0; x < kRampWidth; ++x) {
                SCOPED_TRACE(x);
                const Rgba source = PanelPixel(x, 0), got = PixelOf(*output, x, 0);
                // There are three outcomes: a null pointer for a column near the key's edge, a
                // pointer to an empty function for a pixel that must merely change, and a pointer
                // to a formula. The null test has to come before the dereference.
                const Expect* expect = inside(x) ? &c.in : outside(x) ? &c.out : nullptr;
                if (!expect)
                    continue;
                if (!*expect) {
                    EXPECT_GT(std::abs(got[0] - source[0]), 1e-3f) << "the correction reaches it";
                    continue;
                }
                // A key display fills with an opaque colour: alpha is the fill's.
                const float v = (*expect)(source[0]),
                            alpha = c.numbers[0].first == "ShowKey" ? 1 : source[3];
                ExpectNear(got, {v, v, v, alpha}, 1e-6f);
            }
        }
}

/// The knee curve: a line of slope s up to the knee, then a power shoulder that reaches 1 at 1.
double SoftKnee(double x, double s, double k, bool always)
{
    // Without the shoulder a slope of 1 or less is a plain line, which ends at s and not at 1.
    if (s <= 1 && !always)
        return x * s;
    // t is the input at which the line stops. For s > 1 the knee k is a height, reached at k / s:
    // s = 2 and k = 0.9 give t = 0.45. For smaller slopes k is the input itself.
    const double t = s > 1 ? k / s : k;
    if (x <= t)
        return x * s;
    // y0 is the line's height at t, so both pieces meet: s = 0.8 and k = 0.9 with the shoulder
    // forced give 0.9 * 0.8 = 0.72. Inputs must not exceed 1, or 1 - u turns negative and pow
    // yields NaN for a fractional exponent.
    const double u = (x - t) / (1 - t), y0 = s > 1 || !always ? k : k * s;
    // The exponent is chosen so that the shoulder leaves the knee with slope s and the join shows
    // no corner. With k = 0 it reduces to 1 - (1 - x)^s.
    return (1 - std::pow(1 - u, (1 - t) / (1 - y0) * s)) * (1 - y0) + y0;
}

/// The panel's tone curve of a gamma-encoded grey, worked from its published formula.
double ToneCurve(double x, double exposure, double highlights, double shadows, double whites,
                 double blacks)
{
    // Clamping first keeps the base of pow from going negative, which would give NaN.
    const auto toLinear = [](double v) { return std::pow(std::clamp(v, 0.0, 1.0), 2.2); };
    const auto toGamma = [](double v) { return std::pow(std::clamp(v, 0.0, 1.0), 1 / 2.2); };
    // At a factor of 1 each step below returns its input but for rounding, so skipping it keeps a
    // control at rest exact.
    const auto differs = [](double f) { return std::abs(f - 1) > 1e-9; };
    const double b = exposure / 5;
    // The sign of b picks the branch, so the square roots never see a negative number. Exposure
    // 1.5 gives b = 0.3, a gain of about 1.80 and a power of about 0.78, both of which brighten;
    // at 0 both are 1.
    const double g = b < 0 ? std::exp2(-4.05 * b * b) : std::exp2(1.55 * std::sqrt(b));
    const double power = std::exp2(b < 0 ? 1.4 * std::sqrt(-b) : -1.5 * std::pow(b, 1.2));
    // Shadows are negated because their step works on 1 - x, where lifting the picture means a
    // slope below 1. Shadows of 35 give about 0.785, highlights of 30 about 1.23.
    const double h = std::exp2(highlights * 0.01), s = std::exp2(-shadows * 0.01);
    // Both factors are 1 at a setting of 0. Whites of 25 give about 1.073; blacks of 15 give about
    // 0.963, below 1 since their step is mirrored as well.
    const double w = std::pow(1.3 + 0.001 * whites, 0.01 * whites);
    const double k = std::pow(1.3 - 0.001 * blacks, -0.01 * blacks);
    if (x <= 0)
        return 0;
    // Exposure is the one step done in linear light. The four after it work on the gamma-encoded
    // value and build on each other's result, so their order matters.
    if (differs(power) || differs(g))
        x = toGamma(SoftKnee(std::pow(toLinear(x), power), g, 0, false));
    // The bent curve is mixed in by x * (1 - x^8), which is 0 at black and at white, so both ends
    // stay put. With h = 1.231, a grey of 0.5 bends to 0.574 and lands at about 0.537.
    if (differs(h))
        x += SoftKnee(1 - x, 8, 0, false) * (SoftKnee(x, h, 0, true) - x) * x;
    if (differs(s)) {
        // The highlights step applied to the negative, then turned back, so that it pulls on the
        // dark end.
        double y = 1 - x;
        y += SoftKnee(1 - y, 8, 0, false) * (SoftKnee(y, s, 0, true) - y) * y;
        x = 1 - y;
    }
    // The knee sits at 0.9 and the weight is x itself, so the effect fades out towards black.
    if (differs(w))
        x += (SoftKnee(x, w, 0.9, true) - x) * x;
    if (differs(k)) {
        // The whites step on the negative, which leaves the bright end nearly alone.
        const double y = 1 - x;
        x = 1 - (y + (SoftKnee(y, k, 0.9, true) - y) * y);
    }
    return x;
}

TEST(DefaultLook, LeavesThePictureAloneAndTakesAGreyRampAlongTheToneCurve)
{
    // Both rows hold the same greys at alpha 0.25 and 0.75, so alpha must come through without
    // affecting the colour.
    const auto ramp = MakeFrame(kRampWidth, 2, [](uint32_t x, uint32_t y) {
        const float t = float(x) / float(kRampWidth - 1);
        return Rgba{t, t, t, 0.25f + 0.5f * float(y)};
    });
    // Each setting is run with version 1 and version 2 and is held to the same expected curve.
    struct
    {
        uint32_t version;
        double exposure, highlights, shadows, whites, blacks;
    } const cases[] = {
        {2, 0, 0, 0, 0, 0},        {1, 0, 0, 0, 0, 0},         {2, 1.5, 30, -20, 25, 15},
        {1, 1.5, 30, -20, 25, 15}, {2, -2, -40, 35, -30, -20}, {1, -2, -40, 35, -30, -20},
    };
    // One engine serves all the cases, so nothing kept from an earlier look may show in a later
    // one.
    Kestrine::CUlCPUCompositingEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("version {}, exposure {}", c.version, c.exposure));
        auto key = Kestrine::BuildDefaultGrading(c.version);
        // Exposure alone decides this, which works because the cases with exposure 0 have the
        // other controls at 0 too. A new case with exposure 0 and another control set would never
        // have its values applied.
        const bool atRest = c.exposure == 0;
        if (!atRest) {
            CUlShaderParamStorage* basic = nullptr;
            // The prefix matches both BasicCorrection and BasicCorrection2, so the search does not
            // depend on the version; the loop stops at the first match.
            for (uint32_t i = 0; i < key->GetShaderCount() && !basic; ++i)
                if (key->GetShader(i)->GetShaderName().StartsWith("BasicCorrection", false))
                    basic = key->EditShader(i);
            ASSERT_NE(basic, nullptr);
            basic->SetNumber("Exposure", c.exposure, "0");
            basic->SetNumber("Highlights", c.highlights, "0");
            basic->SetNumber("Shadows", c.shadows, "0");
            basic->SetNumber("Whites", c.whites, "0");
            basic->SetNumber("Blacks", c.blacks, "0");
        }
        auto look = Kestrine::CGrading::Create(c.version, key);
        // The output starts at 9, a value that no expected pixel has, so a pixel left unwritten
        // fails.
        auto output = MakeFrame(kRampWidth, 2, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        ASSERT_TRUE(
            Kestrine::RenderGrading(engine, {.look = *look, .frame = *ramp, .output = *output}));
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < kRampWidth; ++x) {
                const Rgba in = PixelOf(*ramp, x, y), out = PixelOf(*output, x, y);
                const float expected = atRest ? in[0]
                                              : float(ToneCurve(in[0], c.exposure, c.highlights,
                                                                c.shadows, c.whites, c.blacks));
                // At rest every layer is bypassed. Otherwise the two tables are read at
                // 4095/4096 of the input's place, as the kernels' coordinates are defined.
                ExpectNear(out, {expected, expected, expected, in[3]}, atRest ? 0.0f : 2e-3f);
            }
    }
}

} // namespace
} // namespace Testing
