// The LUT operators and the CDL, against identities and against OpenColorIO.
#include "tests/support_formulas/ThroughOpenColorIO.h"
#include "tests/support_gpu/ShaderCatalogue.h"

namespace Testing {
namespace {

using namespace Formulas;

void SetTableSize(Inputs& inputs, int entries)
{
    inputs.parameters = {{"__scale1", 1 - 1.0 / entries}, {"__offset1", 0.5 / entries}};
}

TEST(LookupKernels, IdentityTablesReturnValuesInsideAndOutsideTheirDomain)
{
    constexpr int kEntries = 16, kSide = 5;
    const Vec pixels[] = {{-0.5, 0.3, 2, 1.5}, {2, -0.5, 0.3, -1}, {0.3, 2, -0.5, 0}, {0, 1, 0, 1}};
    const auto ramp = [](double first, double last) {
        return Picture::Make(kEntries, 1,
                             [=](int x, int) { return Mix(x / (kEntries - 1.0), last, first); });
    };
    Inputs inputs;
    inputs.source = Picture::Make(4, 1, [&](int x, int) { return pixels[x]; });
    inputs.cube =
        Picture::MakeCube(kSide, [](int x, int y, int z) { return Vec(x, y, z) / (kSide - 1); });

    SetTableSize(inputs, kSide);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT3D", inputs), inputs.source, 1e-6));

    SetTableSize(inputs, kEntries);
    inputs.table = ramp(0, 1);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT1D", inputs), inputs.source, 1e-6));

    // A chained table addresses the centres of the cube's entries itself.
    inputs.table = ramp(0.5 / kSide, 1 - 0.5 / kSide);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT1D3D", inputs), inputs.source, 1e-6));
}

TEST(LookupKernels, ACubeAgreesWithOpenColorIO)
{
    constexpr int kSide = 33;
    Inputs inputs{.source = PictureWithin(0, 1), .cube = TestCube(kSide)};
    SetTableSize(inputs, kSide);

    const auto lut = ToTrilinearTransform(inputs.cube);
    EXPECT_TRUE(PicturesAgree(RunShader("COMPOP_LUT3D", inputs),
                              ThroughOpenColorIO(inputs.source, lut), 2e-6));
}

TEST(LookupKernels, TheCdlAgreesWithOpenColorIO)
{
    // No value goes below 0, where OpenColorIO skips the power and we mirror it.
    const double slopeOffsetPower[] = {1.2, 0.9, 1.05, 0.01, -0.03, 0.06, 0.8, 1.1, 1.3};
    const auto triple = [&](int first) {
        return Vec(slopeOffsetPower[first], slopeOffsetPower[first + 1],
                   slopeOffsetPower[first + 2]);
    };
    Inputs inputs{PictureWithin(0.05, 1.5)};
    inputs.parameters = {{"slope", triple(0)},
                         {"offset", triple(3)},
                         {"power", triple(6)},
                         {"saturation", {0.7, 0.7, 0.7, 1}}};

    const auto cdl = OCIO::CDLTransform::Create();
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    cdl->setSOP(slopeOffsetPower);
    cdl->setSat(0.7);
    EXPECT_TRUE(PicturesAgree(RunShader("ASCCombined", inputs),
                              ThroughOpenColorIO(inputs.source, cdl), 1e-5));
}

} // namespace
} // namespace Testing
