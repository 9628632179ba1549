/*
 * Checks extension queries before, during and after the life of a context, then draws into a float
 * renderbuffer and compares exact pixels. The first test depends on its order, since remembered
 * answers would change what a later query shows.
 */
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/foundation/log/CUlLog.h"
#include "tests/support_gl/OpenGLContext.h"

#include <gtest/gtest.h>

namespace {

// One test, because the answers are kept for the life of the process.
TEST(OpenGL, ExtensionsAreLookedUpOnceThereIsAContextAndThenRemembered)
{
    struct : CUlLog
    {
        // Keeps the text from the fourth character after the first ']', so a line must contain
        // one.
        void WriteText(const char* line) override { text += std::strchr(line, ']') + 4; }
        std::string text;
    } log;

    // Without a context the answer is no, but it is not remembered: the log stays empty and the
    // same name is supported further down.
    EXPECT_FALSE(IsOpenGLExtensionSupported("GL_EXT_texture3D"));
    LogOpenGLExtensions(log);
    EXPECT_EQ(log.text, "");
    {
        const Testing::OpenGLContext context;
        EXPECT_TRUE(IsOpenGLExtensionSupported("GL_EXT_texture3D"));
        // A mere prefix of a supported name must not match.
        EXPECT_FALSE(IsOpenGLExtensionSupported("GL_EXT_texture3"));
        EXPECT_FALSE(IsOpenGLExtensionSupported(""));
    }
    EXPECT_TRUE(IsOpenGLExtensionSupported("GL_ARB_multitexture"));

    // In the order of the names' hashes, as zlib's CRC gives it.
    LogOpenGLExtensions(log);
    EXPECT_EQ(log.text, "OpenGL extensions queried (in no particular order):\n"
                        "  GL_EXT_texture3D: supported\n"
                        "  GL_ARB_multitexture: supported\n"
                        "  GL_EXT_texture3: unsupported\n");
}

TEST(OpenGL, TheDefaultStateBlendsPremultipliedColoursIntoAFloatTarget)
{
    const Testing::OpenGLContext context(3, 2);
    const OpenGLFunctions& gl = LoadOpenGLExtensionFunctions();
    GLuint framebuffer, target;
    gl.glGenFramebuffersEXT(1, &framebuffer);
    gl.glGenRenderbuffersEXT(1, &target);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, target);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GetAlphaTextureFormat(GL_RGB32F_ARB), 3, 2);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, target);

    // Zero is no valid capability, so this raises an error for DrainOpenGLErrors to clear. The
    // check after the drawing would report it otherwise.
    glEnable(0);
    DrainOpenGLErrors();
    // White is set so that the default state has to reset it: the expected pixels work out only
    // over a clear to zero.
    glClearColor(1, 1, 1, 1);
    SetDefaultOpenGLState();
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glColor4f(0.5f, 0.25f, 0.125f, 0.5f);
    glRectf(-1, -1, 1, 1);
    // Covers the lower half a second time. With premultiplied blending, red there is 0.5 + (1 -
    // 0.5) * 0.5 = 0.75, while the upper half keeps 0.5.
    glRectf(-1, -1, 1, 0);

    const auto pixels = context.ReadPixels();
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(pixels.front(), (std::array{0.75f, 0.375f, 0.1875f, 0.75f}));
    EXPECT_EQ(pixels.back(), (std::array{0.5f, 0.25f, 0.125f, 0.5f}));
}

} // namespace
