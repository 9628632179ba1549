/*
 * Checks the LUT table class directly: how it clamps inputs, maps its domain to texture
 * coordinates, resizes, resamples, shares tables and moves them to OpenGL and back. Tables come
 * from the fixtures' text files through Parse and are read with Sampled or Entries, so a broken
 * reader shows up here too. The texture test needs a current OpenGL context, and it changes a
 * global setting that it turns on again at its end.
 */
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "tests/engine/look/lut/LutFixtures.h"
#include "tests/support_gl/OpenGLContext.h"

#include <cmath>

using namespace LutFixtures;

namespace {

TEST(Lut, KeepsEveryInputInsideTheTable)
{
    const CUl3DLUT cube = Parse(KeywordCube());
    const Rgb first = Sampled(cube, {0, 0, 0});
    EXPECT_EQ(first, (Rgb{0, 1, 0}));
    // NaN counts as the low end of the domain, as minus infinity does, so it cannot pick an entry
    // outside the table.
    EXPECT_EQ(Sampled(cube, {-0.1f, NAN, -INFINITY}), first);
    EXPECT_EQ(Sampled(cube, {1, 1e30f, INFINITY}), (Rgb{948 / 1023.f, 79 / 1023.f, 1004 / 1023.f}));
    EXPECT_EQ(Sampled(CUl3DLUT(), {1, 2, 3}), (Rgb{1, 2, 3}));
}

TEST(Lut, MapsItsDomainToTexelCentres)
{
    CUl3DLUT lut = Parse(KeywordCube());
    lut.SetDomain({-1, 0, 0.5f, 1}, {3, 1, 0.5f, 1});
    // The centres of 5 texels run from 0.5/5 to 4.5/5. Over the domain -1 to 3 the scale is 0.8/4
    // = 0.2 and the offset 0.3, so -1 lands on 0.1 and 3 on 0.9.
    EXPECT_FLOAT_EQ(-1 * lut.GetTextureScale()[0] + lut.GetTextureOffset()[0], 0.1f);
    EXPECT_FLOAT_EQ(3 * lut.GetTextureScale()[0] + lut.GetTextureOffset()[0], 0.9f);
    // A domain without width counts as 0.0001 wide.
    EXPECT_FLOAT_EQ(lut.GetTextureScale()[2], 8000);
    EXPECT_THAT(Sampled(lut, {-1, 0, 0.50005f}), IsNear({14 / 1023.f, 1, 180 / 1023.f}, 1e-3f));
}

TEST(Lut, ResizeKeepsTheEntriesOnlyForTheSameShape)
{
    CUl3DLUT lut = Parse(IntegerMesh("0 16 64 256 1023"));
    const std::vector<float> entries = Entries(lut);
    // The flag asks for a 3D table: 257 passes the limit of 256 per axis, 65537 that of 65536 for
    // curves. Neither refusal touches the entries.
    EXPECT_FALSE(lut.Resize(257, true));
    EXPECT_FALSE(lut.Resize(65537, false));
    EXPECT_TRUE(lut.Resize(kCubeSize, true));
    EXPECT_EQ(Entries(lut), entries);

    // Going from cube to curve drops the shaper and puts the domain back to 0..1. Five entries of
    // four floats make the 80 bytes.
    EXPECT_TRUE(lut.Resize(kCubeSize, false));
    EXPECT_EQ(lut.GetTableSize(), 80u);
    EXPECT_EQ(lut.GetSubLut(), nullptr);
    EXPECT_EQ(lut.GetDomainMax()[0], 1);
}

TEST(Lut, ResamplesWithCubicCurves)
{
    // Slopes 0, 0.5 and 1 per entry: the Hermite midpoints lie 1/16 below the straight ones.
    CUl3DLUT curve = Parse("LUT_1D_SIZE 3\n0 1 0\n0 1 1\n1 1 2");
    ASSERT_TRUE(curve.Resample(5));
    EXPECT_THAT(Sampled(curve, {0.25f, 0.25f, 0.25f}), IsNear({-0.0625f, 1, 0.5f}));
    EXPECT_THAT(Sampled(curve, {0.75f, 0.75f, 0.75f}), IsNear({0.4375f, 1, 1.5f}));
    EXPECT_FALSE(curve.Resample(1));

    // The cube's green and blue are linear along every axis, so any size reproduces them.
    const CUl3DLUT original = Parse(KeywordCube("DOMAIN_MAX 2 2 2\n"));
    const Rgb expected = Sampled(original, {0.3f, 1.1f, 1.7f});
    for (const auto& [limit, size] : {std::pair(128u, 8u), std::pair(4u, 4u)}) {
        CUl3DLUT cube = original;
        const CUl3DLUT::Digest before = cube.GetHash();
        ASSERT_TRUE(cube.UpsampleToPowerOfTwo(limit));
        EXPECT_EQ(cube.GetSize(), size);
        const Rgb got = Sampled(cube, {0.3f, 1.1f, 1.7f});
        EXPECT_THAT(got, IsNear({got[0], expected[1], expected[2]}));
        // Red grows with the square of r, so resampling only comes near it. The matcher above is
        // given red's own value, which leaves red to this looser check.
        EXPECT_NEAR(got[0], expected[0], 0.02);
        EXPECT_EQ(Entries(cube).back(), 1);
        EXPECT_NE(cube.GetHash(), before);
    }
}

TEST(Lut, NoChangeReachesATableThatIsShared)
{
    const CUl3DLUT owner = Parse(KeywordCube());
    const std::vector<float> entries = Entries(owner);
    EXPECT_NE(CUl3DLUT(owner).GetTable(), owner.GetTable());

    CUl3DLUT borrower;
    borrower.ShareTable(owner);
    // A copy of an owner has its own table, but a copy of a borrower points at the borrowed one.
    // EditTable and Resample must part the borrower from it before they write.
    EXPECT_EQ(CUl3DLUT(borrower).GetTable(), owner.GetTable());
    EXPECT_EQ(borrower.GetHash(), owner.GetHash());
    borrower.EditTable()[0] = 9;
    EXPECT_NE(borrower.GetHash(), owner.GetHash());
    borrower.ShareTable(owner);
    EXPECT_TRUE(borrower.Resample(3));
    EXPECT_EQ(Entries(owner), entries);
}

std::vector<float> ReadBack(GLenum target, const CUl3DLUT& lut)
{
    std::vector<float> texels(Entries(lut).size());
    // Reads level 0 of the texture bound to the target, so the upload must leave its texture
    // bound, with no more texels than the LUT has entries.
    glGetTexImage(target, 0, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

TEST(Lut, ReadsBackFromItsTexture)
{
    const Testing::OpenGLContext context;
    const auto matches = [](const CUl3DLUT& lut) {
        return testing::Pointwise(testing::FloatNear(2e-3f), Entries(lut));
    };
    for (const GLenum target :
         {GL_TEXTURE_3D, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB}) {
        const bool is3D = target == GL_TEXTURE_3D;
        CUl3DLUT lut = Parse(is3D ? KeywordCube() : "LUT_1D_SIZE 3\n0 .1 .2\n.3 .4 .5\n1 2 -1");
        EXPECT_FALSE(lut.UploadTexture(is3D ? GL_TEXTURE_2D : GL_TEXTURE_3D));
        // Left in force, this would shift the upload by one texel.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
        ASSERT_TRUE(lut.UploadTexture(target));
        EXPECT_THAT(ReadBack(target, lut), matches(lut));

        lut.EditTable()[5] = 1.75f;
        lut.UpdateTexture(target);
        EXPECT_THAT(ReadBack(target, lut), matches(lut));
    }
    EXPECT_FALSE(CUl3DLUT().UploadTexture(GL_TEXTURE_1D));

    auto& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    settings.SetBool("ColorTransforms.EnableFloatLUTs", false);
    // With float textures off, the red 3 is clamped to 1. EXPECT instead of ASSERT lets the test
    // run on to the line that turns the setting on again.
    const CUl3DLUT bright = Parse("LUT_1D_SIZE 2\n3 0 0\n1 1 1");
    EXPECT_TRUE(bright.UploadTexture(GL_TEXTURE_1D));
    EXPECT_EQ(ReadBack(GL_TEXTURE_1D, bright).front(), 1);
    settings.SetBool("ColorTransforms.EnableFloatLUTs", true);
}

} // namespace
