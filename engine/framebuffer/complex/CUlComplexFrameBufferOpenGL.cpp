// The OpenGL texture formats that describe a complex frame.
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include <optional>

namespace Kestrine {
namespace {

// The choices for one pixel type: the internal format depends on the bits per channel, the pixel
// format on the channel order.
struct TextureFormats
{
    GLenum internal8;
    GLenum internal16;
    GLenum internal32;
    GLenum redFirst;
    GLenum blueFirst;
};

TextureFormats FormatsOf(PixelType type)
{
    // Intensity has no red or blue to order, so both channel orders name the same format.
    if (type == PixelType::Intensity)
        return {GL_INTENSITY, GL_INTENSITY16F_ARB, GL_INTENSITY32F_ARB, GL_LUMINANCE, GL_LUMINANCE};
    if (type == PixelType::RGB)
        return {GL_RGB8, GL_RGB16F_ARB, GL_RGB32F_ARB, GL_RGB, GL_BGR};
    return {GL_RGBA8, GL_RGBA16F_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_BGRA};
}

std::optional<GLenum> FindSampleType(SamplePrecision precision)
{
    switch (precision) {
    case SamplePrecision::Int8:
        return GL_UNSIGNED_BYTE;
    case SamplePrecision::Int16:
        return GL_UNSIGNED_SHORT;
    case SamplePrecision::Int32:
        return GL_UNSIGNED_INT;
    case SamplePrecision::Float32:
        return GL_FLOAT;
    case SamplePrecision::Float16:
        if (IsOpenGLExtensionSupported("GL_ARB_half_float_pixel"))
            return GL_HALF_FLOAT_ARB;
        return std::nullopt;
    // The ten-bit precisions end here too, and the caller then reports that the frame has no
    // matching texture format.
    default:
        return std::nullopt;
    }
}

} // namespace

bool CUlComplexFrameBuffer::GetGLTextureFormats(uint32_t* internalFormat, uint32_t* format,
                                                uint32_t* type) const
{
    // On every failure the three outputs are left unwritten, so callers must test the result
    // before using them.
    if (mFormat.bigEndian || !mFormat.IsValid())
        return false;
    const std::optional<GLenum> sampleType = FindSampleType(mFormat.precision);
    if (!sampleType)
        return false;

    const TextureFormats formats = FormatsOf(mFormat.type);
    const uint32_t bits = mFormat.GetBitsPerChannel();
    // Integer samples of 16 or 32 bits also get a float texture: 16-bit RGBA gives GL_RGBA16F_ARB
    // with GL_UNSIGNED_SHORT. Without the extension the texture keeps 8 bits per channel, while
    // `type` still describes the frame's own samples.
    if (bits == 8 || !IsOpenGLExtensionSupported("GL_ARB_texture_float"))
        *internalFormat = formats.internal8;
    else
        *internalFormat = bits == 16 ? formats.internal16 : formats.internal32;
    *format = mFormat.channelOrder == ChannelOrder::RGB ? formats.redFirst : formats.blueFirst;
    *type = *sampleType;
    return true;
}

} // namespace Kestrine
