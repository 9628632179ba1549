// Changing a complex frame's pixel format: in place, into a copy, and into another frame.
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/CUlChannelConverterList.h"
#include "engine/framebuffer/convert/ConvertRows.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

#include <algorithm>

namespace Kestrine {

bool CUlComplexFrameBuffer::Rewrite(const SFrameBufferFormat& format, const Conversion& convert)
{
    CUlComplexFrameBuffer target{Unlogged{}};
    // The target starts as a second holder of this frame's buffer, with the new format laid over
    // the same bytes.
    target.mRaster = mRaster;
    target.mFormat = format;
    target.UpdateRows();
    // Without this, the target's first GetData or GetRows would see a shared buffer and copy it.
    target.mWritesThrough = true;

    // The new rows must be no longer than the old ones and must end inside the buffer. Going from
    // 8-bit RGB to RGBA at 100 pixels needs 400 bytes a row instead of 300, so tightly stored rows
    // do not fit.
    const bool fits = target.GetLineStride() <= GetLineStride() &&
                      mRaster.dataOffset + target.GetPixelExtent() <= mRaster.GetRoom();
    const bool othersHoldIt = mRaster.GetHolderCount() > 2; // beside this frame and the target
    // Whoever lent the memory goes on reading it in the old layout.
    const bool lenderWouldMisread =
        !mRaster.OwnsMemory() && (target.GetLineStride() != GetLineStride() ||
                                  target.GetBytesPerPixel() != GetBytesPerPixel());
    // AllocatePixels cannot reuse the present buffer, as the target either shares it with this
    // frame or does not own it. The old pixels therefore stay readable as the source.
    if ((!fits || othersHoldIt || lenderWouldMisread) &&
        !target.AllocatePixels(GetWidth(), GetHeight(), format))
        return false;
    // When the target lies over this frame's memory, a conversion that fails midway can leave some
    // pixels already rewritten while the format is still the old one.
    if (!convert(*this, target))
        return false;
    // Passes on pixels and format but not mWritesThrough, so this frame keeps its usual
    // copy-on-write.
    SharePixels(target);
    return true;
}

bool CUlComplexFrameBuffer::ConvertInPlace(const SFrameBufferFormat& format)
{
    for (const auto& converter : RegisterChannelConverters()) {
        if (!converter->CanConvertInPlace(mFormat, format, GetWidth()))
            continue;
        // The first converter that accepts the pair in place settles the matter: if it fails,
        // neither a later converter nor the copy below is tried.
        if (!converter->ConvertInPlaceWith(*this, format))
            return false;
        mPipeline.AppendText("In-place conversion");
        LogFormat();
        return true;
    }

    const auto copy = ConvertedCopy(format);
    if (!copy)
        return false;
    // The old pixels leave with the copy and are released when it goes out of scope.
    Swap(*copy);
    mPipeline.AppendText("Copy conversion was invoked from in-place (in-place failed)");
    return true;
}

std::unique_ptr<CUlComplexFrameBuffer>
CUlComplexFrameBuffer::ConvertedCopy(const SFrameBufferFormat& format) const
{
    if (mFormat == format) {
        auto copy = std::make_unique<CUlComplexFrameBuffer>(*this);
        // The copy shares this frame's buffer if it owns one. Null is returned only if pixels
        // existed and could not be copied, so an empty frame still yields an empty copy.
        return GetConstData() && !copy->GetConstData() ? nullptr : std::move(copy);
    }

    const CUlChannelConverterList& converters = RegisterChannelConverters();
    const auto chosen = std::find_if(converters.begin(), converters.end(), [&](const auto& each) {
        return each->CanConvert(mFormat, format);
    });
    if (chosen == converters.end())
        return nullptr;
    auto copy = Create(GetWidth(), GetHeight(), format);
    if (!copy || !(*chosen)->ConvertIfPossible(*this, *copy))
        return nullptr;

    copy->CopyAttributes(*this, true);
    copy->mPipeline.AppendText("Copy conversion");
    copy->LogFormat();
    return copy;
}

bool CUlComplexFrameBuffer::ConvertInto(CUlFrameBuffer& destination) const
{
    if (destination.GetWidth() != GetWidth() || destination.GetHeight() != GetHeight())
        return false;

    bool converted = false;
    if (auto* complex = dynamic_cast<CUlComplexFrameBuffer*>(&destination))
        converted = ConvertPixelsInto(*complex);
    else if (dynamic_cast<CUlSimpleFrameBuffer*>(&destination)) {
        // The wrapper borrows the simple frame's memory, so converted pixels land directly in the
        // destination.
        CUlComplexFrameBuffer wrapper(destination);
        converted = ConvertPixelsInto(wrapper);
    } else
        return false;

    destination.CopyAttributes(*this, true);
    return converted;
}

bool CUlComplexFrameBuffer::ConvertPixelsInto(CUlComplexFrameBuffer& destination) const
{
    if (mFormat == destination.mFormat) {
        // Borrowed memory on either side forces a real copy of the rows. Sharing would merely
        // repoint a wrapper and leave the frame behind it unchanged, or tie the destination to
        // memory that may go away.
        if (!mRaster.OwnsMemory() || !destination.mRaster.OwnsMemory())
            return CopyRows(*this, destination);
        // Both frames own their memory, so the destination just takes a reference; the pixels are
        // copied later if one of them is written to.
        destination.mRaster = mRaster;
        destination.mFormat.bufferSize = mFormat.bufferSize;
        return true;
    }

    // Here the last converter that accepts decides, not the first: their roundings differ, and
    // rendered results are made with this one.
    const CUlFrameBufferConverter* chosen = nullptr;
    for (const auto& converter : RegisterChannelConverters())
        if (converter->CanConvert(mFormat, destination.mFormat))
            chosen = converter.get();
    // With no converter for the pair, the result is false and the destination's pixels are
    // untouched.
    return chosen && chosen->Convert(*this, destination);
}

} // namespace Kestrine
