// A look written out with its baked LUT, or as ".cube" text, gives back what the engine renders.
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/mask/model/CPointPair.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/Scratch.h"

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

// The environment in LayerTest.cpp writes the TestGain template, so these tests rely on running in
// the same program. Gamma is set through index 1, the layer just appended.
CUlGradingParamStorage::Ref GainGrading(Rgba gain)
{
    auto grading = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
    for (int c = 0; c < 4; ++c)
        layer->SetNumber(fmt::format("gain.{}", "xyzw"[c]), gain[size_t(c)]);
    grading->AppendShader(std::move(layer));
    grading->AppendShader(std::make_unique<CUlShaderParamStorage>("Linearize"));
    grading->EditShader(1)->SetNumber("Gamma", 1.8);
    return grading;
}

class LookExport : public EngineRig
{
protected:
    // The pixels are returned as a copy, so two renders can be compared although they share the
    // fixture's output. EXPECT is used because a fatal assertion cannot stand in a function that
    // returns a value.
    std::vector<float> RenderWith(CUlGradingParamStorage& grading)
    {
        provider.SetGrading(grading.GetName(), &grading);
        EXPECT_TRUE(Render("frame|" + grading.GetName()));
        return PixelsOf(*output);
    }

    const std::unique_ptr<CUlComplexFrameBuffer> mFrame = AddFrame("frame");
};

// The reloaded grading must have its two layers back, and the two renders are compared without a
// tolerance, so the parameters have to survive the text closely enough not to change a single
// pixel.
TEST_F(LookExport, AnExportedLookLoadsAgainAndRendersAlike)
{
    const auto grading = GainGrading({0.5f, 1.5f, 0.75f, 1});
    CUlString text;
    grading->WriteLookExport(text, nullptr, 5u);
    EXPECT_NE(text.Find("<LUT>"), -1);
    auto loaded = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    uint32_t lutSize = 0;
    ASSERT_TRUE(loaded->ReadLookText(text, lutSize, true));
    EXPECT_EQ(lutSize, 5u);
    ASSERT_EQ(loaded->GetShaderCount(), 2u);
    EXPECT_EQ(RenderWith(*loaded), RenderWith(*grading));
    CUlString bare;
    // A LUT size of zero writes the look without a baked table.
    grading->WriteLookExport(bare, nullptr, 0u);
    EXPECT_EQ(bare.Find("<LUT>"), -1);

    // A mask that comes with the export is set on the selected layer first; an empty one is not.
    grading->SetSelectedLayer(1);
    auto mask = Kestrine::MakeSharedRef<Kestrine::CUlShadingMask>();
    // Exporting can change the grading that is written: a mask with at least one point ends up on
    // the selected layer, here index 1, and on no other. This mask has no points yet, so nothing
    // is set.
    grading->WriteLookExport(bare, mask.Get(), 0u);
    EXPECT_NE(grading->GetShader(1)->GetShadingMask(), mask.Get());
    Kestrine::CPointPair point({1, 1}, 0);
    point.SetKeys(0);
    mask->GetActiveContour()->AppendPoint(point);
    grading->WriteLookExport(bare, mask.Get(), 0u);
    EXPECT_EQ(grading->GetShader(1)->GetShadingMask(), mask.Get());
    EXPECT_NE(grading->GetShader(0)->GetShadingMask(), mask.Get());
}

TEST_F(LookExport, CubeTextHoldsTheRenderAtItsLatticePoints)
{
    const Rgba gain{0.5f, 1.5f, 0.75f, 1};
    const auto look = Kestrine::CGrading::Create(2, GainGrading(gain));
    const CUlString small = look->MakeCubeText(2, 0);
    // One header line and 2 x 2 x 2 = 8 entries make nine line ends.
    EXPECT_EQ(std::ranges::count(small.View(), '\n'), 9);
    EXPECT_TRUE(small.StartsWith("LUT_3D_SIZE 2\r\n", true));

    constexpr uint32_t kSize = 6;
    ScratchFolder folder;
    WriteFile(folder / "look.cube", look->MakeCubeText(kSize, 0).View());
    Kestrine::CUl3DLUT cube;
    ASSERT_TRUE(cube.LoadFromFile((folder / "look.cube").c_str()));
    ASSERT_EQ(cube.GetSize(), kSize);
    // The lattice's colours as a frame, rendered through the look: the cube's entries.
    auto lattice = MakeFrame(kSize * kSize, kSize, [](uint32_t x, uint32_t y) {
        const float step = 1.0f / (kSize - 1);
        return Rgba{float(x % kSize) * step, float(x / kSize) * step, float(y) * step, 1};
    });
    provider.AddFrameBuffer("lattice", lattice.get());
    // The grading rendered here is the look's own, the one that the cube text was made from.
    const auto key = look->mGrading->GetCurrentKey();
    provider.SetGrading(key->GetName(), key);
    ASSERT_TRUE(Render("lattice|" + key->GetName(), kSize * kSize, kSize));
    for (uint32_t i = 0; i < kSize * kSize * kSize; ++i) {
        const Rgba rendered = PixelOf(*output, i % (kSize * kSize), i / (kSize * kSize));
        // The loaded table has four floats to an entry, hence the stride of 4, and the three
        // colours are compared. The tolerance leaves room for the rounding of numbers written as
        // text.
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(cube.GetTable()[i * 4 + c], rendered[c], 6e-7) << i;
    }
}

} // namespace
} // namespace Testing
