/*
 * Checks conversions between sample types, channel orders, layouts and colour models against
 * scalar formulas in double or float. A test fills a frame with noise or with exhaustive values,
 * keeps the source as reference, converts a copy and lets Matches or SamePicture compare the two.
 * Converted holds the rules for sample types and Multiply those for colour matrices. Some rounding
 * depends on whether the build has F16C instructions, so the type test first asks the active
 * kernels and hands the answer to the formula. The last test has threads convert at once in a
 * build without F16C.
 */
#include "engine/framebuffer/fast/kernels/ChannelKernels.h"
#include "engine/framebuffer/fast/kernels/SampleTypeKernels.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"

#include <bit>
#include <thread>

using namespace Testing;
using enum CUlFastDataType;

namespace {

using FastConversion = EveryBuild;

// Turns luma and two chroma channels, all from 0 to 1, into RGB. The last column removes the
// chroma's centre of 0.5: 0.701 is 1.402 / 2 and 0.529 is (0.344 + 0.714) / 2. Chroma of 0.5 thus
// gives three channels equal to luma.
const CUlMatrix3x4 kToRGB = [] {
    CUlMatrix3x4 m;
    m.mRows = {{{1, 0, 1.402, -0.701}, {1, -0.344, -0.714, 0.529}, {1, 1.772, 0, -0.886}}};
    return m;
}();

// Row 3 is alpha, which the matrix does not touch; the other rows end in a constant offset.
double Multiply(const CUlMatrix3x4& m, int row, const std::function<double(int)>& in)
{
    return row == 3 ? in(3) : m[row][0] * in(0) + m[row][1] * in(1) + m[row][2] * in(2) + m[row][3];
}

/// Ties go up, and denormal halves are lost.
double HalfByTable(float value)
{
    // The factor lifts an exact tie just above the midpoint, so 1 + 2^-11 becomes 1 + 2^-10
    // instead of the even 1. Other floats lie too far from a midpoint for 2^-40 to change their
    // result. 2^-14 is the smallest normal half.
    const double half = static_cast<_Float16>(double{value} * (1 + 0x1p-40));
    return half < 0x1p-14 ? 0 : half;
}

// Gives the expected code in `to` for the code `v` in `from`. White is 1 for the float types,
// which is how integers are told apart. Equal types are left to the caller, which expects the
// value unchanged.
double Converted(double v, Type from, Type to, bool hasF16C)
{
    const auto isInteger = [](Type type) { return White(type) > 1; };
    if (isInteger(from) && isInteger(to)) {
        // The factor is a power of two. Narrowing drops the low bits; widening fills the new ones
        // with copies of the lowest old bit. From 8 to 10 bits, 255 becomes 1020 + 3 = 1023 and
        // 254 becomes 1016.
        const double factor = (White(to) + 1) / (White(from) + 1);
        return std::floor(v * factor) + (factor > 1 ? std::fmod(v, 2) * (factor - 1) : 0);
    }
    // Multiplies by a float reciprocal instead of dividing, since the two can differ in the last
    // bit and Float32 results are returned just as they are.
    const float value = static_cast<float>(v) * static_cast<float>(1 / White(from));
    if (to == Float32)
        return value;
    // Only integers go through the table's rounding; Float32 to Float16 uses the rule below in
    // both kinds of build.
    if (to == Float16 && isInteger(from) && !hasF16C)
        return HalfByTable(value);
    // Halves saturate at their largest finite value instead of becoming infinite, and NaN ends at
    // the lower bound.
    if (to == Float16)
        return static_cast<_Float16>(std::isnan(v) ? -65504 : std::clamp(value, -65504.f, 65504.f));
    // NaN fails the comparison and becomes 0. Without F16C a half is cut, not rounded: 0.5 in
    // eight bits is 127.5, which gives 127 there and 128 otherwise.
    const float scaled = (value > 0 ? std::min(value, 1.f) : 0) * static_cast<float>(White(to));
    return from == Float16 && !hasF16C ? std::trunc(scaled) : std::nearbyint(scaled);
}

/// Every code of an integer or half; for floats, every half and what lies just between two.
Fast EveryValue(Type type)
{
    // Four rounds of 65536 halves make the 1 << 18 floats. The additional row makes room for the
    // remainder of the division by 131, and indices past the count start again at the first value.
    const int count = type == Float32 ? 1 << 18 : type == Float16 ? 1 << 16 : White(type) + 1;
    Fast frame = Poisoned({131, uint32_t(count / 131 + 1), true, type, Layout::Raw, Order::R});
    for (uint32_t i = 0; i < frame.GetWidth() * frame.GetHeight(); ++i) {
        double value = i % count;
        if (type == Float16 || type == Float32)
            value = std::bit_cast<_Float16>(static_cast<uint16_t>(i));
        // A float has 13 more fraction bits than a half, so for normal halves 0x1000 is the
        // midpoint to the next one, and 0xFFF and 0x1001 lie one step to either side of it. Bits
        // 16 and 17 of the index choose the nudge; infinities and NaN stay as they are.
        if (constexpr int kNudges[] = {0, 0xFFF, 0x1000, 0x1001};
            type == Float32 && std::isfinite(value))
            value = std::bit_cast<float>(std::bit_cast<int>(float(value)) + kNudges[i >> 16 & 3]);
        Set(frame, i % 131, i / 131, 0, value);
    }
    return frame;
}

} // namespace

