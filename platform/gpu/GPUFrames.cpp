/*
 * Keeps video frames in pooled device buffers and moves their rows between device and host.
 * CopyFrame describes both sides with FrameRows, then copies on the device's stream when both
 * frames share a device, or passes the host side to UploadRows or DownloadRows as a top row and a
 * signed step. Those two go through a staging block laid out like the device buffer unless the
 * host rows already match it. MappedFrame instead gives direct access and holds the frame until
 * the unmap is enqueued.
 */
#include "platform/gpu/GPUFrames.h"

#include "platform/core/AllocationFailures.h"
#include "platform/framework/PixelFormats.h"
#include "platform/gpu/DeviceBlock.h"
#include "platform/mediatypes/FrameLayout.h"

#include <cstring>

namespace HX {
namespace {

using vodurav::utility::RecycledMemory;
using zelmediatypes::PixelAspectRatio;
using zelmediatypes::PixelFormat;

struct FrameShape
{
    PixelFormat format;
    int32_t width, height, rowBytes;
    PixelAspectRatio aspect;
    TV::FramePosition origin;
};

class GPUFrame final : public TV::IVideoFrame, public TV::IPixelLayout, public IGPUFrame
{
public:
    // Both factors are widened before the multiplication, because the product can leave 32 bits:
    // 262144 bytes per row times 8192 rows is 2^31.
    GPUFrame(const DevicePtr& device, const FrameShape& shape)
        : mDevice(device), mShape(shape),
          mBlock(*device, size_t(shape.rowBytes) * size_t(shape.height))
    {}

    // A constructor cannot return a status, so the buffer is tested here. On failure `frame` keeps
    // what it held.
    static KVL::Status Create(const DevicePtr& device, const FrameShape& shape,
                              TV::VideoFrameRef& frame)
    {
        const auto created = KVL::MakeRef<GPUFrame>(device, shape);
        if (!created->GetDeviceBuffer()) {
            vodurav::utility::NoteFailedAllocation();
            return KVL::kOutOfMemory;
        }
        frame = created;
        return KVL::kOk;
    }

    SvRect GetBounds() const override { return {0, 0, mShape.width, mShape.height}; }
    PixelFormat GetPixelFormat() const override { return mShape.format; }
    PixelAspectRatio GetPixelAspectRatio() const override { return mShape.aspect; }
    TV::FramePosition GetPosition() const override { return mShape.origin; }

    int32_t GetBytesPerPixel() const override
    {
        return zelmediatypes::GetBytesPerPixel(mShape.format);
    }
    int32_t GetLineStride() const override { return mShape.rowBytes; }

    DevicePtr GetDevice() const override { return mDevice; }
    void* GetDeviceBuffer() const override { return mBlock.Get(); }
    bool IsPending() const override { return !EndOfStream()->IsComplete(); }
    KVL::Status Settle() const override { return EndOfStream()->Wait(); }

    KVL::Status CreateSimilarFrame(TV::VideoFrameRef& frame) const override
    {
        return Create(mDevice, mShape, frame);
    }

private:
    // The event covers everything enqueued on the device's stream up to this call, not just work
    // on this frame. IsPending can therefore be true because of another frame, and Settle waits
    // for that work too.
    boost::shared_ptr<Event> EndOfStream() const
    {
        return mDevice->GetDeviceStream()->GetCompletionEvent();
    }

    DevicePtr mDevice;
    FrameShape mShape;
    DeviceBlock mBlock;
};

// Other formats pass unchanged. CreateGPUVideoFrame then refuses those that lack the device memory
// flag.
PixelFormat ToGPUFormat(PixelFormat format)
{
    if (format == TV::kPixelFormat_BGRA_4444_32f) {
        return kPixelFormat_GPU_BGRA_4444_32f;
    }
    if (format == TV::SDKToBEPixelFormat(SvPixelFormat::BGRX_4444_32f)) {
        return kPixelFormat_GPU_BGRX_4444_32f;
    }
    return format;
}

/// A frame's rows, wherever they lie.
struct FrameRows
{
    // A frame without IPixelLayout keeps zero bytes and rows, which FitInto refuses.
    explicit FrameRows(const TV::VideoFrameRef& frame)
        : gpu(frame.Query<IGPUFrame>()), host(frame.Query<TV::IPixelData>())
    {
        if (const auto layout = frame.Query<TV::IPixelLayout>()) {
            const SvRect bounds = frame->GetBounds();
            format = frame->GetPixelFormat();
            bytes = size_t(bounds.right - bounds.left) * size_t(layout->GetBytesPerPixel());
            count = size_t(bounds.bottom - bounds.top);
            stride = layout->GetLineStride();
        }
    }

