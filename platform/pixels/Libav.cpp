#include "platform/pixels/Libav.h"

#include "platform/core/AllocationFailures.h"
#include "platform/core/RecycledMemory.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace Libav {
namespace {

using vodurav::utility::RecycledMemory;

/// Rows start on this boundary, as in the frames that libav allocates itself.
constexpr int kRowAlignment = 64;
/// Room after the last row for vector code that reads a little past it.
constexpr size_t kTailPadding = 256;

void ReturnPixels(void* size, uint8_t* data)
{
    RecycledMemory::ReturnBlock(data, reinterpret_cast<uintptr_t>(size));
}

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
    // Scratch frames of a whole picture are made for every frame converted, on whatever thread
    // converts it. From the heap their memory would stay in that thread's arena after it is
    // freed, hundreds of megabytes over a few threads; the recycler gives it to the next one.
    ptrdiff_t linesizes[4] = {};
    size_t planeSizes[4] = {};
    if (width <= 0 || height <= 0 ||
        av_image_fill_linesizes(frame.linesize, format, FFALIGN(width, kRowAlignment)) < 0) {
        return false;
    }
    for (int plane = 0; plane < 4; ++plane) {
        linesizes[plane] = frame.linesize[plane];
    }
    if (av_image_fill_plane_sizes(planeSizes, format, height, linesizes) < 0) {
        return false;
    }
    size_t size = kTailPadding;
    for (const size_t planeSize : planeSizes) {
        size += FFALIGN(planeSize, size_t{kRowAlignment});
    }
    uint8_t* const data = RecycledMemory::TakeBlock(size);
    if (!data) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    frame.buf[0] =
        av_buffer_create(data, size, ReturnPixels, reinterpret_cast<void*>(uintptr_t{size}), 0);
    if (!frame.buf[0]) {
        RecycledMemory::ReturnBlock(data, size);
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    uint8_t* plane = data;
    for (int index = 0; index < 4 && planeSizes[index] > 0; ++index) {
        frame.data[index] = plane;
        plane += FFALIGN(planeSizes[index], size_t{kRowAlignment});
    }
    frame.extended_data = frame.data;
    return true;
}

} // namespace Libav
