// Each lookup function against its formula, written out here without the engine's curves.
#include "engine/script/curves/KneeCurves.h"
#include "tests/engine/script/lookup/LookupFixture.h"

#include <gtest/gtest.h>

namespace {

using Kind = LookupFixture::Kind;
using Vector = LookupFixture::Vector;
using Variables = std::vector<Vector>;
using Columns = std::array<double, 4>;
using Formula = Columns (*)(const Variables& v, int i);

double L(double v)
{
    return std::pow(std::clamp(v, 0.0, 1.0), 2.2);
}

double K(double x, double s, double k, bool always)
{
    const double t = s > 1 ? k / s : k;
    if ((s <= 1 && !always) || x <= t)
        return x * s;
    return 1 - (1 - t * s) * std::pow((1 - x) / (1 - t), s * (1 - t) / (1 - t * s));
}

double Contrasted(double x, double stops, bool m)
{
    const double s = std::pow(2, stops);
    if (x < 0.5)
        return std::pow(2 * x, s) / 2;
    return m ? (x - 0.5) * s + 0.5 : 1 - std::pow(2 - 2 * x, s) / 2;
}

Columns Contrast(const Variables& v, int i)
{
    const double x = std::max(i, 1) / 1023.0;
    return {std::pow(Contrasted(x, v[1][0], v[0][0]) / x, 2.2)};
}

/// The encoded value after the contrast and after each tone control. `t` holds the slopes and the
/// shapes of shadows, highlights, blacks and whites.
std::array<double, 5> ToneSteps(double x, bool m, double contrast, std::array<double, 8> t)
{
    std::array<double, 5> steps;
    double g = Contrasted(x, contrast, m);
    steps.fill(g);
    if (g > 1)
        return steps;
    steps[1] = g += K(1 - g, t[3], 0, false) * (K(g, t[1], 0, true) - g) * g;
    double d = 1 - g;
    steps[2] = g = 1 - (K(1 - d, t[2], 0, false) * (K(d, t[0], 0, true) - d) * d + d);
    steps[3] = g += (K(g, t[5], t[7], true) - g) * g;
    d = 1 - g;
    steps[4] = 1 - ((K(d, t[4], t[6], true) - d) * d + d);
    return steps;
}

double Exposed(const Variables& v, double x)
{
    const double y = std::pow(L(x), v[2][0]);
    return v[0][0] ? y * v[1][0] : K(y, v[1][0], 0, false);
}

Columns Exposure2(const Variables& v, int i)
{
    const double x = i / 1023.0;
    const auto steps =
        ToneSteps(x, v[0][0], v[3][0],
                  {v[4][0], v[5][0], v[6][0], v[7][0], v[8][0], v[9][0], v[10][0], v[11][0]});
    return i == 0 ? Columns{} : Columns{Exposed(v, x), L(steps[4])};
}

Columns Exposure(const Variables& v, int i)
{
    const double x = std::max(i, 1) / 1023.0;
    const auto steps =
        ToneSteps(x, v[0][0], v[4][0],
                  {v[5][0], v[6][0], v[7][0], v[8][0], v[11][0], v[12][0], v[13][0], v[14][0]});
    const double mixes[] = {1, v[10][0], v[9][0], v[16][0], v[15][0]};
    double gain = 1;
    double p = L(x);
    for (int step = 0; step < 5; ++step) {
        const double q = std::pow(steps[step], 2.2);
        gain *= 1 + (q / p - 1) * mixes[step];
        p = q;
    }
    // Each pair takes the linear input to the curve's value.
    const bool neutral = v[1][0] == 1 && v[2][0] == 1;
    const double first = neutral ? 1 : Exposed(v, x) / L(x) * v[3][0];
    return {first, i ? Exposed(v, x) - first * L(x) : 0, gain, i ? p - gain * L(x) : 0};
}

Columns Fade(const Variables& v, int i)
{
    const double x = i / 1023.0, a = 1 - v[0][0], b = 1 - v[1][0];
    return {i ? L(K(x, 1 / b, v[3][0], false) * b) / L(x) : 1,
            L(1 - K(1 - x, 1 / a, v[2][0], false) * a) - L(x)};
}

Columns HLSRange(const Variables& v, int i)
{
    const double t = (i + 0.5) / 1024;
    Columns weights{};
    for (int c = 0; c < 3; ++c) {
        const double d = std::abs(c == 0 ? std::remainder(t * 360 - v[1][c], 360) : t - v[1][c]);
        weights[c] = v[0][c] ? std::clamp(1 - (d - v[2][c]) / v[3][c], 0.0, 1.0) : 1;
    }
    return weights;
}

Columns LowMidHigh(const Variables& v, int i)
{
    const double x = i / 1023.0;
    const double low = std::max(1 - x / std::max(v[0][0], 1e-4), 0.0);
    const double high = std::max(x - v[1][0], 0.0) / std::max(1 - v[1][0], 1e-4);
    return {low, 1 - low - high, high};
}

Columns SoftKnee(const Variables& v, int i)
{
    const double x = i / 1023.0, s = v[0][0], k = v[1][0], t = k / s;
    if (i == 0 || v.size() < 3 || v[2][0] == 0)
        return {i ? K(x, s, k, true) / x : 0};
    if (s <= 1 || x <= t)
        return {s};
    // The cubic in Bezier form.
    const double u = (x - t) / (1 - t), w = 1 - u, third = (1 - t) / 3;
    return {(w * w * w * k + 3 * w * w * u * (k + s * third) +
             3 * w * u * u * (1 - v[2][0] * third) + u * u * u) /
            x};
}

Columns SplitToning(const Variables& v, int i)
{
    const double x = i / 1023.0;
    const auto tone = [&](Vector tint, double knee, double strength, int c) {
        for (double& channel : tint)
            channel = (channel - 1) * strength + 1;
        const auto [low, high] = std::ranges::minmax(tint);
        return std::lerp(K(L(x), low, knee, true), K(L(x), high, knee, true),
                         high > low ? (tint[c] - low) / (high - low) : 0);
    };
    Columns toned{};
    for (int c = 0; c < 3; ++c)
        toned[c] = std::lerp(tone(v[1], v[3][0], v[5][0], c), tone(v[2], v[4][0], v[6][0], c),
                             std::pow(x, v[0][0]));
    return toned;
}

Columns Wheels(const Variables& v, int i)
{
    const double d = 1 - i / 1023.0;
    Columns out{};
    for (int c = 0; c < 3; ++c) {
        const double a = K(d, 1 - v[1][c], v[4][0], v[6][0]);
        const double b = K(1 - a, v[3][c] + 1, v[5][0], v[6][0]);
        const double lifted = std::max(1 - (1 - v[1][c]) * d, 0.0);
        out[c] = v[0][0] ? std::pow(std::pow(lifted, 1 - v[2][c]) * (v[3][c] + 1), 2.2)
                         : L(std::pow(b, 1 - v[2][c]));
    }
    return out;
}

Variables Numbers(std::initializer_list<double> numbers)
{
    Variables variables;
    for (const double number : numbers)
        variables.push_back({number, 7, 9});
    return variables;
}

Variables ExposureControls(double mode)
{
    return Numbers(
        {mode, 1.6, 0.9, 0.7, 0.4, 0.8, 1.3, 1.5, 2.5, 0.2, 0.6, 1.2, 0.7, 0.3, 0.45, 0.35, 0.85});
}

Variables Exposure2Controls(double mode)
{
    return Numbers({mode, 1.6, 0.9, 0.4, 0.8, 1.3, 1.5, 2.5, 1.2, 0.7, 0.3, 0.45});
}

Variables WheelControls(double mode, double soft)
{
    return {{mode}, {0.1, -0.2, 0.05}, {-0.3, 0.2, 0.1}, {0.4, 0.15, -0.25}, {0.6}, {0.8}, {soft}};
}

constexpr const char* kCells = "1a,0g,2r,1b";
constexpr std::pair<uint32_t, uint32_t> kRowAndComponent[] = {{1, 3}, {0, 1}, {2, 0}, {1, 2}};

void ExpectColumns(const LookupFixture& lookup, const std::function<Columns(int)>& formula)
{
    for (int i = 0; i < 1024; ++i) {
        const Columns expected = formula(i);
        for (size_t cell = 0; cell < 4; ++cell) {
            const auto [row, component] = kRowAndComponent[cell];
            const double actual =
                row < lookup.table.GetAllocatedRows() ? lookup.At(row, component, i) : 0;
            ASSERT_NEAR(actual, expected[cell], 2e-6 * std::max(1.0, std::abs(expected[cell])))
                << "cell " << cell << ", entry " << i;
        }
    }
}

TEST(LookupFunctions, MatchTheirFormulasAndWriteNothingWithAVariableMissing)
{
    const struct
    {
        Kind kind;
        Formula formula;
        Variables variables;
    } cases[] = {
        {Kind::Contrast, Contrast, Numbers({0, 0.7})},
        {Kind::Contrast, Contrast, Numbers({0, -0.6})},
        {Kind::Contrast, Contrast, Numbers({1, 0.7})},
        {Kind::Exposure2, Exposure2, Exposure2Controls(0)},
        {Kind::Exposure2, Exposure2, Exposure2Controls(1)},
        {Kind::Exposure2, Exposure2, Numbers({0, 1, 1, 0, 1, 1, 2, 2, 1, 1, 0.5, 0.5})},
        {Kind::Exposure, Exposure, ExposureControls(0)},
        {Kind::Exposure, Exposure, ExposureControls(1)},
        {Kind::Exposure, Exposure, Numbers({0, 1, 1, .5, 0, 1, 1, 2, 2, .5, .5, 1, 1, 0, 0, 0, 0})},
        {Kind::Fade, Fade, Numbers({0.2, 0.1, 0.4, 0.7})},
        {Kind::HLSRange, HLSRange, {{1, 1, 1}, {350, 0.3, 0.8}, {15, 0.1, 0.05}, {25, 0.2, 0.1}}},
        {Kind::HLSRange, HLSRange, {{1, 0, 1}, {10, 0.3, 0.5}, {30, 0.1, 0}, {0, 0.2, 0}}},
        {Kind::LowMidHigh, LowMidHigh, Numbers({0.3, 0.55})},
        {Kind::LowMidHigh, LowMidHigh, Numbers({0, 1})},
        {Kind::SoftKnee, SoftKnee, Numbers({1.8, 0.6})},
        {Kind::SoftKnee, SoftKnee, Numbers({0.7, 0.4})},
        {Kind::SplitToning,
         SplitToning,
         {{1.4}, {1.3, 1, 0.8}, {0.9, 0.7, 1.2}, {0.2}, {0.5}, {0.8}, {1.1}}},
        {Kind::SplitToning,
         SplitToning,
         {{0.6}, {1.3, 1.3, 1.3}, {0.9, 0.7, 1.2}, {0.2}, {0.5}, {1}, {0}}},
        {Kind::Wheels, Wheels, WheelControls(0, 0)},
        {Kind::Wheels, Wheels, WheelControls(0, 1)},
        {Kind::Wheels, Wheels, WheelControls(1, 0)}};
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        LookupFixture lookup;
        lookup.table.AddFunction(test.kind, kCells, lookup.Define(test.variables));
        lookup.Update();
        ExpectColumns(lookup, [&](int i) { return test.formula(test.variables, i); });

        LookupFixture lacking;
        lacking.table.AddFunction(
            test.kind, kCells, lacking.Define({test.variables.begin(), test.variables.end() - 1}));
        lacking.Update();
        ExpectColumns(lacking, [](int) { return Columns{}; });
    }
}

