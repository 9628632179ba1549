/*
 * Uploads a single pixel of each format to an OpenGL texture and reads it back as floats, to check
 * that the described texture format matches the bytes in the frame. Formats with ten bits or
 * big-endian samples have no such description and are skipped.
 */
#include "engine/foundation/opengl/OpenGL.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support_gl/OpenGLContext.h"

using namespace Testing;

namespace {

TEST(TextureFormats, OpenGLSeesThePixelsThatTheFrameHolds)
{
    const OpenGLContext context;
    for (const Format& format : AllFormats()) {
        const auto frame = Frame::Create(1, 1, format);
        Rgba written{0.25f, 0.5f, 0.875f, 0.75f}, held{}, seen{};
        frame->WritePixel(0, 0, written.data());
        // The format may round what was written, so OpenGL's result is compared with the value
        // held and only for the channels that the format has.
        frame->ReadPixel(0, 0, held.data());

        uint32_t internal = 0, layout = 0, type = 0;
        const uint32_t bits = format.GetBitsPerChannel();
        const bool described = frame->GetGLTextureFormats(&internal, &layout, &type);
        ASSERT_EQ(described, !format.bigEndian && bits != 10) << Describe(format);
        if (!described)
            continue;
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), 1, 1, 0, layout, type,
                     frame->GetConstData());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, seen.data());
        ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << Describe(format);
        for (uint32_t c = 0; c < format.GetChannelCount(); ++c)
            EXPECT_NEAR(seen[c], held[c], bits == 16 ? 5e-4 : 1e-6) << Describe(format);
    }
}

} // namespace