    /// Whether rows at that stride hold the pixels without overlapping.
    bool FitInto(ptrdiff_t someStride) const
    {
        // The sign of a stride gives only the direction, so -64 holds rows of 48 bytes as well as
        // 64 does.
        return bytes != 0 && count != 0 && size_t(std::abs(someStride)) >= bytes;
    }

    /// One copy serves when neither side has padding, which must be left alone.
    bool AreOneBlockWith(ptrdiff_t otherStride) const
    {
        // A negative stride turns into a huge size_t and cannot equal `bytes`, so flipped rows
        // never count as one block.
        return stride == otherStride && size_t(stride) == bytes;
    }

    // The last row ends without padding: 3 rows of 48 bytes at stride 64 take 2 * 64 + 48 = 176
    // bytes, not 192. The count must not be 0, or the subtraction wraps.
    size_t DeviceExtent() const { return (count - 1) * size_t(stride) + bytes; }
    boost::shared_ptr<Stream> DeviceStream() const { return gpu->GetDevice()->GetDeviceStream(); }
    BufferRows OnDevice() const { return {gpu->GetDeviceBuffer(), 0, size_t(stride)}; }

    // With HostTopRow this walks a bottom-up picture from its top: 3 rows at stride 64 start at
    // byte 128 and step by -64 through 64 to 0.
    ptrdiff_t HostStepDown() const { return format.IsBottomUp() ? -stride : stride; }
    uint8_t* HostTopRow() const
    {
        return host->GetData() + (format.IsBottomUp() ? ptrdiff_t(count - 1) * stride : 0);
    }

    // The row index is signed so that negative strides multiply correctly. Only the pixels of each
    // row are written, and the target's padding stays as it was.
    void Copy(const void* from, ptrdiff_t fromStride, void* to, ptrdiff_t toStride) const
    {
        for (ptrdiff_t y = 0; y < ptrdiff_t(count); ++y) {
            std::memcpy(static_cast<uint8_t*>(to) + y * toStride,
                        static_cast<const uint8_t*>(from) + y * fromStride, bytes);
        }
    }

