// Where a frame's rows lie in a reference-counted buffer: the storage that simple and complex frame
// buffers have in common. A copy shares the buffer.
#pragma once

#include "engine/foundation/files/CUlSharedBuffer.h"
#include "engine/foundation/geometry/CUlRect.h"

#include <vector>

/// A buffer is never grown or moved, since its other holders point into it; it is replaced. The
/// operations that give false have changed nothing. Call `UpdateRows` after the others.
struct Raster
{
    /// The first stored row; null without memory.
    uint8_t* GetData() const;
    uint64_t GetCapacity() const { return buffer ? buffer->GetCapacity() : 0; }
    /// The bytes from the buffer's data start to the end of its block.
    uint64_t GetRoom() const;
    /// The bytes from the first stored pixel to the last: the last row's padding may not exist.
    uint64_t GetExtent(uint64_t rowBytes) const;
    /// Whether the rows still lie inside the buffer when the data starts at `offset`.
    bool FitsAt(uint64_t offset, uint64_t rowBytes) const;
    uint32_t GetHolderCount() const { return buffer ? buffer->GetRefCount() : 0; }
    bool IsShared() const { return GetHolderCount() > 1; }
    bool OwnsMemory() const { return buffer && buffer->OwnsMemory(); }
    bool Holds(const uint8_t* address) const;
    bool IsBufferAligned(uint32_t alignment) const;

    void Share(Kestrine::CUlSharedBuffer* other);
    void Borrow(uint8_t* memory, uint64_t capacity);
    /// Takes an uninitialised buffer, whose data starts on a multiple of `alignment`.
    bool NewBuffer(uint64_t size, uint32_t alignment = 1);
    /// Takes a larger buffer that starts with the present one's bytes.
    bool GrowIntoNewBuffer(uint64_t size);
    /// Takes a buffer that holds just this raster's rows, at the same stride.
    bool MoveToNewBuffer(uint64_t rowBytes, uint32_t alignment = 1);
    /// The same, but only if the buffer's data is not aligned.
    bool AlignData(uint32_t alignment, uint64_t rowBytes);
    /// Puts the image at the start of the buffer, dropping its content.
    void RewindData();

    bool SetSize(uint32_t newWidth, uint32_t newHeight, uint32_t newLineStride);
    /// See CUlFrameBuffer::Crop. False when the rectangle is the whole raster.
    bool Crop(const CUlRect& rect, uint32_t bytesPerPixel);
    void UpdateRows(bool topToBottom);

    Kestrine::CUlSharedRef<Kestrine::CUlSharedBuffer> buffer;
    uint64_t dataOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineStride = 0;
    std::vector<uint8_t*> rows; ///< Counted from the top of the image.
};

CUlRect SortCorners(const CUlRect& rect);

/// Cuts `area` to a picture placed with its top-left corner at `position`. False if nothing is
/// left.
bool CutToPlacement(CUlRect& area, CUlPoint position, int64_t width, int64_t height);
