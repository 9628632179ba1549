// The machine's registers, texture units and table of operations. Slots go by number here, since
// the numbers are fixed.
#include "tests/engine/cpu/shader/ShaderRig.h"

namespace Testing {
namespace {

using namespace Formulas;
using Kestrine::SimdBuild;
using enum VMTextureTarget;

// Runs single operations of the machine by slot number, once for each SIMD build. Registers 0 to 3
// serve as destination and operands a, b and c. An operation writes to its destination, to an
// accumulator that the next operation can take up, or to both, so many tests run a short chain of
// slots.
class Operations : public EveryBuild
{
protected:
    Operations() { ExpectBuild(vm.GetOpTable()); }

    // Each operation gets a row of its own. A value left in the accumulator has to outlive
    // EndVMRow and the next BeginVMRow, since the tests load in one call and store in another.
    void Run(int slot, float* destination, const SVMOperands& operands = {})
    {
        vm.BeginVMRow();
        vm.Execute(VMOp{slot}, destination, operands);
        vm.EndVMRow();
    }

    /// The result for registers that are the same in every pixel.
    Vec Result(VMOp op, Vec x, Vec y = {}, Vec z = {}, SVMOperands operands = {})
    {
        // The destination is filled with kUntouched before the call, so a component that the
        // operation skips shows up as 77 in the result. The accumulator is not reset here, which
        // lets one call pick up what the previous one left.
        for (const auto& [index, v] : {std::pair(0, Vec(kUntouched)), {1, x}, {2, y}, {3, z}})
            vm.SetUniform4(index, v.x, v.y, v.z, v.w);
        operands.a = a, operands.b = b, operands.c = c;
        // The destination is handed over even to slots that only load the accumulator; for those
        // the returned pixel means nothing, and the callers ignore it.
        Run(static_cast<int>(op), out, operands);
        return Pixel(out, 7);
    }

    // Registers hold pixels one after the other with four floats each, so pixel 7 starts at float
    // 28.
    static Vec Pixel(const float* r, int i)
    {
        return {r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]};
    }

    /// Different in every pixel and component, and exact under the operations.
    void FillOperands()
    {
        // The values are small multiples of 1/4 and 1/8: a stays within 2.75, b within 2.25 and c
        // within 1. Products and sums of them fit single precision exactly, so neither the
        // rounding direction nor fusing a product with its sum can change a result, and the
        // elementwise test may compare for equality in every build.
        for (int i = 0; i < kVMRegisterFloats; ++i) {
            out[i] = kUntouched;
            a[i] = (i * 7 % 23 - 11) / 4.0f;
            b[i] = (i * 5 % 19 - 9) / 4.0f;
            c[i] = (i * 3 % 17 - 8) / 8.0f;
        }
    }