    KVL::InterfaceRef<IGPUFrame> gpu;
    KVL::InterfaceRef<TV::IPixelData> host;
    PixelFormat format;
    size_t bytes = 0;
    size_t count = 0;
    ptrdiff_t stride = 0;
};

} // namespace

KVL::Status CreateGPUVideoFrame(TV::VideoFrameRef& frame, const DevicePtr& device,
                                PixelFormat format, int32_t width, int32_t height,
                                PixelAspectRatio aspect, int32_t, TV::FramePosition origin, int64_t,
                                int64_t, const std::shared_ptr<RecycledMemory>&,
                                const TV::VideoFrameRef&)
{
    // This must precede the flag test below, which would refuse the host formats.
    format = ToGPUFormat(format);
    const auto layout = zelmediatypes::GetFrameLayout(format, width, height);
    if (!device || !layout || (format.GetProperties() & PixelFormat::kDeviceMemory) == 0) {
        return KVL::kInvalidArgument;
    }
    return GPUFrame::Create(
        device, {format, width, height, layout->planes[0].rowBytes, aspect, origin}, frame);
}

KVL::Status CopyFrame(const TV::VideoFrameRef& source, const TV::VideoFrameRef& destination,
                      int32_t)
{
    const FrameRows from(source), to(destination);
    // Two frames without a layout would agree on 0 bytes and 0 rows; FitInto stops them. Formats
    // are compared by layout and depth alone, since the device memory flag differs between a host
    // frame and a device frame.
    if (!from.FitInto(to.stride) || from.bytes != to.bytes || from.count != to.count ||
        from.format.GetLayout() != to.format.GetLayout() ||
        from.format.GetDepth() != to.format.GetDepth()) {
        return KVL::kInvalidArgument;
    }
    if (from.gpu && to.gpu && from.gpu->GetDevice() == to.gpu->GetDevice()) {
        // Copying a frame onto itself would hand the device overlapping regions, and there is
        // nothing to change.
        if (source == destination) {
            return KVL::kOk;
        }
        return from.DeviceStream()->CopyRows(from.OnDevice(), to.OnDevice(), from.bytes,
                                             from.count);
    }
    // UploadRows refuses a destination that is not a device frame, so a copy from host to host
    // ends there with kInvalidArgument.
    if (from.host) {
        return UploadRows(destination, from.HostTopRow(), from.HostStepDown());
    }
    return to.host ? DownloadRows(source, to.HostTopRow(), to.HostStepDown())
                   : KVL::kInvalidArgument;
}

KVL::Status UploadRows(const TV::VideoFrameRef& frame, const void* firstRow, ptrdiff_t stride)
{
    const FrameRows rows(frame);
    if (!rows.gpu || !firstRow || !rows.FitInto(stride)) {
        return KVL::kInvalidArgument;
    }
    RecycledMemory staging;
    if (!rows.AreOneBlockWith(stride)) {
        if (!staging.Allocate(rows.DeviceExtent())) {
            vodurav::utility::NoteFailedAllocation();
            return KVL::kOutOfMemory;
        }
        // Staging takes the frame's own stride, so one transfer can fill the device buffer. A
        // negative host stride is turned upright here as well.
        rows.Copy(firstRow, stride, staging.GetData(), rows.stride);
        firstRow = staging.GetData();
    }
    // The copy must not be asynchronous: staging is released on return, and the caller may reuse
    // its rows.
    return rows.DeviceStream()->CopyHostToDevice(firstRow, rows.gpu->GetDeviceBuffer(),
                                                 rows.DeviceExtent(), 0, false);
}

KVL::Status DownloadRows(const TV::VideoFrameRef& frame, void* firstRow, ptrdiff_t stride)
{
    const FrameRows rows(frame);
    if (!rows.gpu || !firstRow || !rows.FitInto(stride)) {
        return KVL::kInvalidArgument;
    }
    // Reads the padding between rows too, so `block` must have room for the whole DeviceExtent.
    const auto readInto = [&](void* block) {
        return rows.DeviceStream()->CopyDeviceToHost(rows.gpu->GetDeviceBuffer(), block,
                                                     rows.DeviceExtent(), 0);
    };
    // Reading straight into padded rows would overwrite the caller's bytes between them.
    if (rows.AreOneBlockWith(stride)) {
        return readInto(firstRow);
    }
    RecycledMemory staging;
    if (!staging.Allocate(rows.DeviceExtent())) {
        vodurav::utility::NoteFailedAllocation();
        return KVL::kOutOfMemory;
    }
    const KVL::Status status = readInto(staging.GetData());
    // After a failed read staging holds nothing usable, so the caller's rows stay untouched.
    if (!KVL::Failed(status)) {
        rows.Copy(staging.GetData(), rows.stride, firstRow, stride);
    }
    return status;
}

MappedFrame::MappedFrame(const TV::VideoFrameRef& frame, Access access)
{
    const FrameRows rows(frame);
    // Returning early leaves mData null, which makes the object test false. The count is checked
    // before DeviceExtent subtracts 1 from it.
    if (!rows.gpu || rows.bytes == 0 || rows.count == 0 ||
        !rows.gpu->GetDevice()->SharesHostMemory()) {
        return;
    }
    // Holding the frame keeps its buffer from going back to the pool while it is mapped.
    mFrame = frame;
    mStream = rows.DeviceStream();
    mBuffer = rows.gpu->GetDeviceBuffer();
    mData = static_cast<uint8_t*>(
        mStream->MapBuffer(mBuffer, rows.DeviceExtent(), access == Access::Write));
    mStride = rows.stride;
}

MappedFrame::~MappedFrame()
{
    // The body runs before the members are destroyed, so the unmap is enqueued while mFrame still
    // holds the buffer. After a failed mapping there is nothing to undo.
    if (mData) {
        mStream->UnmapBuffer(mBuffer, mData);
    }
}

} // namespace HX
