// The complex frame buffer's pixels as float RGBA.
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/samples/FloatPixelCodec.h"

#include <algorithm>

namespace Kestrine {

void CUlComplexFrameBuffer::ReadPixel(uint32_t x, uint32_t y, float rgba[4]) const
{
    ReadPixels(y, x, 1, rgba);
}

void CUlComplexFrameBuffer::WritePixel(uint32_t x, uint32_t y, float rgba[4])
{
    // Integer formats hold only 0 to 1. The clamp works in the caller's array, so the caller gets
    // the limited values back, even when MakeUnique then fails.
    if (mFormat.precision != SamplePrecision::Float16 &&
        mFormat.precision != SamplePrecision::Float32)
        std::transform(rgba, rgba + kFloatsPerPixel, rgba, ClampToUnit);
    if (MakeUnique())
        FloatPixelCodec(mFormat).WriteByCodes(mRaster.rows[y], x, 1, rgba);
}

void CUlComplexFrameBuffer::ReadPixels(uint32_t y, uint32_t x, uint32_t count, float* rgba) const
{
    FloatPixelCodec(mFormat).Read(mRaster.rows[y], x, count, rgba);
}

// Pass `skipUnique` only when the pixels are already this frame's own; otherwise the write also
// shows in the frames that share them. Unlike WritePixel, this does not clamp the values itself.
void CUlComplexFrameBuffer::WritePixels(uint32_t y, uint32_t x, uint32_t count, const float* rgba,
                                        bool skipUnique)
{
    if (skipUnique || MakeUnique())
        FloatPixelCodec(mFormat).Write(mRaster.rows[y], x, count, rgba);
}

void CUlComplexFrameBuffer::GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                                      uint8_t& a) const
{
    float rgba[kFloatsPerPixel] = {};
    // A position outside the frame yields zero in all four channels, whereas ReadPixel expects the
    // caller to stay inside.
    if (x < mRaster.width && y < mRaster.height)
        ReadPixel(x, y, rgba);
    // The cast cuts off the fraction: 0.5 gives 127, and only 1.0 reaches 255.
    const auto toByte = [](float value) { return static_cast<uint8_t>(ClampToUnit(value) * 255); };
    r = toByte(rgba[0]);
    g = toByte(rgba[1]);
    b = toByte(rgba[2]);
    a = toByte(rgba[3]);
}

} // namespace Kestrine
