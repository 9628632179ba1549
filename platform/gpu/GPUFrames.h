// Video frames in device memory. They are stored top row first, and offer TV::IPixelLayout and
// IGPUFrame.
#pragma once

#include "platform/core/RecycledMemory.h"
#include "platform/framework/IVideoFrame.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GPUPixelFormats.h"

namespace HX {

class IGPUFrame
{
public:
    virtual ~IGPUFrame() = default;

    virtual DevicePtr GetDevice() const = 0;
    virtual void* GetDeviceBuffer() const = 0;

    /// Whether work that may write the frame is still on the device's stream.
    virtual bool IsPending() const = 0;
    /// Waits for that work.
    virtual KVL::Status Settle() const = 0;

    /// A frame like this one, with undefined content.
    virtual KVL::Status CreateSimilarFrame(TV::VideoFrameRef& frame) const = 0;
};

/// The content is undefined. `format` is one of the GPU formats, or the host's BGRA or BGRX of
/// 32-bit floats, which stand for their GPU counterparts. The frames of this library carry no field
/// type and no times and always get pooled device memory, so the arguments for those have no
/// effect.
KVL::Status
CreateGPUVideoFrame(TV::VideoFrameRef& frame, const DevicePtr& device,
                    zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                    zelmediatypes::PixelAspectRatio aspect, int32_t fieldType = 0,
                    TV::FramePosition origin = {}, int64_t startTime = 0, int64_t duration = 0,
                    const std::shared_ptr<vodurav::utility::RecycledMemory>& recycledMemory = {},
                    const TV::VideoFrameRef& templateFrame = {});

/// Copies the picture, upright, between two frames of one device or between a device and the host.
/// Both must have the same size, layout and depth: nothing is resampled, and so the quality has no
/// effect.
KVL::Status CopyFrame(const TV::VideoFrameRef& source, const TV::VideoFrameRef& destination,
                      int32_t renderQuality);

/// Between a device frame and pixels of its format in host memory, where its row y lies at
/// `firstRow + y * stride`. The stride counts bytes and may be negative. Both wait for the copy.
KVL::Status UploadRows(const TV::VideoFrameRef& frame, const void* firstRow, ptrdiff_t stride);
KVL::Status DownloadRows(const TV::VideoFrameRef& frame, void* firstRow, ptrdiff_t stride);

/// A device frame's memory seen from the host, on a device that shares the host's memory: rows
/// are read or written where the device has them, and nothing is copied. Empty on other devices,
/// or when the mapping fails; UploadRows and DownloadRows then serve. A mapping for writing
/// discards the frame's content. Row y lies at GetRow(0) + y * GetStride(), top row first.
class MappedFrame
{
public:
    enum class Access
    {
        Read,
        Write
    };

    MappedFrame(const TV::VideoFrameRef& frame, Access access);
    ~MappedFrame();
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    explicit operator bool() const { return mData != nullptr; }
    uint8_t* GetRow(size_t y) const { return mData + y * mStride; }
    ptrdiff_t GetStride() const { return mStride; }

private:
    TV::VideoFrameRef mFrame;
    boost::shared_ptr<Stream> mStream;
    void* mBuffer = nullptr;
    uint8_t* mData = nullptr;
    ptrdiff_t mStride = 0;
};

} // namespace HX