TEST_P(FastConversion, EveryValueOfEveryPairOfTypesMeetsItsFormula)
{
    // A null function pointer means that the build lacks F16C; only the Avx2 build is expected to
    // have it.
    const bool hasF16C = ExpectBuild(Kestrine::SampleTypeKernels()).ConvertF16ToF32;
    EXPECT_EQ(hasF16C, GetParam() == Kestrine::SimdBuild::Avx2);
    for (int f = 1; f <= 11; ++f) {
        const Fast source = EveryValue(Type(f));
        for (int t = 1; t <= 11; ++t) {
            Fast frame = CopyOf(source);
            ASSERT_TRUE(frame.ChangeDataType(Type(t)));
            EXPECT_TRUE(Matches(frame,
                                [&](int x, int y, int c) {
                                    const double v = Get(source, x, y, c);
                                    return f == t ? v : Converted(v, Type(f), Type(t), hasF16C);
                                }))
                << "from type " << f;
        }
    }
}

TEST_P(FastConversion, EveryOrderBecomesEveryOtherInEveryStorage)
{
    ExpectBuild(Kestrine::ChannelKernels());
    for (const Type type : kTypeOfEachSize)
        for (int from = 1; from <= 24; ++from)
            for (int to = 1; to <= 24; ++to) {
                // The sum of both orders picks the storage, so all four combinations occur: 15 is
                // planar on both sides, 5 only before, 3 only after and 2 on neither. Widths run
                // from 3 to 72, which covers short and long rows.
                const bool wasPlanar = (from + to) % 5 == 0, planar = (from + to) % 3 == 0;
                const Fast source = Noise(Shape(from + 2 * to, 2, type, wasPlanar, Order(from)));
                Fast frame = CopyOf(source);
                ASSERT_TRUE(frame.ConvertFormat(type, Layout::RGBA, Order(to), planar));
                ASSERT_EQ(frame.GetShape(), Shape(from + 2 * to, 2, type, planar, Order(to)));
                ASSERT_TRUE(SamePicture(frame, source)) << from << " to " << to;
            }
}