TEST(LookupFunctions, AnEndSlopeMakesTheSoftKneeCubic)
{
    for (const Variables& variables :
         {Numbers({1.8, 0.6, 0.2}), Numbers({0.7, 0.6, 0.2}), Numbers({1.8, 0.6, 0})}) {
        LookupFixture lookup;
        lookup.table.AddFunction(Kind::SoftKnee, kCells, lookup.Define(variables));
        lookup.Update();
        ExpectColumns(lookup, [&](int i) { return SoftKnee(variables, i); });
    }
}

TEST(LookupFunctions, ExposureStaysFiniteWhereTheContrastCrushesToBlack)
{
    LookupFixture lookup;
    Variables variables = ExposureControls(0);
    variables[4] = {4};
    lookup.table.AddFunction(Kind::Exposure, "0r,0g,0b,0a", lookup.Define(variables));
    lookup.Update();
    EXPECT_EQ(lookup.At(0, 2, 1), 0);
    EXPECT_TRUE(std::all_of(lookup.table.GetData(), lookup.table.GetData() + 4096,
                            [](float value) { return std::isfinite(value); }));
}

TEST(LookupFunctions, ChannelCurvesAreNaturalSplinesOrTheIdentity)
{
    for (const bool linearLight : {false, true}) {
        LookupFixture lookup;
        lookup.parameters.SetText("CurveRed", "0@0;0.75@0.5;1@1");
        lookup.parameters.SetText("CurveGreen", "0.3@0.5");
        lookup.parameters.SetText("CurveBlue", "linear,value:1@0;0@1");
        lookup.parameters.SetText("CurveLuma", "0.5@0;1@1");
        lookup.parameters.SetText("CurveLuminance", "0@0;0.5@1");
        lookup.table.AddFunction(linearLight ? Kind::ToneCurves : Kind::PrimaryRGBCurves, kCells,
                                 "");
        lookup.Update();
        ExpectColumns(lookup, [&](int i) {
            const double x = i / 1023.0, edge = std::min(x, 1 - x);
            const double red = x + 0.75 * edge - edge * edge * edge;
            return linearLight ? Columns{L(red), L(x), L(1 - x), L(0.5 + x / 2)}
                               : Columns{red, x, 1 - x, x / 2};
        });
    }
}

