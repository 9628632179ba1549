// The CDL and LUT steps against OpenColorIO.
#include "tests/engine/cpu/shader/ShaderRig.h"
#include "tests/support_formulas/ThroughOpenColorIO.h"

namespace Testing {
namespace {

using namespace Formulas;
using LikeOpenColorIO = EveryBuild;

constexpr double kTolerance = 5e-4; // times at most 2

// Maps 0 to the centre of the first entry and 1 to the centre of the last, so that interpolation
// spans exactly the table. With 33 entries, 0 goes to 0.5 / 33 and 1 to 32.5 / 33.
void SetTableSize(ShaderRig& rig, int entries)
{
    rig.Define({{"__scale1", 1 - 1.0 / entries}, {"__offset1", 0.5 / entries}});
}

TEST_P(LikeOpenColorIO, ACube)
{
    constexpr int kSide = 33;
    const Picture cube = TestCube(kSide), source = PictureWithin(0, 1);
    ShaderRig rig;
    // The table goes on unit 1, as unit 0 carries the picture that the step reads.
    rig.Bind(1, VMTextureTarget::Table3D, cube);
    SetTableSize(rig, kSide);
    EXPECT_TRUE(PicturesAgree(rig.Render(source, {"ULVARA.LUT.3D"}),
                              ThroughOpenColorIO(source, ToTrilinearTransform(cube)), kTolerance));
}

TEST_P(LikeOpenColorIO, ACurve)
{
    const Picture table = TestCurves(1), source = PictureWithin(0, 1);
    // The false asks for entries spread evenly from 0 to 1, and not for one entry per half-float
    // value.
    const auto lut = OCIO::Lut1DTransform::Create(table.width, false);
    for (int i = 0; i < table.width; ++i)
        lut->setValue(i, table.At(i, 0).x, table.At(i, 0).y, table.At(i, 0).z);
    ShaderRig rig;
    rig.Bind(1, VMTextureTarget::Table1D, table);
    SetTableSize(rig, table.width);
    EXPECT_TRUE(PicturesAgree(rig.Render(source, {"ULVARA.LUT.1D"}),
                              ThroughOpenColorIO(source, lut), 1e-5));
}

TEST_P(LikeOpenColorIO, ACdl)
{
    // In the order that setSOP takes: three slopes, three offsets, three powers.
    const double sop[9] = {0.9, 0.8, 0.7, 0.02, 0.1, 0.05, 1.2, 0.8, 2.2};
    const auto cdl = OCIO::CDLTransform::Create();
    // Without this style OpenColorIO would clamp to the range from 0 to 1 during the calculation.
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    cdl->setSOP(sop);
    cdl->setSat(0.8);
    ShaderRig rig;
    rig.Define({{"slope", {sop[0], sop[1], sop[2]}},
                {"offset", {sop[3], sop[4], sop[5]}},
                {"power", {sop[6], sop[7], sop[8]}},
                {"saturation", {0.8, 0.8, 0.8, 1}}});
    const Picture source = PictureWithin(0, 1);
    EXPECT_TRUE(
        PicturesAgree(rig.Render(source, {"ASC-Combined"}), ThroughOpenColorIO(source, cdl), 1e-5));
}

IN_EVERY_BUILD(LikeOpenColorIO);

} // namespace
} // namespace Testing