TEST_P(FastConversion, PlanesAreInterleavedWithWhatTheyLack)
{
    constexpr int kZero = -1, kOne = -2;
    const struct
    {
        // `family` is the four-channel layout that interleaving leads to. `planes` names for each
        // of its channels the source channel to take, or the constant that replaces a missing one.
        Layout layout, family;
        Order order;
        std::array<int, 4> planes;
    } cases[] = {{Layout::RGB, Layout::RGBA, Order::GBR, {0, 1, 2, kOne}},
                 {Layout::HS, Layout::HLSA, Order::RG, {0, kOne, 1, kOne}},
                 {Layout::CbCr, Layout::YCbCrA, Order::GR, {kOne, 0, 1, kOne}},
                 {Layout::RawAlpha, Layout::RGBA, Order::RG, {0, 0, 0, 1}},
                 {Layout::LightnessAlpha, Layout::HLSA, Order::RG, {kZero, 0, kZero, 1}},
                 {Layout::Raw, Layout::RGBA, Order::R, {0, 0, 0, kOne}},
                 {Layout::Lightness, Layout::HLSA, Order::R, {kZero, 0, kZero, kOne}},
                 {Layout::Alpha, Layout::RGBA, Order::R, {kZero, kZero, kZero, 0}}};
    for (const auto& test : cases)
        for (const Type type : {UInt8, UInt10, Float16, Float32}) {
            const Fast source = Noise({37, 3, true, type, test.layout, test.order});
            const auto expected = [&](int x, int y, int c) {
                const int plane = test.planes[c];
                // One means the type's own white, thus 255 for UInt8 and 1 for the float types.
                return plane == kZero ? 0 : plane == kOne ? White(type) : Get(source, x, y, plane);
            };
            Fast frame = source, floats = source;
            ASSERT_TRUE(frame.SetPlanar(false));
            // Asking again for the storage that a frame already has returns false.
            EXPECT_FALSE(frame.SetPlanar(false));
            EXPECT_EQ(frame.GetShape().channelLayout, test.family);
            // A three-channel order is kept and gets alpha at its end; the smaller layouts come
            // out as RGBA.
            EXPECT_EQ(frame.GetShape().pixelFormat,
                      test.order == Order::GBR ? Order::GBRA : Order::RGBA);
            EXPECT_TRUE(Matches(frame, expected));
            // The direct way to floats has to fill in the same constants, scaled to the range from
            // 0 to 1.
            ASSERT_TRUE(floats.ConvertFormat(Float32, test.family, Order::ARGB, false));
            EXPECT_TRUE(Matches(
                floats, [&](int x, int y, int c) { return expected(x, y, c) / White(type); },
                1e-6));
        }
}

TEST(FastLayouts, KeepTheRightPlanesOrRefuse)
{
    using enum Layout;
    constexpr int kOpaque = -1;
    const struct
    {
        Layout from;
        bool planar;
        Layout to;
        // The source channel expected in each result channel; an empty list stands for a refusal.
        std::vector<int> channels;
    } cases[] = {{RGBA, false, RGB, {0, 1, 2}},
                 {RGBA, true, RGB, {0, 1, 2}},
                 {RGB, true, RGBA, {0, 1, 2, kOpaque}},
                 {RGBA, true, RawAlpha, {2, 3}},
                 {RGBA, true, LightnessAlpha, {1, 3}},
                 {RGBA, true, Raw, {2}},
                 {RGBA, true, Lightness, {1}},
                 {RGBA, true, Alpha, {3}},
                 {RGB, true, RawAlpha, {1, kOpaque}},
                 {RGB, true, LightnessAlpha, {2, kOpaque}},
                 {RGB, true, Lightness, {2}},
                 {RGBA, false, Raw, {}},
                 {RGBA, false, HLSA, {}},
                 {RGB, true, YCbCrA, {}},
                 {RGB, true, HS, {}}};
    for (const auto& test : cases) {
        const Fast source = Noise(
            {70, 3, test.planar, UInt10, test.from, test.from == RGB ? Order::BRG : Order::BRGA});
        Fast frame = source;
        ASSERT_TRUE(frame.SetKeyChannel(kKindBlue));
        // The channel kept depends on the source as well as on the target: for Lightness it is
        // channel 1 of RGBA but channel 2 of RGB. The printed number is the case's index in the
        // table.
        ASSERT_EQ(frame.ConvertLayout(test.to), !test.channels.empty()) << &test - cases;
        if (test.channels.empty())
            continue;
        EXPECT_TRUE(frame.GetShape().IsValid());
        EXPECT_TRUE(Matches(frame, [&](int x, int y, int c) {
            return test.channels[c] == kOpaque ? 1023 : Get(source, x, y, test.channels[c]);
        })) << &test - cases;
    }
    // Alpha comes first here, while the interleaved RGBA source that drops its alpha in the table
    // above has it last.
    EXPECT_FALSE(Noise(Shape(4, 4, UInt8, false, Order::ARGB)).ConvertLayout(RGB));
    EXPECT_FALSE(Noise(Shape(4, 4, UInt8)).ConvertFormat(UInt8, RGB, Order::RGB, false));
    // An order of three channels does not fit a layout of four.
    EXPECT_FALSE(Noise(Shape(4, 4, UInt8)).ConvertFormat(UInt8, RGBA, Order::RGB, false));
}