TEST(LookupFunctions, TheHueCurveIsScaledAndDoesNotOvershoot)
{
    LookupFixture lookup;
    lookup.table.AddFunction(Kind::HueSatCurve, kCells, "");
    lookup.parameters.SetText("Curve", "0@0;2@1");
    lookup.Update();
    ExpectColumns(lookup, [](int) { return Columns{0.5}; });

    lookup.parameters.SetText("Curve", "1@-1;1@0;3@1;3@2");
    lookup.parameters.SetText("CurveMin", "-1");
    lookup.parameters.SetText("CurveMax", "4");
    lookup.Update();
    ExpectColumns(lookup, [](int i) {
        const double x = i / 1023.0;
        return Columns{(1 + 2 * x * x * (3 - 2 * x) + 1) / 5};
    });
}

/// The range variables after an update; -5 where nothing was written.
std::vector<double> Ranges(Kind kind, const Variables& variables, std::vector<const char*> names)
{
    LookupFixture lookup;
    for (const CUlString name : names)
        for (const char* component : {".x", ".y", ".z", ".w"})
            lookup.script.DefineVariable(name + component, nullptr, -5);
    lookup.table.AddFunction(kind, kCells, lookup.Define(variables));
    lookup.Update();
    std::vector<double> values;
    for (const CUlString name : names)
        for (const char* component : {".x", ".y", ".z", ".w"})
            values.push_back(lookup.script.GetVariable(name + component));
    return values;
}

