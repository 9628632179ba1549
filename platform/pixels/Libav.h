// Ownership of libav's pictures. Only the platform layers include this.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <memory>

namespace Libav {

/// For the objects whose freeing function takes the address of the pointer.
template <auto kFree>
struct Deleter
{
    template <class Object>
    void operator()(Object* object) const
    {
        kFree(&object);
    }
};

using FramePtr = std::unique_ptr<AVFrame, Deleter<av_frame_free>>;

/// A frame without pixels. Throws std::bad_alloc.
FramePtr MakeFrame();

/// Gives the frame pixels of that kind, and keeps those it has when they fit.
bool EnsurePixels(AVFrame& frame, AVPixelFormat format, int width, int height);

inline uint8_t* Row(const AVFrame& frame, int plane, int y)
{
    return frame.data[plane] ? frame.data[plane] + ptrdiff_t{y} * frame.linesize[plane] : nullptr;
}

inline const AVPixFmtDescriptor& Describe(int format)
{
    return *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

} // namespace Libav
