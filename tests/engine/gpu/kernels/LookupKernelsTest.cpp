// The LUT operators and the CDL, against identities and against OpenColorIO.
#include "tests/support_formulas/ThroughOpenColorIO.h"
#include "tests/support_gpu/ShaderCatalogue.h"

namespace Testing {
namespace {

using namespace Formulas;

// Replaces the whole parameter list, so any values set before are dropped. Taken as value * scale
// + offset, the pair sends 0 to the centre of a table's first entry and 1 to the centre of its
// last. With 5 entries the scale is 0.8 and the offset 0.1, so 0 goes to 0.1 and 1 to 0.9.
void SetTableSize(Inputs& inputs, int entries)
{
    inputs.parameters = {{"__scale1", 1 - 1.0 / entries}, {"__offset1", 0.5 / entries}};
}

TEST(LookupKernels, IdentityTablesReturnValuesInsideAndOutsideTheirDomain)
{
    // Each colour channel gets -0.5, 0.3 and 2 in turn, so one channel handled differently from
    // the others shows. The fourth pixel sits exactly on both ends of the domain. The alphas, two
    // of them outside 0..1, must come back as they are.
    constexpr int kEntries = 16, kSide = 5;
    const Vec pixels[] = {{-0.5, 0.3, 2, 1.5}, {2, -0.5, 0.3, -1}, {0.3, 2, -0.5, 0}, {0, 1, 0, 1}};
    const auto ramp = [](double first, double last) {
        return Picture::Make(kEntries, 1,
                             [=](int x, int) { return Mix(x / (kEntries - 1.0), last, first); });
    };
    Inputs inputs;
    inputs.source = Picture::Make(4, 1, [&](int x, int) { return pixels[x]; });
    // Each entry holds its own coordinates. Interpolation between such entries is exact, so the
    // tolerance of 1e-6 has to cover rounding alone.
    inputs.cube =
        Picture::MakeCube(kSide, [](int x, int y, int z) { return Vec(x, y, z) / (kSide - 1); });

    SetTableSize(inputs, kSide);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT3D", inputs), inputs.source, 1e-6));

    // The size must follow the table that is read: 16 entries here, 5 for the cube above.
    SetTableSize(inputs, kEntries);
    inputs.table = ramp(0, 1);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT1D", inputs), inputs.source, 1e-6));

    // A chained table addresses the centres of the cube's entries itself.
    inputs.table = ramp(0.5 / kSide, 1 - 0.5 / kSide);
    // The parameters remain those of the 16 entries, since they address the table and not the
    // cube. With 5 entries a side the table's results run from 0.1 to 0.9, which are cube
    // coordinates already.
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT1D3D", inputs), inputs.source, 1e-6));
}

TEST(LookupKernels, ACubeAgreesWithOpenColorIO)
{
    // The source stays within 0..1, which leaves out the continuation beyond the ends that
    // LookedUpAndContinued describes.
    constexpr int kSide = 33;
    Inputs inputs{.source = PictureWithin(0, 1), .cube = TestCube(kSide)};
    SetTableSize(inputs, kSide);

    const auto lut = ToTrilinearTransform(inputs.cube);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT3D", inputs),
                              ThroughOpenColorIO(inputs.source, lut), 2e-6));
}

// Every pair of two of these per channel: entries' own coordinates, both ends, and beyond them.
Picture MeshAndBeyond(int side)
{
    // 0.99999 falls just short of the last entry: with 5 entries it is at 3.99996, still in the
    // last cell, where a wrong upper neighbour would show.
    std::vector<double> values = {-0.25, 0.37, 0.99999, 1.5, 3};
    for (int k = 0; k < side; ++k)
        values.push_back(k / (side - 1.0));
    const int count = int(values.size());
    // Red changes fastest along x, green every `count` pixels and blue with y. A side of 2 gives 7
    // values and thus 49 x 7 pixels, one for each of the 343 triples.
    return Picture::Make(count * count, count, [&](int x, int y) {
        return Vec(values[x % count], values[x / count], values[y], 0.5);
    });
}

