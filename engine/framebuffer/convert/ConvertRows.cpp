/*
 * Walks the rows of two frames in step, so that a conversion deals with only one pair of rows at a
 * time. ConvertRows checks sizes and memory, asks FindOverlap how the two pixel areas lie, and
 * saves as much of the source as the writes could destroy. The kernel and copy variants wrap their
 * row work in a callback and go through the same walk.
 */
#include "engine/framebuffer/convert/ConvertRows.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include <cstring>
#include <memory>
#include <new>

namespace Kestrine {
namespace {

enum class Overlap
{
    None,
    Trailing, ///< In stored order, writing a row only reaches source rows up to its own.
    Any,
};

Overlap FindOverlap(const CUlComplexFrameBuffer& source, const CUlComplexFrameBuffer& destination)
{
    const auto from = reinterpret_cast<uintptr_t>(source.GetConstData());
    const auto to = reinterpret_cast<uintptr_t>(destination.GetConstData());
    // The ranges are half open, so areas that merely touch do not overlap.
    if (to >= from + source.GetPixelExtent() || from >= to + destination.GetPixelExtent())
        return Overlap::None;
    // With equal row order and no larger stride, a written row never passes its own source row.
    // With both areas at one address and strides of 8 and 4, writing row 2 starts at byte 8,
    // inside source row 1, which has been read by then.
    const bool trailing = to <= from && destination.GetLineStride() <= source.GetLineStride() &&
                          destination.IsTopToBottom() == source.IsTopToBottom();
    return trailing ? Overlap::Trailing : Overlap::Any;
}

/// Packed rows may end in a partly filled word, whose other fields must come out 0.
void ClearLastWord(uint8_t* row, size_t rowBytes)
{
    std::memset(row + rowBytes - sizeof(uint32_t), 0, sizeof(uint32_t));
}

} // namespace

bool ConvertRows(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                 const RowConversion& convert)
{
    const uint32_t width = source.GetWidth();
    const uint32_t height = source.GetHeight();
    if (width != destination.GetWidth() || height != destination.GetHeight() ||
        !source.GetConstData() || !destination.GetData())
        return false;
    if (width == 0)
        return true;

    const Overlap overlap = FindOverlap(source, destination);
    const size_t sourceBytes = source.GetFormat().GetRowBytes(width);
    std::unique_ptr<uint8_t[]> saved;
    if (overlap != Overlap::None) {
        const size_t size = overlap == Overlap::Any ? source.GetPixelExtent() : sourceBytes;
        saved.reset(new (std::nothrow) uint8_t[size]);
        if (!saved)
            return false;
        std::memcpy(saved.get(), source.GetConstData(), size);
    }

    const uint8_t* stored = overlap == Overlap::Any ? saved.get() : source.GetConstData();
    uint8_t* const* rows = destination.GetRows();
    const SFrameBufferFormat& format = destination.GetFormat();
    for (uint32_t i = 0; i < height; ++i) {
        const uint8_t* from = stored + size_t{i} * source.GetLineStride();
        // Rows are walked as the source stores them, while the destination is indexed by image
        // row: in a bottom-up source of height 4, stored row 0 is image row 3.
        uint8_t* to = rows[source.IsTopToBottom() ? i : height - 1 - i];
        if (overlap == Overlap::Trailing)
            from = static_cast<const uint8_t*>(std::memcpy(saved.get(), from, sourceBytes));
        // This must follow the save above, since the cleared word may lie in the source row, and
        // precede convert, which fills the word.
        if (format.IsPacked())
            ClearLastWord(to, format.GetRowBytes(width));
        convert(to, from);
    }
    return true;
}

bool ConvertRowsWithKernel(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination,
                           RowKernel kernel)
{
    const uint32_t width = source.GetWidth();
    return ConvertRows(source, destination,
                       [=](uint8_t* to, const uint8_t* from) { kernel(to, from, width); });
}

bool CopyRows(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination)
{
    // Without the null test, two frames lacking pixels could match and count as copied.
    const bool samePixels = source.GetConstData() &&
                            source.GetConstData() == destination.GetConstData() &&
                            source.GetLineStride() == destination.GetLineStride() &&
                            source.IsTopToBottom() == destination.IsTopToBottom() &&
                            source.GetExtent() == destination.GetExtent();
    const size_t rowBytes = source.GetFormat().GetRowBytes(source.GetWidth());
    return samePixels || ConvertRows(source, destination, [=](uint8_t* to, const uint8_t* from) {
               std::memcpy(to, from, rowBytes);
           });
}

} // namespace Kestrine
