// The complex frame buffer's construction, storage and copy-on-write.
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include "engine/framebuffer/pipeline/CUlFrameBufferFormatStep.h"

#include <fmt/format.h>

namespace Kestrine {

// The other constructors delegate to this one, so the class id is added once and each of them
// writes its own first log entry.
CUlComplexFrameBuffer::CUlComplexFrameBuffer(Unlogged)
{
    AddClassId(GetTypeID());
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer() : CUlComplexFrameBuffer(Unlogged{})
{
    mPipeline.AppendText("Constructed empty");
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer(const CUlComplexFrameBuffer& source)
    : CUlComplexFrameBuffer(Unlogged{})
{
    Assign(source);
    mPipeline.AppendText("Constructed as a copy (see pipeline above)");
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer(const CUlComplexFrameBuffer& source,
                                             const SFrameBufferFormat& format)
    : CUlComplexFrameBuffer(Unlogged{})
{
    // Pixels in the same format are shared without copying, provided this frame may keep them.
    // Borrowed memory goes through ConvertedCopy instead, which moves it into a buffer of its own
    // even when the formats match.
    if (source.mRaster.OwnsMemory() && source.mFormat == format)
        SharePixels(source);
    else if (const auto converted = source.ConvertedCopy(format))
        SharePixels(*converted);

    mPipeline.PrependCopy(source.mPipeline);
    mPipeline.AppendText("Constructed as a copy (see pipeline above) with format conversion");
    LogFormat();
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer(InPlace, const CUlComplexFrameBuffer& source,
                                             const SFrameBufferFormat& format)
    : CUlComplexFrameBuffer(Unlogged{})
{
    mFormat = format;
    mRaster = source.mRaster;
    // The raster still carries the source's stride, so the new format's stride has to be set
    // before the extent is measured.
    mRaster.lineStride = format.GetLineStride(mRaster.width);
    // Covers both a full image in the new format and the rows as they lie behind the data offset,
    // so the larger of the two decides whether the buffer will do.
    const uint64_t needed = std::max(GetImageSize(), mRaster.dataOffset + GetPixelExtent());
    const bool resized = LayOutOverBuffer(mRaster.width, mRaster.height, needed);

    mPipeline.PrependCopy(source.mPipeline);
    mPipeline.AppendText(resized ? "Constructed in-place with resizing (see pipeline above)"
                                 : "Constructed in-place (see pipeline above)");
    LogFormat();
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer(CUlSharedBuffer* buffer, uint32_t width,
                                             uint32_t height, const SFrameBufferFormat& format,
                                             uint32_t dataOffset)
    : CUlComplexFrameBuffer(Unlogged{})
{
    mFormat = format;
    mRaster.Share(buffer);
    mRaster.dataOffset = dataOffset;
    const bool resized =
        LayOutOverBuffer(width, height, format.GetImageSize(width, height) + dataOffset);

    mPipeline.AppendText(resized ? "Constructed from a shared buffer with resizing"
                                 : "Constructed from a shared buffer");
    LogSizeAndFormat();
}

CUlComplexFrameBuffer::CUlComplexFrameBuffer(const CUlFrameBuffer& source)
    : CUlComplexFrameBuffer(Unlogged{})
{
    mFormat = {source.GetBytesPerPixel() == 3 ? PixelType::RGB : PixelType::RGBA,
               SamplePrecision::Int8, source.GetChannelOrder(), false, source.IsTopToBottom()};
    const uint32_t tightStride = mFormat.GetLineStride(source.GetWidth());
    // A source without pixels, or with rows shorter than its width needs, leaves the wrapper
    // empty.
    if (source.GetConstData() && source.GetLineStride() >= tightStride) {
        // A padded stride must be recorded in the format, because UpdateRows takes the stride from
        // there and would otherwise lay the rows out tightly.
        if (source.GetLineStride() != tightStride)
            mFormat.lineStride = source.GetLineStride();
        mRaster.dataOffset = source.GetDataOffset();
        // GetConstData already includes the data offset, so it is subtracted to reach the buffer's
        // start; the raster applies it again. The const_cast is what lets writes to the wrapper
        // reach the wrapped frame.
        mRaster.Borrow(const_cast<uint8_t*>(source.GetConstData()) - mRaster.dataOffset,
                       source.GetBufferSize());
        mRaster.width = source.GetWidth();
        mRaster.height = source.GetHeight();
        UpdateRows();
    }
    mPipeline.PrependCopy(source.GetPipeline());
    mPipeline.AppendText("Constructed as a SimpleFB wrapper");
    LogSizeAndFormat();
}

/// Returns whether the buffer was too small. It is then replaced, never grown: its other holders
/// have pointers into it.
bool CUlComplexFrameBuffer::LayOutOverBuffer(uint32_t width, uint32_t height, uint64_t bytesNeeded)
{
    // The checks run in order: a zero stride stops before any allocation, and the size is set only
    // once the buffer is large enough. On failure the frame is emptied. The result does not report
    // that; it only says whether the buffer was too small.
    const uint32_t stride = mFormat.GetLineStride(width);
    const bool tooSmall = mRaster.GetRoom() < bytesNeeded;
    if (stride == 0 || (tooSmall && !mRaster.GrowIntoNewBuffer(bytesNeeded)) ||
        !mRaster.SetSize(width, height, stride))
        Reset();
    UpdateRows();
    return tooSmall;
}

uint32_t CUlComplexFrameBuffer::GetTypeID()
{
    return ClassIdOf<CUlComplexFrameBuffer>();
}

std::unique_ptr<CUlComplexFrameBuffer>
CUlComplexFrameBuffer::Create(uint32_t width, uint32_t height, const SFrameBufferFormat& format)
{
    auto frame = std::make_unique<CUlComplexFrameBuffer>();
    if (!frame->AllocateFormat(width, height, format))
        return nullptr;
    return frame;
}

std::unique_ptr<CUlFrameBuffer> CUlComplexFrameBuffer::CreateNew(uint32_t width, uint32_t height,
                                                                 uint32_t bytesPerPixel,
                                                                 bool topToBottom) const
{
    auto frame = std::make_unique<CUlComplexFrameBuffer>();
    if (!frame->Allocate(width, height, bytesPerPixel, topToBottom))
        return nullptr;
    return frame;
}

std::unique_ptr<CUlFrameBuffer> CUlComplexFrameBuffer::Clone() const
{
    auto clone = std::make_unique<CUlComplexFrameBuffer>(*this);
    // The copy constructor cannot return an error, so a clone without pixels from a source that
    // has some means memory ran out. An empty frame clones to an empty frame, not to null.
    if (GetConstData() && !clone->GetConstData())
        return nullptr;
    return clone;
}

bool CUlComplexFrameBuffer::Allocate(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                     bool topToBottom, uint64_t minimumBufferSize)
{
    // Any pixel size other than 4 bytes becomes RGB. The minimum buffer size travels in the
    // format, where AllocatePixels uses it as a lower bound.
    const PixelType type = bytesPerPixel == 4 ? PixelType::RGBA : PixelType::RGB;
    return AllocateFormat(
        width, height,
        {type, SamplePrecision::Int8, ChannelOrder::RGB, false, topToBottom, minimumBufferSize});
}

bool CUlComplexFrameBuffer::AllocateFormat(uint32_t width, uint32_t height,
                                           const SFrameBufferFormat& format)
{
    if (!AllocatePixels(width, height, format))
        return false;
    mPipeline.AppendText("Allocated new buffer");
    LogSizeAndFormat();
    return true;
}

bool CUlComplexFrameBuffer::AllocatePixels(uint32_t width, uint32_t height,
                                           const SFrameBufferFormat& format)
{
    // The format is taken over before anything can fail, so a failed call leaves the new format on
    // an empty frame.
    mFormat = format;
    const uint32_t stride = mFormat.GetLineStride(width);
    const uint64_t size = std::max(mFormat.GetImageSize(width, height), mFormat.bufferSize);
    // The old buffer is kept only if this frame owns it alone and its size matches exactly; a
    // larger one is replaced as well. Reusing a shared buffer would overwrite the pixels of its
    // other holders.
    const bool reusable = mRaster.OwnsMemory() && !mRaster.IsShared() && mRaster.GetRoom() == size;
    mRaster.dataOffset = 0;
    if (stride == 0 || height == 0 || (!reusable && !mRaster.NewBuffer(size)) ||
        !mRaster.SetSize(width, height, stride)) {
        Reset();
        return false;
    }
    UpdateRows();
    return true;
}

// Takes a reference on the buffer together with the row pointers and format, but no attributes and
// no log. When the source is a temporary, this frame is left holding the pixels after it is gone.
void CUlComplexFrameBuffer::SharePixels(const CUlComplexFrameBuffer& source)
{
    mRaster = source.mRaster;
    mFormat = source.mFormat;
}

void CUlComplexFrameBuffer::Assign(const CUlComplexFrameBuffer& source)
{
    if (&source == this)
        return;

    // Borrowed memory may go away before this frame does, or be this frame's own.
    Raster pixels = source.mRaster;
    mFormat = source.mFormat;
    if (pixels.buffer && !pixels.OwnsMemory()) {
        mFormat.bufferSize = 0;
        // If the copy fails, the frame ends up empty but still takes the source's format and
        // attributes, so callers have to look at GetConstData.
        if (!pixels.MoveToNewBuffer(source.GetRowBytes()))
            pixels = {};
    }
    mRaster = std::move(pixels);
    UpdateRows();
    CopyAttributes(source, true);
}

bool CUlComplexFrameBuffer::MakeUnique()
{
    // The view that Rewrite makes shares its buffer with the frame being rewritten on purpose.
    // Copying here would defeat the conversion over the same memory.
    if (mWritesThrough || !mRaster.IsShared())
        return true;
    if (!mRaster.MoveToNewBuffer(GetRowBytes()))
        return false;
    // The row pointers still lead into the old buffer after the move, so they are rebuilt before
    // anyone uses them.
    UpdateRows();
    mPipeline.AppendText("Buffer was made unique (copied)");
    return true;
}

void CUlComplexFrameBuffer::UpdateRows()
{
    // The format is the source of the stride: a value set only in the raster is lost at the next
    // call. Call this after any change to the buffer, offset, width, height or row order, since
    // the row pointers are stored rather than computed on use.
    mRaster.lineStride = mRaster.buffer ? mFormat.GetLineStride(mRaster.width) : 0;
    mRaster.UpdateRows(mFormat.topToBottom);
}

void CUlComplexFrameBuffer::SetDataOffset(uint64_t offset)
{
    // Rows that reach past the buffer would be read and written there.
    if (!mRaster.buffer || !mRaster.FitsAt(offset, GetRowBytes()))
        return;
    mRaster.dataOffset = offset;
    UpdateRows();
}

void CUlComplexFrameBuffer::SetTopToBottom(bool topToBottom)
{
    mFormat.topToBottom = topToBottom;
    UpdateRows();
}

void CUlComplexFrameBuffer::FlipVertical()
{
    MakeUnique();
    // Pixels keep their place in memory. Only the direction in which the rows are read changes, so
    // the former top row becomes the bottom one.
    SetTopToBottom(!mFormat.topToBottom);
}

void CUlComplexFrameBuffer::Crop(const CUlRect& rect)
{
    if (!mRaster.Crop(rect, GetBytesPerPixel()))
        return;
    // The rows stay as far apart as before the crop, so the stride is pinned in the format. A
    // frame 100 pixels wide at 4 bytes keeps a stride of 400 when cut to 50, where the width alone
    // would suggest 200.
    mFormat.lineStride = mRaster.lineStride;
    UpdateRows();
}

void CUlComplexFrameBuffer::Swap(CUlComplexFrameBuffer& other)
{
    SwapBaseState(other);
    // The row pointers move along with their buffers, so neither frame needs UpdateRows.
    std::swap(mRaster, other.mRaster);
    std::swap(mFormat, other.mFormat);
}

void CUlComplexFrameBuffer::AlignData(uint32_t alignment)
{
    // Shifting the data moves pixels within the buffer, which other holders would see as damage,
    // so the buffer is made unique first.
    if (MakeUnique() && mRaster.AlignData(alignment, GetRowBytes()))
        UpdateRows();
}

void CUlComplexFrameBuffer::EnsureDataAlignment()
{
    constexpr uint32_t kAlignment = 16;
    // Alignment is tested first so that a shared buffer that is already aligned is not copied for
    // nothing.
    if (mRaster.IsBufferAligned(kAlignment) || !MakeUnique() ||
        !mRaster.AlignData(kAlignment, GetRowBytes()))
        return;
    UpdateRows();
    mPipeline.AppendText("Data was shifted to ensure alignment");
}

void CUlComplexFrameBuffer::LogFormat()
{
    mPipeline.AppendStep(std::make_unique<CUlFrameBufferFormatStep>(mFormat));
}

void CUlComplexFrameBuffer::LogSizeAndFormat()
{
    mPipeline.AppendText(fmt::format("Size: {} x {}", mRaster.width, mRaster.height));
    LogFormat();
}

} // namespace Kestrine
