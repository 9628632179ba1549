/*
 * Uploads a LUT with a shaper to OpenGL and reads textures, parameters and bindings back to check
 * them. The object under test holds the cube and chains a second texture for the shaper;
 * ApplyToUnits binds both to consecutive units. The helpers query the current context, so each
 * test needs the fixture's context and depends on which unit is active.
 */
#include "engine/gpu/device/textures/CUlOpenGLTexture.h"

#include "engine/foundation/opengl/OpenGL.h"
#include "tests/support/Scratch.h"
#include "tests/support_gl/OpenGLContext.h"

#include <gmock/gmock.h>

namespace Kestrine {
namespace {

using testing::ElementsAre;

// The red index runs fastest in the cube's 8 entries, so entry 5 has red 1, green 0, blue 1 and
// holds .5 0 2.
constexpr std::string_view kShapedCube =
    "# Truelight Cube v2.0\n# iDims 3\n# oDims 3\n# width 2 2 2\n# lutLength 3\n"
    "# InputLUT\n0 0 0\n.25 .75 .125\n1 1 1\n"
    "# Cube\n0 0 0\n.5 0 0\n0 1 0\n.5 1 0\n0 0 2\n.5 0 2\n0 1 2\n.5 1 2\n# end\n";

// Leaves the unit active, and the tests rely on that: Parameter and ReadBack then look at the
// texture bound to this unit.
GLint StateOfUnit(uint32_t unit, GLenum name)
{
    LoadOpenGLExtensionFunctions().glActiveTextureARB(GL_TEXTURE0 + unit);
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint Parameter(GLenum target, GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// The count must cover the whole texture, because glGetTexImage writes every texel, four floats
// each, without knowing the vector's size.
std::vector<float> ReadBack(GLenum target, size_t entries)
{
    std::vector<float> texels(entries * 4);
    glGetTexImage(target, 0, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

class OpenGLTexture : public testing::Test
{
protected:
    OpenGLTexture() { Testing::WriteFile(mFolder / "shaped.cube", kShapedCube); }

    // Members are destroyed in reverse order, so the index goes before the context. The name is
    // built from the folder and must follow it.
    Testing::OpenGLContext mContext;
    Testing::ScratchFolder mFolder;
    const CUlString mName = (mFolder / "shaped.cube").c_str();
    CUlOpenGLTexture::Index mIndex;
};

TEST_F(OpenGLTexture, AShaperTakesTheUnitBeforeItsCubeAndBothReadBack)
{
    auto texture = MakeSharedRef<CUlOpenGLTexture>(mIndex, mName, GL_TEXTURE_3D);
    EXPECT_EQ(mIndex.Find(mName + "/3D"), texture.Get());
    EXPECT_EQ(texture->GetComponentCount(), 24u);
    ASSERT_TRUE(texture->GetChainedTexture());
    const GLuint cube = texture->GetTexture(), shaper = texture->GetChainedTexture()->GetTexture();
    // The shaper has 3 texels. Input 0 maps to 0.5 / 3, the centre of the first, and input 1 to
    // 2.5 / 3, the centre of the last.
    EXPECT_FLOAT_EQ(texture->GetScale()[1], 2.0f / 3);
    EXPECT_FLOAT_EQ(texture->GetOffset()[1], 0.5f / 3);

    ApplyToUnits({texture.Get(), GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP, GL_NEAREST}, 2);
    // Has to be read before StateOfUnit, which changes the active unit.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);

    // The shaper's middle entry .25 .75 .125 is expected as 0.25 + 0.5 * v, which is .375 .625
    // .3125.
    EXPECT_EQ(StateOfUnit(2, GL_TEXTURE_BINDING_1D), GLint(shaper));
    EXPECT_EQ(Parameter(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // A shaper holds coordinates of the cube, whose texel centres lie at 0.25 and 0.75.
    EXPECT_THAT(ReadBack(GL_TEXTURE_1D, 3),
                ElementsAre(.25, .25, .25, 1, .375, .625, .3125, 1, .75, .75, .75, 1));

    EXPECT_EQ(StateOfUnit(3, GL_TEXTURE_BINDING_3D), GLint(cube));
    EXPECT_EQ(Parameter(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(Parameter(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R), GL_CLAMP);
    const std::vector<float> texels = ReadBack(GL_TEXTURE_3D, 8);
    EXPECT_THAT(std::vector(&texels[20], &texels[24]), ElementsAre(0.5, 0, 2, 1));

    // Dropping the one reference must delete both GL textures and the index entry. The names were
    // saved earlier because the object is gone by now.
    texture = nullptr;
    EXPECT_TRUE(mIndex.IsEmpty());
    EXPECT_FALSE(glIsTexture(cube) || glIsTexture(shaper));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLTexture, OneThatFailsHasNoTextureButIsRegistered)
{
    const CUlOpenGLTexture missing(mIndex, "no such LUT", GL_TEXTURE_1D);
    EXPECT_EQ(missing.GetTexture(), 0u);
    EXPECT_EQ(mIndex.Find("no such LUT/1D"), &missing);

    const CUlOpenGLTexture empty{CUl3DLUT()};
    EXPECT_EQ(empty.GetTexture(), 0u);
    EXPECT_THAT(empty.GetScale(), testing::Each(1));
}

} // namespace
} // namespace Kestrine