// Inside 0..1 a cube is looked up; beyond, the line through the end's result goes on: from the
// origin above 1, toward 1 at 1 below 0.
Picture LookedUpAndContinued(const Picture& source, const Picture& cube)
{
    // Clamping comes first so that OpenColorIO is asked inside the cube alone; what lies beyond is
    // worked out below from the unclamped source.
    const Picture inside = Picture::Make(source.width, source.height,
                                         [&](int x, int y) { return Clamp01(source.At(x, y)); });
    const Picture looked = ThroughOpenColorIO(inside, ToTrilinearTransform(cube));
    return Picture::Make(source.width, source.height, [&](int x, int y) {
        const Vec c = source.At(x, y), m = looked.At(x, y);
        // Above 1, an end result of 0.8 at a source of 1.5 gives 1.2. Below 0, an end result of
        // 0.2 at -0.25 gives 0.2 - 0.8 * 0.25 = 0. Both branches meet the looked-up value at the
        // ends, and an identity cube goes on as the identity.
        Vec result = PerChannel([&](int i) {
            return c[i] > 1 ? m[i] * c[i] : c[i] < 0 ? m[i] + (1 - m[i]) * c[i] : m[i];
        });
        result.w = c.w;
        return result;
    });
}

TEST(LookupKernels, ACubeReadFromItsBufferGivesWhatOpenColorIOAndTheImageSamplerGive)
{
    // A side of 2 is a single cell, where every entry is an end of each axis.
    for (const int side : {2, 5}) {
        SCOPED_TRACE(side);
        // The products of channels make swapped axes visible, and the results leave 0..1 on both
        // sides, red from -0.2 to 1.3, so a clamped result would show too.
        const auto entry = [&](int x, int y, int z) {
            const double r = x / (side - 1.0), g = y / (side - 1.0), b = z / (side - 1.0);
            return Vec(1.4 * r - 0.2 + 0.1 * g * b, 1.2 * g * g - 0.1 * r,
                       0.3 + 0.9 * b - 0.5 * r * g, 1);
        };
        Inputs inputs{.source = MeshAndBeyond(side), .cube = Picture::MakeCube(side, entry)};
        SetTableSize(inputs, side);

        // Without this the last comparison could run the same way of reading twice and prove
        // nothing.
        ASSERT_TRUE(Gpu()->ReadsCubesFromBuffers() && !GpuWithCubeImages()->ReadsCubesFromBuffers())
            << "PoCL, a processor, reads cubes from buffers unless told to sample images";
        const Picture fromBuffer = RunShader("COMPOP_LUT3D", inputs);
        EXPECT_TRUE(
            PicturesAgree(fromBuffer, LookedUpAndContinued(inputs.source, inputs.cube), 2e-6));
        EXPECT_TRUE(PicturesAgree(
            fromBuffer, RunShader("COMPOP_LUT3D", inputs, false, GpuWithCubeImages()), 1e-6));
    }
}

TEST(LookupKernels, TheCdlAgreesWithOpenColorIO)
{
    // No value goes below 0, where OpenColorIO skips the power and we mirror it.
    const double slopeOffsetPower[] = {1.2, 0.9, 1.05, 0.01, -0.03, 0.06, 0.8, 1.1, 1.3};
    // Cuts the nine numbers into threes, in the order slope, offset, power that setSOP takes, so
    // both sides work from one array.
    const auto triple = [&](int first) {
        return Vec(slopeOffsetPower[first], slopeOffsetPower[first + 1],
                   slopeOffsetPower[first + 2]);
    };
    // The smallest source value keeps the power's input positive: green gives 0.9 * 0.05 - 0.03 =
    // 0.015.
    Inputs inputs{PictureWithin(0.05, 1.5)};
    inputs.parameters = {{"slope", triple(0)},
                         {"offset", triple(3)},
                         {"power", triple(6)},
                         {"saturation", {0.7, 0.7, 0.7, 1}}};

    const auto cdl = OCIO::CDLTransform::Create();
    // The source reaches 1.5, and the clamping styles would cut the reference at 1.
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    cdl->setSOP(slopeOffsetPower);
    cdl->setSat(0.7);
    EXPECT_TRUE(PicturesAgree(RunShader("ASCCombined", inputs),
                              ThroughOpenColorIO(inputs.source, cdl), 1e-5));
}

} // namespace
} // namespace Testing