TEST_P(FastConversion, MatricesMeetTheirFormulaInEveryOrder)
{
    for (int order = 1; order <= 25; ++order)
        for (const Type type : {UInt8, UInt12, Float32}) {
            // Orders 1 to 24 are interleaved. Round 25 repeats order 24 in planes, as subtracting
            // the bool takes one off. Odd rounds ask for a Float32 result, even ones keep the
            // source's type.
            const bool planar = order == 25, keepFloat = order % 2;
            const Fast source = Noise({19, 2, planar, type, Layout::YCbCrA, Order(order - planar)});
            Fast frame = CopyOf(source);
            frame.SetColorMatrix(kToRGB, Fast::kToRGB);
            ASSERT_TRUE(frame.ConvertLayout(Layout::RGBA, keepFloat));
            const double white = White(frame.GetShape().dataType);
            EXPECT_EQ(frame.GetShape().dataType, keepFloat ? Float32 : type);
            const auto expected = [&](int x, int y, int c) {
                // The matrix works on values from 0 to 1, so integers are divided by their white
                // first. Only integer results are clamped afterwards; floats may leave that range.
                const double v =
                    Multiply(kToRGB, c, [&](int i) { return Get(source, x, y, i) / White(type); });
                return white == 1 ? v : std::clamp(v, 0., 1.) * white;
            };
            // Integers may be off by half a code from rounding, plus a little for float
            // arithmetic.
            EXPECT_TRUE(Matches(frame, expected, white == 1 ? 1e-6 : 0.502)) << order;
        }
}

TEST_P(FastConversion, SubsampledChromaComesFromItsNeighboursAndNeverFromPadding)
{
    for (const Layout layout : {Layout::YCbCrA422, Layout::YCbCrA420})
        for (const Type type : {UInt8, UInt10, Float16})
            for (const int size : {1, 2, 7, 8, 18}) {
                const Order order = size == 7 ? Order::AGBR : size == 8 ? Order::RBGA : Order::RGBA;
                const Fast source =
                    Noise({uint32_t(size), uint32_t(size), false, type, layout, order});
                // Even positions hold a sample, odd ones take the mean of both neighbours. Without
                // a right neighbour the left one counts twice: at size 8, position 7 is sample 6,
                // while at size 7, position 5 is the mean of 4 and 6.
                const auto between = [=](int i, auto at) {
                    return i % 2 == 0 ? at(i) : (at(i - 1) + at(i + 1 < size ? i + 1 : i - 1)) / 2;
                };
                const auto sample = [&](int x, int y, int c) {
                    const auto across = [&](int row) {
                        return between(x, [&](int column) { return Get(source, column, row, c); });
                    };
                    // Channels 0 and 3 have full resolution. In 4:2:2 chroma is interpolated along
                    // the row only; in 4:2:0 the rows interpolated that way are averaged once more
                    // down the column.
                    return (c == 0 || c == 3              ? Get(source, x, y, c)
                            : layout == Layout::YCbCrA422 ? across(y)
                                                          : between(y, across)) /
                           White(type);
                };
                for (const Type to : {Float32, Float16}) {
                    Fast frame = CopyOf(source);
                    frame.SetColorMatrix(kToRGB, Fast::kToRGB);
                    ASSERT_TRUE(frame.ConvertFormat(to, Layout::RGBA, Order::BARG, false));
                    const auto expected = [&](int x, int y, int c) {
                        return Multiply(kToRGB, c, [&](int i) { return sample(x, y, i); });
                    };
                    // The tolerance leaves room for rounding to halves, which are 2^-10 apart
                    // between 1 and 2.
                    EXPECT_TRUE(Matches(frame, expected, 0.0015)) << int(layout);
                }
            }
}