void ExpectNear(const std::vector<double>& actual, std::vector<double> expected,
                double tolerance = 1e-5)
{
    expected.resize(actual.size(), -5);
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::abs(expected[i]))) << i;
}

TEST(LookupRanges, OfContrastAndExposure)
{
    Variables v = Numbers({1, -0.3});
    ExpectNear(Ranges(Kind::Contrast, v, {"contrastMinMax"}),
               {Contrast(v, 0)[0], Contrast(v, 1023)[0]});

    v = Exposure2Controls(0);
    v[1] = {0.6};
    ExpectNear(Ranges(Kind::Exposure2, v, {"ExposureMax"}), {0.6});
    v[0] = {1};
    ExpectNear(Ranges(Kind::Exposure2, v, {"ExposureMax"}), {1});

    v = ExposureControls(0);
    v[1] = {0.6};
    ExpectNear(Ranges(Kind::Exposure, v, {"ExposureMin", "ExposureMax"}),
               {1, 0, 1, 0, 1, -0.4, 1, 0});
    v[0] = {1};
    v[4] = {-0.3};
    ExpectNear(Ranges(Kind::Exposure, v, {"ExposureMin", "ExposureMax"}),
               {1, 0, Exposure(v, 0)[2], 0, 1, 0, Exposure(v, 1023)[2], Exposure(v, 1023)[3]});

    for (const Kind kind : {Kind::Contrast, Kind::Exposure, Kind::Exposure2, Kind::Wheels})
        ExpectNear(Ranges(kind, {}, {"contrastMinMax", "ExposureMax", "WheelsMaxGain"}), {});
}

TEST(LookupRanges, OfTheWheelsContinueTheirCurves)
{
    for (const bool m : {false, true}) {
        const Variables v = WheelControls(m, 0);
        std::vector<double> expected(16, -5);
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int i) { return Wheels(v, i)[c]; };
            expected[c] = m ? (at(1) - at(0)) / L(1 / 1023.0) : 1;
            expected[4 + c] = m ? 0 : at(0);
            expected[8 + c] = m ? (at(1023) - at(1022)) / (1 - L(1022 / 1023.0)) : 1;
            expected[12 + c] = at(1023) - expected[8 + c];
        }
        ExpectNear(Ranges(Kind::Wheels, v,
                          {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain", "WheelsMaxOffset"}),
                   expected, 2e-4);
    }
}

TEST(KneeCurves, ClampWhatIsNoNumber)
{
    EXPECT_EQ(Gamma22ToLinear(NAN), 0);
    EXPECT_EQ(LinearToGamma22(-1), 0);
    EXPECT_EQ(LinearToGamma22(3), 1);
    EXPECT_EQ(LerpClamped(2, 5, NAN), 2);
}

} // namespace
