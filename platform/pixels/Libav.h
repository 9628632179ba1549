// Ownership of libav's pictures. Only the platform layers include this.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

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

/// The video-range twin of a pixel format that is of full range by its name (yuvj420p gives
/// yuv420p), else the format itself. The scaler takes a named format as full range whatever it is
/// told, where a decoder's pictures of it may tell video range of their own (a stream whose later
/// parameter sets change its range keeps its first format).
inline int WithoutRangeName(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

inline bool IsFullRangeByName(int format)
{
    return WithoutRangeName(format) != format;
}

/// The code in one of libav's fields of enum type, as an integer. Decoders store there what a
/// stream states, which may lie outside the enum's values (an MPEG-2 sequence header's matrix code
/// of 44), so the field is never read as the enum itself.
template <class Enum>
requires std::is_enum_v<Enum> int32_t StoredCode(const Enum& field)
{
    static_assert(sizeof(Enum) == sizeof(int32_t));
    int32_t code = 0;
    std::memcpy(&code, &field, sizeof code);
    return code;
}

} // namespace Libav