TEST_P(FastConversion, CopiesIntoFloatPlanesOfOtherModels)
{
    const Fast source = Noise(Shape(21, 5, UInt8, false, Order::BGRA, true, true));
    const auto hls = [&](int x, int y, int c) {
        const double r = Get(source, x, y, 0) / 255, g = Get(source, x, y, 1) / 255;
        const double b = Get(source, x, y, 2) / 255;
        const double high = std::max({r, g, b}), low = std::min({r, g, b}), d = high - low;
        // Hue is counted in sixths of the circle, starting from red. It can be negative there: r =
        // 1, g = 0, b = 0.5 gives -0.5, which adding 6 turns into 5.5 sixths. Grey would divide by
        // zero and is tested apart below.
        const double sixths = high == r   ? (g - b) / d
                              : high == g ? 2 + (b - r) / d
                                          : 4 + (r - g) / d;
        const std::array values{std::fmod(sixths + 6, 6) / 6, (high + low) / 2,
                                d / (1 - std::abs(high + low - 1))};
        return values[c];
    };
    // The test sets this same matrix for the way to YCbCr, so the formula holds although the
    // coefficients belong to the other direction.
    const auto yCbCr = [&](int x, int y, int c) {
        return Multiply(kToRGB, c, [&](int i) { return Get(source, x, y, i) / 255; });
    };
    const std::pair<Layout, Formula> cases[] = {
        {Layout::HLS, hls},
        {Layout::HS, [&](int x, int y, int c) { return hls(x, y, 2 * c); }},
        {Layout::YCbCr, yCbCr},
        {Layout::CbCr, [&](int x, int y, int c) { return yCbCr(x, y, c + 1); }}};
    for (const auto& [layout, formula] : cases) {
        Fast target(21, 5, true, Float32, layout,
                    GetChannelCount(layout) == 3 ? Order::RGB : Order::RG);
        // The copy must adapt to the target, so the target's shape may not change.
        const SFastShape wanted = target.GetShape();
        target.SetColorMatrix(kToRGB, Fast::kToYCbCr);
        ASSERT_TRUE(source.CopyTo(target, false, false));
        EXPECT_EQ(target.GetShape(), wanted);
        EXPECT_TRUE(Matches(target, formula, 2e-5)) << int(layout);
    }

    // Here the result stays in eight bits: hue, lightness and saturation are scaled by 255 and
    // rounded, and alpha passes unchanged.
    Fast planes = CopyOf(source);
    ASSERT_TRUE(planes.SetPlanar(true) && planes.ConvertLayout(Layout::HLSA));
    EXPECT_TRUE(Matches(
        planes,
        [&](int x, int y, int c) { return c == 3 ? Get(source, x, y, 3) : 255 * hls(x, y, c); },
        0.51));
    // Equal channels have no hue and no saturation, so both must be 0 rather than the result of 0
    // / 0. For black and white the saturation's divisor, 1 - |2L - 1|, is zero as well.
    for (const float grey : {0.f, 0.5f, 1.f}) {
        Fast flat = Poisoned({3, 1, true, Float32, Layout::RGB, Order::RGB});
        ASSERT_TRUE(flat.Fill(7, {grey, grey, grey}) && flat.ConvertLayout(Layout::HLS));
        EXPECT_TRUE(Matches(flat, [&](int, int, int c) { return c == 1 ? grey : 0; }));
    }
}

IN_EVERY_BUILD(FastConversion);

TEST(FastTableThreads, ShareTheTablesThatTheFirstOfThemMakes)
{
    // This build has no F16C, so halves are converted through tables that the threads share.
    const ForcedBuild withoutF16C(Kestrine::SimdBuild::Sse2);
    const Fast source = Noise(Shape(9, 2, Float16));
    // Declared last, the threads are joined before the source and the forced build go out of
    // scope.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            Fast frame = source;
            ASSERT_TRUE(frame.ChangeDataType(Float32));
            EXPECT_TRUE(SamePicture(frame, source));
        });
}
