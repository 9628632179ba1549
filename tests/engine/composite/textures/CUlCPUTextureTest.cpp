/*
 * Checks how LUT textures are loaded from files or copied from a LUT, and how they enter and leave
 * a shared index. The fixture writes a small 1D and a small 3D LUT to a scratch folder; Load turns
 * one into a texture, which lists itself in the fixture's index under its name plus a suffix for
 * its target.
 */
#include "engine/composite/textures/CUlCPUTexture.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace Kestrine {
namespace {

class CPUTexture : public testing::Test
{
protected:
    CUlString Write(const char* name, std::string_view text)
    {
        Testing::WriteFile(mFolder / name, text);
        return (mFolder / name).c_str();
    }

    CUlSharedRef<CUlCPUTexture> Load(const CUlString& name, uint32_t target)
    {
        return MakeSharedRef<CUlCPUTexture>(mIndex, name, target);
    }

    // Members are initialised in the order of declaration, so the folder has to stand before the
    // two paths whose initialisers write files into it.
    Testing::ScratchFolder mFolder;
    CUlLutTexture::Index mIndex;
    const CUlString mCurves = Write("curves.cube", "LUT_1D_SIZE 3\n0 0 0\n.1 .2 .3\n1 1 1\n");
    const CUlString mCube = Write(
        "cube.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
};

TEST_F(CPUTexture, IsKeyedByNameAndTargetWhileItLivesEvenIfNothingLoaded)
{
    // Asking for 0 lets the data choose the target. A target that does not fit the data, such as
    // 0x806F for the curves, gives size 0, yet the texture is still indexed.
    const struct
    {
        CUlString name;
        uint32_t asked, target, size;
        const char* suffix;
    } cases[] = {
        {mCube, 0, 0x806F, 2, "/3D"},          {mCurves, 0, 0x0DE0, 3, "/1D"},
        {mCube, 0x806F, 0x806F, 2, "/3D"},     {mCurves, 0x0DE1, 0x0DE1, 3, "/2D"},
        {mCurves, 0x84F5, 0x84F5, 3, "/RECT"}, {mCurves, 0x1234, 0x1234, 3, ""},
        {mCube, 0x0DE0, 0x0DE0, 0, "/1D"},     {mCurves, 0x806F, 0x806F, 0, "/3D"},
        {"no such LUT", 0, 0x0DE0, 0, "/1D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        auto texture = Load(c.name, c.asked);
        EXPECT_EQ(texture->GetTarget(), c.target);
        EXPECT_EQ(texture->GetSize(), c.size);
        EXPECT_EQ(mIndex.Find(c.name + c.suffix), texture.Get());
        // This drops the last reference. The index must not keep the texture alive, and the
        // texture must take its own entry along.
        texture = nullptr;
        EXPECT_TRUE(mIndex.IsEmpty());
    }
}

TEST_F(CPUTexture, AReplacedTextureLeavesItsSuccessorInTheIndex)
{
    // Both loads end up under the same key, as the cube picks 3D by itself. When the first dies,
    // it may remove the entry only if that is still its own.
    auto first = Load(mCube, kTextureTarget3D);
    const auto second = Load(mCube, kNoTextureTarget);
    first = nullptr;
    EXPECT_EQ(mIndex.Find(mCube + "/3D"), second.Get());
}

TEST_F(CPUTexture, ACopySharesTheTablesAndMayOutliveItsSource)
{
    auto lut = std::make_unique<CUl3DLUT>();
    ASSERT_TRUE(lut->Resize(2, true));
    lut->EditTable()[5] = 0.25f;
    CUl3DLUT shaper;
    ASSERT_TRUE(shaper.Resize(4, false));
    shaper.SetDomain(-1.0f, 2.0f);
    lut->SetSubLut(std::move(shaper));

    const auto texture = MakeSharedRef<CUlCPUTexture>(*lut);
    EXPECT_EQ(texture->GetTable(), lut->GetTable());
    // From here on the table can be read only if the texture shares in owning it.
    lut.reset();
    EXPECT_EQ(texture->GetTarget(), kTextureTarget3D);
    EXPECT_EQ(texture->GetTable()[5], 0.25f);
    // The shaper has 4 entries over -1 to 2, so the scale is (3/4)/3 = 0.25 and the offset 0.5/4 +
    // 0.25 = 0.375. Input -1 lands on 0.125 and 2 on 0.875, the centres of the first and last
    // texel.
    EXPECT_FLOAT_EQ(texture->GetScaleSource().GetTextureScale()[0], 0.25f);
    EXPECT_FLOAT_EQ(texture->GetScaleSource().GetTextureOffset()[0], 0.375f);
}

} // namespace
} // namespace Kestrine
