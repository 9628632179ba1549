/*
 * Supplies what the converters share: a conversion guarded by CanConvert, and one in place that
 * hands the guarded conversion to the frame's Rewrite once the strides and row direction are found
 * to fit.
 */
#include "engine/framebuffer/convert/CUlFrameBufferConverter.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

bool CUlFrameBufferConverter::CanConvertInPlace(const Format& source, const Format& destination,
                                                uint32_t width) const
{
    constexpr double kMostShrinkage = 1.3;
    const uint32_t oldStride = source.GetLineStride(width);
    const uint32_t newStride = destination.GetLineStride(width);
    // With an old stride of 400, new strides from 307 to 400 pass. Larger rows would not fit, and
    // smaller ones would waste too much memory.
    return newStride <= oldStride &&
           newStride >= static_cast<uint32_t>(oldStride / kMostShrinkage) &&
           source.topToBottom == destination.topToBottom && CanConvert(source, destination);
}

bool CUlFrameBufferConverter::ConvertIfPossible(const Frame& source, Frame& destination) const
{
    return CanConvert(source.GetFormat(), destination.GetFormat()) && Convert(source, destination);
}

bool CUlFrameBufferConverter::ConvertInPlaceWith(Frame& frame, const Format& format) const
{
    return CanConvertInPlace(frame.GetFormat(), format, frame.GetWidth()) &&
           frame.Rewrite(format, [this](const Frame& source, Frame& destination) {
               return ConvertIfPossible(source, destination);
           });
}