    // No elementwise formula gets near 77 with the values of FillOperands; the largest possible
    // magnitude, in a * b + (1 - a) * c, is below 10.
    static constexpr float kUntouched = 77;
    // The order of declaration matters: the reference needs the rig, and the register pointers
    // below need the reference.
    ShaderRig rig;
    CUlCPUShaderVM& vm = rig.vm;
    float *out = vm.GetRegister(0), *a = vm.GetRegister(1), *b = vm.GetRegister(2),
          *c = vm.GetRegister(3);
};

// Wraps both pixels as pictures of one texel to reuse the comparison of pictures and its failure
// message. With the default tolerance the two must match exactly.
testing::AssertionResult Near(Vec actual, Vec expected, double tolerance = 0)
{
    return PicturesAgree({1, 1, 1, {actual}}, {1, 1, 1, {expected}}, tolerance);
}

/// The slots of one operation; 0 where it has no such form.
struct Forms
{
    // The plain form goes from registers to the destination. The load form leaves its result in
    // the accumulator instead. The store and accumulate forms take their first operand from the
    // accumulator; the former also writes the destination. Slot 0 is a table lookup, not an
    // elementwise operation, so 0 is free to mean that a form is absent.
    int plain, store, load, accumulate;
};

struct Elementwise
{
    // The shorter initializers in the table below leave the remaining slots 0, so {{5}, {33}} has
    // just the plain forms.
    Forms vector, scalar;
    float (*formula)(float a, float b, float c);
};

// clang-format off
const Elementwise kElementwise[] = {
    {{5}, {33}, [](float a, float, float) { return a; }},
    {{6, 82, 0, 83}, {34, 0, 112, 113}, [](float a, float, float) { return std::abs(a); }},
    {{7, 84, 85, 86}, {35, 114, 115, 116}, [](float a, float, float) { return std::clamp(a, 0.0f, 1.0f); }},
    {{8}, {36, 0, 117, 118}, [](float a, float, float) { return -a; }},
    {{9, 56, 57, 58}, {37, 93, 94, 95}, [](float a, float b, float) { return a + b; }},
    {{10, 63, 64, 66}, {38, 99, 100, 101}, [](float a, float b, float) { return a - b; }},
    {{11, 59, 60, 62}, {39, 96, 97, 98}, [](float a, float b, float) { return a * b; }},
    {{12, 70, 71, 72}, {40, 105, 106, 107}, [](float a, float b, float) { return std::max(a, b); }},
    {{13, 73, 74, 75}, {41, 108, 109, 110}, [](float a, float b, float) { return std::min(a, b); }},
    {{14, 0, 87, 88}, {42, 111}, [](float a, float, float) { return std::floor(a); }},
    {{15}, {43}, [](float a, float, float) { return a - std::floor(a); }},
    {{16, 67, 68, 69}, {44, 102, 103, 104}, [](float a, float b, float c) { return a * b + c; }},
    {{17}, {}, [](float a, float b, float c) { return a * b + (1 - a) * c; }},
    {{18}, {45}, [](float a, float b, float c) { return a < 0 ? b : c; }},
    {{19}, {46}, [](float a, float b, float) { return float(a >= b); }},
    {{20}, {47}, [](float a, float b, float) { return float(a < b); }},
};
// clang-format on

TEST_P(Operations, EveryFormOfTheElementwiseOperations)
{
    // Register 96 is expected to start as zero. Adding it turns an addition into a plain load or
    // store of the accumulator.
    const float* zero = vm.GetRegister(96);
    for (const Elementwise& op : kElementwise) {
        for (const bool scalar : {false, true}) {
            const Forms& forms = scalar ? op.scalar : op.vector;
            // Scalar forms read y, z and w, and write z.
            const SVMOperands all =
                scalar ? SVMOperands{a + 1, b + 2, c + 3} : SVMOperands{a, b, c};
            // A form that takes a from the accumulator gets a null pointer for it, so one that
            // reads the register by mistake cannot pass unnoticed.
            const SVMOperands afterA = {nullptr, all.b, all.c};
            float* destination = scalar ? out + 2 : out;
            // Slots 57 and 94 are the vector and scalar additions that load, so a + 0 ends up in
            // the accumulator.
            const auto loadA = [&] { Run(scalar ? 94 : 57, nullptr, {all.a, zero}); };
            // The vector case has the bare store in slot 55. The scalar case uses slot 93, the
            // addition that stores, with zero as its second operand.
            const auto store = [&] { Run(scalar ? 93 : 55, destination, {nullptr, zero}); };
            const auto check = [&](int slot, const std::function<void()>& calls) {
                if (slot == 0)
                    return;
                // Refilling resets the destination too, so a slot that does nothing cannot pass on
                // the result of the slot before it.
                FillOperands();
                calls();
                // A scalar form must change z and nothing else. At float 6, the z of pixel 1, it
                // combines a[5], b[6] and c[7]; floats 4, 5 and 7 must still be 77.
                for (int i = 0; i < kVMRegisterFloats; ++i)
                    ASSERT_EQ(out[i], !scalar      ? op.formula(a[i], b[i], c[i])
                                      : i % 4 == 2 ? op.formula(a[i - 1], b[i], c[i + 1])
                                                   : kUntouched)
                        << "slot " << slot << ", float " << i;
            };
            check(forms.plain, [&] { Run(forms.plain, destination, all); });
            check(forms.load, [&] { Run(forms.load, nullptr, all), store(); });
            // The first operand has to be loaded before the tested slot runs, and its result
            // becomes visible only through the store after it.
            check(forms.accumulate,
                  [&] { loadA(), Run(forms.accumulate, nullptr, afterA), store(); });
            // A store form is checked twice. Here its own write must reach the destination.
            check(forms.store, [&] { loadA(), Run(forms.store, destination, afterA); });
            // Here it writes to register 9, out of the way, and the separate store must find the
            // same result still in the accumulator.
            check(forms.store,
                  [&] { loadA(), Run(forms.store, vm.GetRegister(9), afterA), store(); });
        }
    }
}

TEST_P(Operations, OperationsOnWholePixels)
{
    // The operands tell the results apart. The sum of the products of x, y and z is 2 - 12 - 3 =
    // -13; with the product of w, 35, it is 22, and with q.w alone it is -6. The square root of
    // p.x = 4 is exact, which makes 0.5 its reciprocal, 2 its logarithm to base 2 and 2 also the
    // value of 4 to the power q.x.
    const Vec p(4, -2, 3, 5), q(0.5, 6, -1, 7), r(10);
    // The scalar slots 48 to 54 write x alone, while slots such as 21 and 23 spread the same
    // number over all four components.
    const auto first = [](double x) { return Vec(x, kUntouched, kUntouched, kUntouched); };
    const std::pair<int, Vec> results[] = {{21, -13},
                                           {22, {-16, 5.5, 25, 0}},
                                           {23, 0.25},
                                           {24, 0.5},
                                           {26, 4},
                                           {27, {4, -2, 4, -2}},
                                           {28, {3, 5, 3, 5}},
                                           {30, {-28, 29, -18.5, -37.5}},
                                           {48, first(-13)},
                                           {49, first(22)},
                                           {50, first(-6)},
                                           {51, first(0.25)},
                                           {52, first(0.5)},
                                           {53, first(2)},
                                           {54, first(2)}};
    // Slot 22 is the cross product; its x is (-2)(-1) - 3 * 6 = -16. Slot 30 blends with q.x in
    // every component: x is 4 * 0.5 + (1 - 4) * 10 = -28 and y is -2 * 0.5 + (1 + 2) * 10 = 29.
    for (const auto& [slot, expected] : results)
        EXPECT_TRUE(Near(Result(VMOp{slot}, p, q, r), expected)) << slot;

    // These slots must leave their result in the accumulator. Plain forms such as 10, 11 and 27
    // are among them, although they also have a destination.
    const std::pair<int, Vec> leftInAccumulator[] = {
        {10, p - q},          {65, p - q},          {11, p * q},
        {61, p * q},          {27, {4, -2, 4, -2}}, {76, {4, -2, 4, -2}},
        {77, {4, -2, 4, -2}}, {78, {3, 5, 3, 5}},   {80, 4}};
    for (const auto& [slot, expected] : leftInAccumulator) {
        // Puts 99 into the accumulator first, so a slot that fails to set it cannot pass with a
        // value from the round before.
        Result(VMOp::ADD_LD, 99);
        Result(VMOp{slot}, p, q);
        // The store's own first operand is 0, so the expected value can come only from the
        // accumulator.
        EXPECT_TRUE(Near(Result(VMOp::STORE, 0), expected)) << slot;
    }
    // The scalar sum is 4 + 0.5. Slot 79 spreads it over a whole pixel in the destination.
    Result(VMOp::ADDs_LD, p, q);
    EXPECT_TRUE(Near(Result(VMOp{79}, 0), 4.5));
    // The scalar difference is 4 - 0.5. Slot 81 spreads it within the accumulator, and a separate
    // store is needed to see it.
    Result(VMOp::SUBs_LD, p, q);
    Result(VMOp{81}, 0);
    EXPECT_TRUE(Near(Result(VMOp::STORE, 0), 3.5));

    // The offsets select components in bytes: 12 is the fourth float, w = 5, and 8 is the third, z
    // = 3, so the result reads w, z, x, x.
    EXPECT_TRUE(Near(Result(VMOp{25}, p, 0, 0, {.offsets = {12, 8, 0, 0}}), {5, 3, 4, 4}));
    const std::string_view masks[] = {"",   "x",  "y",  "z",   "w",   "xy",  "xz",  "xw",
                                      "yz", "yw", "zw", "xyz", "xyw", "xzw", "yzw", "xyzw"};
    // Masks are numbered by how many components they write, not as a bit pattern, and the offset
    // advances by 16 for each. Thus xy has index 5 and offset 80. Components outside the mask must
    // keep what the destination held.
    for (int m = 0; m < 16; ++m)
        EXPECT_TRUE(Near(Result(VMOp{29}, p, 0, 0, {.offsets = {16 * m}}), PerChannel([&](int i) {
                             return masks[m].find("xyzw"[i]) != std::string_view::npos ? p[i]
                                                                                       : kUntouched;
                         })))
            << masks[m];
}

TEST_P(Operations, NaNSignedZeroAndRounding)
{
    using enum VMOp;
    // The builds differ in two ways that show here. The SSE2 build rounds down instead of to
    // nearest, and the AVX2 build computes a product and a sum with a single rounding.
    const bool sse2 = GetParam() == SimdBuild::Sse2, fused = GetParam() == SimdBuild::Avx2;
    // kUnit is the spacing of floats just above 1. At kLarge the spacing is 4, so adding 1 to it
    // is lost, and a sum of kLarge, 1 and -kLarge reveals the order of its additions.
    constexpr float kUnit = 0x1p-23f, kLarge = 0x1p25f;
    struct Case
    {
        VMOp op;
        // A vector, because the dot products need different components; b and c are the same in
        // all four. Only x of the result is compared.
        Vec a;
        float b, c, expected;
    };
    // MAX and MIN return the second operand if either is NaN or both are zeros. SGE is the
    // negation of less-than, so NaN gives 1. ADD of 1 and three quarters of kUnit rounds down to 1
    // or to the nearest float, 1 + kUnit. The square of 1 + 2^-13 is 1 + 2^-12 + 2^-26, whose last
    // term only a fused MAD keeps. LG2s gives -126 for anything below the smallest normal number
    // and for NaN. The SSE2 floor yields -2^31 where the value does not fit a 32 bit integer.
    const Case cases[] = {
        {SAT, NAN, 0, 0, 0},
        {SAT, -0.0, 0, 0, 0},
        {MAX, NAN, 1, 0, 1},
        {MAX, 1, NAN, 0, NAN},
        {MIN, NAN, 1, 0, 1},
        {MIN, 1, NAN, 0, NAN},
        {MAX, 0, -0.0f, 0, -0.0f},
        {MIN, -0.0, 0, 0, 0},
        {CMP, -0.0, 1, 2, 2},
        {CMP, NAN, 1, 2, 1},
        {SGE, NAN, 1, 0, 1},
        {SGE, 1, NAN, 0, 1},
        {SLT, NAN, 1, 0, 0},
        {NEG, 0, 0, 0, -0.0f},
        {ABS, -0.0, 0, 0, 0},
        {RCPs, 0, 0, 0, INFINITY},
        {RCP, -0.0, 0, 0, -INFINITY},
        {RSQs, -1, 0, 0, NAN},
        {FLR, 3e9, 0, 0, sse2 ? -0x1p31f : 3e9f},
        {FLR, NAN, 0, 0, sse2 ? -0x1p31f : NAN},
        {ADD, 1, 0.75f * kUnit, 0, sse2 ? 1 : 1 + kUnit},
        {MAD, 1 + 0x1p-13, 1 + 0x1p-13f, -1, fused ? 0x1p-12f + 0x1p-26f : 0x1p-12f},
        // (1 - a) c = 1 + 2^-12 + 2^-26 and a b = -(1 + 2^-12): only a fused sum keeps the rest.
        {LRP, -0x1p-13, 8194, 1 + 0x1p-13f,
         fused  ? 0x1p-26f
         : sse2 ? -0.0f
                : 0.0f},
        {LRPS, -0x1p-13, 8194, 1 + 0x1p-13f,
         fused  ? 0x1p-26f
         : sse2 ? -0.0f
                : 0.0f},
        // Each build's order of the additions: SSE2 y + (z + x), rounding down, the others
        // (x + y) + z.
        {DP3s, {kLarge, 1, -kLarge}, 1, 0, sse2 ? 1.0f : 0.0f},
        {DP3s, {1, kLarge, -kLarge}, 1, 0, sse2 ? -0.0f : 0.0f},
        {DPHs, {kLarge, 1, -kLarge}, 1, 0, sse2 ? 2.0f : 0.0f},
        {DPHs, {1, kLarge, -kLarge}, 1, 0, sse2 ? 1.0f : 0.0f},
        {DP4s, {kLarge, 1, -kLarge, 1}, 1, 0, sse2 ? -0.0f : 0.0f}, // (x + y) + (z + w) in all
        {LG2s, 8, 0, 0, 3},
        {LG2s, 0, 0, 0, -126},
        {LG2s, -1, 0, 0, -126},
        {LG2s, NAN, 0, 0, -126},
        {LG2s, 1e-40, 0, 0, -126},
        {LG2s, INFINITY, 0, 0, 128},
        {POWs, 0, 0, 0, 0},
        {POWs, -2, 2, 0, 0},
        {POWs, NAN, 1, 0, 0},
        {POWs, 1, 55, 0, 1},
        {POWs, 2, 10, 0, 1024},
        {POWs, 2, -200, 0, 0},
    };
    for (const Case& test : cases) {
        const double result = Result(test.op, test.a, test.b, test.c).x;
        // NaN equals nothing, and 0 equals -0, so NaN and the sign need checks of their own. The
        // sign matters because an exact difference of zero is -0 when rounding down and +0
        // otherwise.
        EXPECT_TRUE(std::isnan(test.expected)
                        ? std::isnan(result)
                        : result == test.expected &&
                              std::signbit(result) == std::signbit(test.expected))
            << "case " << &test - cases << " gives " << result;
    }
    // A result too large for a float stops near 2^127.5 instead of becoming infinite, and a NaN
    // exponent ends there as well.
    for (float exponent : {200.0f, NAN})
        EXPECT_NEAR(Result(POWs, 2, exponent).x / std::exp2(127.5), 1, 1e-4);
}

TEST_P(Operations, PowerAndLogarithmAreAccurateOverTheWholeRange)
{
    // The factor gives about 1100 bases over some 60 powers of two, with ever different mantissas.
    // The logarithm passes through zero at 1 and so has an absolute bound; the powers span about
    // 40 decimal orders and have a relative one.
    for (float base = 1e-9f; base < 1e9f; base *= 1.0371f) {
        ASSERT_NEAR(Result(VMOp::LG2s, base).x, std::log2(double{base}), 1e-5);
        for (float exponent : {-0.5f, 0.4545f, 2.2f})
            ASSERT_NEAR(Result(VMOp::POWs, base, exponent).x / std::pow(double{base}, exponent), 1,
                        2e-5);
    }
}

Picture Positions(int width, int height)
{
    // A texel holds its own position, so a lookup returns the position it read. The product in z
    // also reveals a wrong combination of column and row.
    return Picture::Make(width, height, [](int x, int y) { return Vec(x, y, x * y, 1); });
}

TEST_P(Operations, TablesInterpolateAndNeverLeaveTheirTexels)
{
    const auto read = [&](int slot, Vec at) {
        return Result(VMOp{slot}, at, 0, 0, {.texture = &vm.GetTexture(2)});
    };
    // The position is u N - 0.5, so 0.25 falls on 0.25 * 8 - 0.5 = 1.5. It is kept between 0 and N
    // - 1.01, here 6.99, so that the right neighbour always exists; NaN counts as 0.
    rig.Bind(2, Table1D, Positions(8, 1));
    for (const auto& [u, x] :
         {std::pair<double, double>(0.25, 1.5), {0, 0}, {NAN, 0}, {1, 6.99}, {1e30, 6.99}})
        EXPECT_TRUE(Near(read(0, u), {x, 0, 0, 1}, 1e-6)) << u;

    // The AVX2 build fuses u N - 0.5 and T0 + (T1 - T0) f. Here 3 u has a bit that a rounded
    // product loses, and (T1 - T0) f = 1 + 2^-12 + 2^-26 a rest that only a fused sum with
    // T0 = -(1 + 2^-12) keeps.
    const bool fused = GetParam() == SimdBuild::Avx2;
    // The texels are 0, 1 and 2, so the lookup returns the position itself, about 0.3 * 3 - 0.5 =
    // 0.4.
    rig.Bind(2, Table1D, {3, 1, 1, {Vec(0), Vec(1), Vec(2)}});
    EXPECT_EQ(read(0, 0x1.333336p-2).x, fused ? 0x1.9999a2p-2 : 0x1.9999ap-2);
    // The position is 0.5 + 2^-14 and the texels are 2 + 2^-12 apart, which yields the product
    // described above.
    rig.Bind(2, Table1D, {2, 1, 1, {Vec(-1 - 0x1p-12), Vec(1)}});
    const double blended = read(0, 0.5 + 0x1p-15).x;
    EXPECT_EQ(blended, fused ? 0x1p-26 : 0);
    EXPECT_EQ(std::signbit(blended), GetParam() == SimdBuild::Sse2) << "rounding down";

    // Five texels of every eight are the table's.
    const std::vector<float> rows = ToFloats(Positions(8, 3).pixels);
    // Five texels per row are bound to data with eight per row, so rows are expected to start at a
    // power of two.
    ASSERT_TRUE(vm.BindTexture(2, 5, 3, 1, Table2D, 4, rows.data()));
    // Only columns are blended. The column is 0.4 * 5 - 0.5 = 1.5, but 0.6 * 3 = 1.8 takes row 1
    // whole, so y is exactly 1.
    EXPECT_TRUE(Near(read(1, {0.4, 0.6, 0}), {1.5, 1, 1.5, 1}, 1e-6));
    EXPECT_TRUE(Near(read(1, {1, 1, 0}), {3.99, 2, 7.98, 1}, 1e-6));

    Picture box =
        Picture::Make(2, 3 * 4, [](int x, int row) { return Vec(x, row % 3, row / 3, 1); });
    // The picture was made as twelve rows, four slices of three one after the other. Declaring it
    // 3 high and 4 deep keeps the texels in place.
    box.height = 3, box.depth = 4;
    rig.Bind(2, Table3D, box);
    // All three axes are blended here: 0.4 * 3 - 0.5 = 0.7 and 0.7 * 4 - 0.5 = 2.3.
    EXPECT_TRUE(Near(read(2, {0.5, 0.4, 0.7}), {0.5, 0.7, 2.3, 1}, 1e-6));
    EXPECT_TRUE(Near(read(2, {1, NAN, 2}), {0.99, 0, 2.99, 1}, 1e-6));

    for (const auto& [slot, target] : {std::pair(0, Table1D), {1, Table2D}, {2, Table3D}}) {
        // With a single texel N - 1.01 is negative and there is no right neighbour, yet the texel
        // itself must come back.
        rig.Bind(2, target, {1, 1, 1, {{1, 2, 3, 4}}});
        EXPECT_TRUE(Near(read(slot, 1), {1, 2, 3, 4})) << "a table of one texel";
    }
    // Here single precision cannot hold the margin of a hundredth.
    constexpr int kLong = 1 << 19;
    const std::vector<float> ones(4 * kLong, 1);
    ASSERT_TRUE(vm.BindTexture(2, kLong, 1, 1, Table1D, 4, ones.data()));
    // Floats just below 2^19 are 1/32 apart, so N - 1.01 would round to N - 1. The limit must stay
    // strictly below that, or the right neighbour would be texel N, beyond the table.
    EXPECT_LT(vm.GetTexture(2).x.linearLimit, kLong - 1);
    EXPECT_TRUE(Near(read(0, 1), 1));
}

TEST_P(Operations, PicturesAreReadByRowOrPixelByPixel)
{
    const std::vector<float> texels = ToFloats(Positions(12, 5).pixels);
    // Bound with the last argument true, the picture is read bottom row first, which is why y is
    // expected as 4 minus the row.
    ASSERT_TRUE(vm.BindTexture(0, 12, 5, 1, Rectangle, 4, texels.data(), true));
    // The same floats again as 48 columns of one channel, this time not flipped.
    ASSERT_TRUE(vm.BindTexture(1, 48, 5, 1, Rectangle, 1, texels.data()));
    const float xs[] = {3.7f, -5, 22, 11.4f, NAN, 1, 6.5f, 9},
                ys[] = {2.2f, -5, 15, 0, 1, NAN, 3.9f, 4};
    // The texel each coordinate should reach: the fraction is dropped, values outside go to the
    // nearest edge, and NaN goes to 0.
    const int columns[] = {3, 0, 11, 11, 0, 1, 6, 9}, rows[] = {2, 0, 4, 0, 1, 0, 3, 4};
    const auto read = [&](int slot, uint32_t unit) {
        for (int i = 0; i < 8; ++i)
            out[4 * i] = xs[i], out[4 * i + 1] = ys[i];
        // Coordinates and destination share a register, so an operation must read a pixel's
        // coordinates before it overwrites them.
        Run(slot, out, {.a = out, .texture = &vm.GetTexture(unit)});
    };

    for (int slot : {3, 89, 90, 4, 91, 92}) {
        read(slot, 0);
        Run(55, a);
        // These slots take the coordinates of pixel 0 alone, column 3 and row 2, and read the
        // eight texels from there in order. The other three look up each pixel for itself.
        const bool byRow = slot == 3 || slot == 89 || slot == 90;
        for (int i = 0; i < 8; ++i) {
            const int x = byRow ? 3 + i : columns[i], y = 4 - rows[byRow ? 0 : i];
            EXPECT_TRUE(Near(Pixel(a, i), Vec(x, y, x * y, 1))) << slot;
            // All six slots leave the texels in the accumulator, as the store into a shows. Slots
            // 89 and 91 have only that result; the others must write the destination too.
            EXPECT_TRUE(slot == 89 || slot == 91 || Near(Pixel(out, i), Pixel(a, i))) << slot;
        }
    }
    read(31, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[4 * i], texels[2 * 48 + 3 + i]);
    read(32, 1);
    EXPECT_EQ(out[4 * 6], texels[3 * 48 + 6]);
    // A lookup of one channel writes x alone, so the coordinate in y is still there.
    EXPECT_EQ(out[4 * 6 + 1], ys[6]);
}

IN_EVERY_BUILD(Operations);

TEST(Machine, RegistersStartWithTheirConstantsAndSettersFillEveryPixel)
{
    ShaderRig rig;
    CUlCPUShaderVM& vm = rig.vm;
    std::map<uint32_t, Vec> expected = {
        {97, 1},           {98, 2},           {99, 3},
        {100, 4},          {101, -2},         {102, 1.0 / 6},
        {103, -3},         {104, 2.0 / 3},    {105, 1.0 / 9},
        {106, -0.5},       {107, -1},         {108, 0.5},
        {109, 1.0 / 3},    {110, 0.25},       {111, 0.0625},
        {126, 8},          {127, 1},          {1, {0.5, 0.25, 0, 1}},
        {2, {3, 4, 5, 1}}, {3, {2, 0, 0, 1}}, {4, {0, 0, 0, 1}},
        {5, {0, 0, 0, 1}}};
    // Only x and w of the variable are defined. The register must get 0 for the missing y and z,
    // giving 2, 0, 0, 1.
    rig.variables.DefineVariable("partial.x", nullptr, 2);
    rig.variables.DefineVariable("partial.w", nullptr, 1);
    vm.mOptions = rig.options;
    vm.SetUniform2(1, 0.5, 0.25);
    vm.SetUniform3(2, 3, 4, 5);
    vm.GetNamedUniform(3, "partial");
    // Both register 4 and register 5 are expected to have w = 1 in every pixel, with their other
    // components left at 0.
    vm.SetAlphaOne(4, 9);
    // Looking up a register that is not in the map inserts a zero vector, so this also proves that
    // the registers not listed start at zero and that no setter touched a neighbour.
    for (uint32_t index = 0; index < CUlCPUShaderVM::kRegisterCount; ++index)
        for (int i = 0; i < kVMRegisterFloats; ++i)
            ASSERT_EQ(vm.GetRegister(index)[i], RoundToFloat(expected[index])[i % 4]) << index;
}

TEST(Machine, ARefusedBindingLeavesTheUnitAsItWas)
{
    CUlCPUShaderVM vm;
    // One texel stands behind a binding that claims 256 * 256 * 256, so binding must not read the
    // texels.
    const float texel[4] = {};
    EXPECT_TRUE(vm.BindTexture(3, 256, 256, 256, 0x806F, 4, texel, false));
    EXPECT_FALSE(vm.BindTexture(3, 257, 256, 256, Table3D, 4, texel));
    // The product of these sizes is 2^32, which wraps to 0 in 32 bits and would then pass a test
    // of the size.
    EXPECT_FALSE(vm.BindTexture(3, 1 << 16, 1 << 16, 1, Table3D, 4, texel));
    EXPECT_FALSE(vm.BindTexture(3, 0, 1, 1, Table1D, 4, texel));
    EXPECT_FALSE(vm.BindTexture(3, 1, 1, 1, Table1D, 3, texel));
    EXPECT_FALSE(vm.BindTexture(3, 1, 1, 1, Table1D, 4, nullptr));
    // Unit 0 refuses a table, although the data is the same that other units take, and 8 is past
    // the last unit.
    EXPECT_FALSE(vm.BindTexture(0, 1, 1, 1, Table2D, 4, texel));
    EXPECT_FALSE(vm.BindTexture(8, 1, 1, 1, Table2D, 4, texel));
    // Each refused call on unit 3 asked for a width other than 256, so a width stored before the
    // checks would show here.
    EXPECT_EQ(vm.GetTexture(3).x.count, 256u);
}

} // namespace
} // namespace Testing
