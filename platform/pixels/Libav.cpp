#include "platform/pixels/Libav.h"

namespace Libav {
namespace {

/// Failures travel as result codes; libav's own remarks do not belong on the host's console.
[[maybe_unused]] const bool kIsQuiet = (av_log_set_level(AV_LOG_QUIET), true);

} // namespace

FramePtr MakeFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

bool EnsurePixels(AVFrame& frame, AVPixelFormat format, int width, int height)
{
    if (frame.buf[0] && frame.format == format && frame.width == width && frame.height == height)
        return true;
    av_frame_unref(&frame);
    frame.format = format;
    frame.width = width;
    frame.height = height;
    return av_frame_get_buffer(&frame, 0) >= 0;
}

} // namespace Libav
