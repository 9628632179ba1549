/*
 * Follows a lookup table from text to texture: the cells parsed from a list, the rows that Update
 * computes and the texels that Upload puts on unit 3. Tests change the fixture's table, script or
 * parameters, call Update, then compare rows with worked values or with the texture read back.
 */
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/script/lookup/CFunction.h"
#include "tests/engine/script/lookup/LookupFixture.h"
#include "tests/support_gl/OpenGLContext.h"

#include <gtest/gtest.h>

namespace {

class LookupTable : public testing::Test, protected Testing::OpenGLContext, protected LookupFixture
{
protected:
    std::vector<float> Entries() const
    {
        return {table.GetData(), table.GetData() + table.GetAllocatedRows() * 4096};
    }

    /// The texture that is bound to the table's unit.
    std::vector<float> UploadAndReadBack()
    {
        table.Upload();
        GLint value = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        LoadOpenGLExtensionFunctions().glActiveTextureARB(GL_TEXTURE3);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
        // A row is 1024 texels of four floats, so a texture of height 0 gives an empty vector.
        std::vector<float> texels(value * 4096);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        LoadOpenGLExtensionFunctions().glActiveTextureARB(GL_TEXTURE0);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
        return texels;
    }
};

TEST(LookupCells, NameARowAndAComponent)
{
    std::array<uint32_t, 8> cells;
    cells.fill(99);
    uint32_t highest = 99;
    // A cell is row * 4096 + component, so "2 Y" is 8193. Empty items are dropped, whereas the
    // unknown letter in "12q" gives cell 0 and leaves the highest row at 5.
    CUlShaderLookupTable::CFunction::ParseCells(",3,a,,12q, 2 Y\n,5z,1W", cells, highest);
    EXPECT_EQ(cells,
              (std::array<uint32_t, 8>{3 * 4096, 3, 0, 2 * 4096 + 1, 5 * 4096 + 2, 4096 + 3}));
    EXPECT_EQ(highest, 5u);
}

TEST_F(LookupTable, RefusesUnknownKindsAndHugeRows)
{
    EXPECT_FALSE(table.AddFunction(static_cast<Kind>(12), "1r", ""));
    // 1048576 * 4096 is 2^32, which would wrap round to cell 0 in 32 bits.
    for (const char* cell : {"1024r", "1048576r", "4294967295", "-1g"})
        EXPECT_FALSE(table.AddFunction(Kind::HueSatCurve, cell, "")) << cell;
    Update();
    EXPECT_EQ(table.GetAllocatedRows(), 0u);
    EXPECT_TRUE(UploadAndReadBack().empty());
}

TEST_F(LookupTable, ACopyComputesOnItsOwnAndSamplesBetweenEntries)
{
    table.AddFunction(Kind::LowMidHigh, "4r,4g,4b", Define({{0.5}, {0.75}}));
    Update();
    CUlShaderLookupTable copy(table);
    EXPECT_EQ(copy.GetAllocatedRows(), 0u);
    EXPECT_EQ(copy.GetTextureUnit(), 3u);
    script.SetVariable("v0", 0.25);
    copy.Update(&script, &parameters, "");
    EXPECT_EQ(copy.GetAllocatedRows(), 8u);

    std::array<float, 4> rgba{};
    table.Sample(4, 0.1, rgba);
    // Red falls from 1 to 0 at v0: 1 - 0.1 / 0.5 is 0.8 here, and 1 - 0.1 / 0.25 is 0.6 in the
    // copy.
    EXPECT_NEAR(rgba[0], 0.8, 1e-6);
    copy.Sample(4, 0.1, rgba);
    EXPECT_NEAR(rgba[0], 0.6, 1e-6);
    copy.Sample(4, NAN, rgba);
    EXPECT_EQ(rgba, (std::array<float, 4>{1, 0, 0, 0}));
    copy.Sample(4, 7, rgba);
    // Row 8 is past the 8 allocated rows, so the array keeps what the sample at 7 took from the
    // last entry.
    copy.Sample(8, 0, rgba);
    EXPECT_EQ(rgba, (std::array<float, 4>{0, 0, 1, 0}));
}

TEST_F(LookupTable, ItsTextureFollowsEveryChange)
{
    table.AddFunction(Kind::SoftKnee, "0g", Define({{2}, {0.5}}));
    Update();
    // Upload must not take over the caller's unpack state, which would shift the texels by one.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    EXPECT_EQ(UploadAndReadBack(), Entries());

    // Two changes without an upload between them.
    for (const double slope : {3.0, 4.0}) {
        script.SetVariable("v0", slope);
        Update();
        EXPECT_FLOAT_EQ(At(0, 1, 1), slope);
    }
    EXPECT_EQ(UploadAndReadBack(), Entries());

    table.AddFunction(Kind::HueSatCurve, "2a", "");
    // This upload comes before the new function is computed; the next Update must still add row 2
    // and keep row 0.
    table.Upload();
    Update();
    EXPECT_EQ(At(2, 3, 9), 0.5f);
    EXPECT_EQ(At(0, 1, 1), 4.0f);
    EXPECT_EQ(UploadAndReadBack(), Entries());
}

TEST_F(LookupTable, OnceUploadedItWatchesOnlyItsVariablesAndTheirTexts)
{
    table.AddFunction(Kind::HueSatCurve, "0r", "Curve");
    parameters.SetText("Curve", "linear,value:1@0;1@1;1@2");
    Update();
    table.Upload();

    parameters.SetText("CurveMax", "4");
    // Neither CurveMax nor a mere change of case makes Update compute again, so the entry stays
    // 0.5.
    parameters.SetText("Curve", "LINEAR,VALUE:1@0;1@1;1@2");
    Update();
    EXPECT_EQ(At(0, 0, 0), 0.5f);
    parameters.SetText("Curve", "linear,value:3@0;1@1;1@2");
    Update();
    EXPECT_EQ(UploadAndReadBack()[0], 0.75f);
}

} // namespace
