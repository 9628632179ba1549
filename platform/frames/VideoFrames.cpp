/*
 * Builds video frames in memory and passes them through plain SvPix handles. The create functions
 * check their input and describe the frame in a FrameShape, and Allocate places the pixels in a
 * block as the Placement asks. A frame and its sub-frames share one FrameMemory, and with it the
 * pixels and the failure mark. Each handle holds a counted reference to its frame and is tallied
 * until it is disposed of.
 */
#include "platform/frames/VideoFrames.h"

#include "platform/core/RecycledMemory.h"
#include "platform/mediatypes/FrameLayout.h"

#include <algorithm>
#include <atomic>
#include <numeric>

// Owns one reference, so the frame outlives the caller's own references until the handle is
// disposed of.
struct SvPixHandle
{
    TV::VideoFrameRef frame;
};

namespace QB {
namespace {

using vodurav::utility::RecycledMemory;
using zelmediatypes::PixelAspectRatio;
using zelmediatypes::PixelFormat;

constexpr size_t kSpareBytes = 64;
// Caps the image size and each placement value on its own, before Allocate does arithmetic with
// them.
constexpr size_t kLargestFrame = size_t{1} << 30;

std::atomic<size_t> gLiveHandles = 0;

struct FrameShape
{
    PixelFormat format;
    int32_t width;
    int32_t height;
    PixelAspectRatio aspect;
    // The stride of the first plane; 0 for data frames and failed frames, which have no rows to
    // step through.
    int32_t rowBytes;
    size_t size;
};

// Shared by a frame and the sub-frames cut from it; the block lives until the last of them is
// gone.
struct FrameMemory
{
    RecycledMemory block;
    // Points into the block, past the alignment padding and the offset; null in a frame made by
    // CreateFailedFrame.
    uint8_t* firstByte = nullptr;
    std::atomic<bool> failed = false;
};

class MemoryFrame final : public TV::IVideoFrame, public TV::IPixelData, public TV::IPixelLayout
{
public:
    MemoryFrame(const FrameShape& shape, std::shared_ptr<FrameMemory> memory)
        : mShape(shape), mMemory(std::move(memory))
    {}

    SvRect GetBounds() const override { return {0, 0, mShape.width, mShape.height}; }
    PixelFormat GetPixelFormat() const override { return mShape.format; }
    PixelAspectRatio GetPixelAspectRatio() const override { return mShape.aspect; }
    TV::FramePosition GetPosition() const override { return {}; }

    uint8_t* GetData() const override { return mMemory->firstByte; }
    size_t GetImageSize() const override { return mShape.size; }
    // Measures the whole shared block, so a sub-frame reports the same value as its parent, unlike
    // GetImageSize.
    size_t GetBufferSize() const override { return mMemory->block.GetSize(); }

    int32_t GetBytesPerPixel() const override
    {
        return zelmediatypes::GetBytesPerPixel(mShape.format);
    }
    int32_t GetLineStride() const override { return mShape.rowBytes; }

    const FrameShape& GetShape() const { return mShape; }
    const std::shared_ptr<FrameMemory>& GetMemory() const { return mMemory; }

private:
    FrameShape mShape;
    std::shared_ptr<FrameMemory> mMemory;
};

// Divides instead of masking, so the unit need not be a power of two: 100 in units of 48 gives
// 144. The unit must not be 0.
size_t RoundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

KVL::Status Allocate(const FrameShape& shape, const Placement& placement, TV::VideoFrameRef& frame)
{
    if (std::max({shape.size, placement.alignment, placement.offset, placement.sectorSize}) >
        kLargestFrame) {
        return KVL::kOutOfMemory;
    }
    // The least common multiple satisfies both the caller's alignment and the block's own; a
    // request of 0 counts as 1 and adds nothing.
    const size_t alignment =
        std::lcm(std::max<size_t>(placement.alignment, 1), RecycledMemory::kAlignment);
    // Offset and image together fill whole sectors: an offset of 16 and 1000 bytes make 1016,
    // which sectors of 512 round up to 1024.
    const size_t extent =
        RoundUp(placement.offset + shape.size, std::max<size_t>(placement.sectorSize, 1));

    auto memory = std::make_shared<FrameMemory>();
    // The block is taken to start at a multiple of kAlignment, so reaching the stricter boundary
    // skips at most the difference of the two alignments.
    if (!memory->block.Allocate(alignment - RecycledMemory::kAlignment + extent + kSpareBytes)) {
        return KVL::kOutOfMemory;
    }
    const auto address = reinterpret_cast<uintptr_t>(memory->block.GetData());
    // The offset comes after the rounding: the boundary lies that many bytes before the first
    // pixel, not at it.
    memory->firstByte =
        memory->block.GetData() + (RoundUp(address, alignment) - address) + placement.offset;
    frame = KVL::MakeRef<MemoryFrame>(shape, std::move(memory));
    return KVL::kOk;
}

} // namespace

KVL::Status CreateVideoFrame(PixelFormat format, int32_t width, int32_t height,
                             PixelAspectRatio aspect, TV::VideoFrameRef& frame,
                             const Placement& placement)
{
    const auto layout = zelmediatypes::GetFrameLayout(format, width, height);
    if (!layout) {
        return KVL::kInvalidArgument;
    }
    return Allocate({format, width, height, aspect, layout->planes[0].rowBytes, layout->size},
                    placement, frame);
}

// The size comes from the caller, since an opaque format has no layout to compute it from.
KVL::Status CreateDataFrame(PixelFormat format, int32_t width, int32_t height,
                            PixelAspectRatio aspect, size_t size, TV::VideoFrameRef& frame,
                            const Placement& placement)
{
    // Whoever reads a picture format trusts the frame's size to follow from its bounds.
    if (format.GetLayout() != zelmediatypes::PixelLayout::Opaque) {
        return KVL::kInvalidArgument;
    }
    return Allocate({format, width, height, aspect, 0, size}, placement, frame);
}

// The frame keeps its format and bounds but has no pixels: its data pointer is null and its image
// size 0.
KVL::Status CreateFailedFrame(PixelFormat format, int32_t width, int32_t height,
                              PixelAspectRatio aspect, TV::VideoFrameRef& frame)
{
    if (width < 1 || height < 1) {
        return KVL::kInvalidArgument;
    }
    auto memory = std::make_shared<FrameMemory>();
    memory->failed = true;
    frame = KVL::MakeRef<MemoryFrame>(FrameShape{format, width, height, aspect, 0, 0},
                                      std::move(memory));
    return KVL::kOk;
}

KVL::Status CreateVideoSubFrame(const TV::VideoFrameRef& parent, const SvRect& rect,
                                TV::VideoFrameRef& frame)
{
    // Empty for a null parent and for a frame of another class, whose memory cannot be shared
    // here.
    const auto whole = parent.Query<MemoryFrame>();
    if (!whole || whole->GetPixelFormat().IsCompressed()) {
        return KVL::kInvalidArgument;
    }
    FrameShape shape = whole->GetShape();
    // Only the top rows at full width qualify, so the parent's first byte and stride still hold.
    // Of a 1920 by 1080 frame, rows 0 to 540 may pass, but rows 540 to 1080 are refused.
    const auto layout = zelmediatypes::GetFrameLayout(shape.format, shape.width, rect.bottom);
    if (!layout || rect.left != 0 || rect.top != 0 || rect.right != shape.width ||
        rect.bottom > shape.height) {
        return KVL::kInvalidArgument;
    }
    shape.height = rect.bottom;
    shape.size = layout->size;
    frame = KVL::MakeRef<MemoryFrame>(shape, whole->GetMemory());
    return KVL::kOk;
}

// The frame must offer IPixelData, or the dereference throws NullInterfaceException. The span does
// not keep the frame alive.
std::span<uint8_t> GetFrameBytes(const TV::VideoFrameRef& frame)
{
    const auto pixels = frame.Query<TV::IPixelData>();
    return {pixels->GetData(), pixels->GetImageSize()};
}

void LeaveTally(const TV::VideoFrameRef& frame)
{
    if (!frame) {
        return;
    }
    if (const auto memory = frame.Query<MemoryFrame>()) {
        memory->GetMemory()->block.LeaveTally();
    }
}

// Every call makes a separate handle, even for the same frame, and each needs its own disposal. An
// empty frame gives null, which is not counted.
SvPix NewSvPixFromVideoFrame(const TV::VideoFrameRef& frame)
{
    if (!frame) {
        return nullptr;
    }
    // Counted once it exists: a handle that could not be made must not read as one left over.
    SvPix handle = new SvPixHandle{frame};
    ++gLiveHandles;
    return handle;
}

void DisposeSvPixFromVideoFrame(SvPix pix)
{
    if (pix) {
        delete pix;
        --gLiveHandles;
    }
}

TV::VideoFrameRef GetVideoFrameFromSvPix(SvPix pix)
{
    return pix ? pix->frame : nullptr;
}

size_t CountLiveSvPix()
{
    return gLiveHandles;
}

// The mark lies in the shared memory, so it shows on the parent and on all its sub-frames. A null
// handle or a frame of another class is ignored.
void MarkFrameFailed(SvPix pix)
{
    if (const auto frame = GetVideoFrameFromSvPix(pix).Query<MemoryFrame>()) {
        frame->GetMemory()->failed = true;
    }
}

bool IsFrameFailed(const TV::VideoFrameRef& frame)
{
    const auto inMemory = frame.Query<MemoryFrame>();
    return inMemory && inMemory->GetMemory()->failed;
}

} // namespace QB
