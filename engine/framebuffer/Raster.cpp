#include "engine/framebuffer/Raster.h"

#include "engine/foundation/memory/MemoryKernels.h"
#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <new>

using namespace Kestrine;

uint8_t* Raster::GetData() const
{
    return buffer && buffer->GetData() ? buffer->GetData() + dataOffset : nullptr;
}

uint64_t Raster::GetRoom() const
{
    return buffer ? buffer->GetCapacity() - (buffer->GetData() - buffer->GetBlock()) : 0;
}

uint64_t Raster::GetExtent(uint64_t rowBytes) const
{
    return height != 0 ? uint64_t{lineStride} * (height - 1) + rowBytes : 0;
}

bool Raster::FitsAt(uint64_t offset, uint64_t rowBytes) const
{
    const uint64_t room = GetRoom();
    return offset <= room && GetExtent(rowBytes) <= room - offset;
}

bool Raster::Holds(const uint8_t* address) const
{
    return buffer &&
           reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(buffer->GetBlock()) <
               GetCapacity();
}

bool Raster::IsBufferAligned(uint32_t alignment) const
{
    return !buffer || alignment == 0 ||
           reinterpret_cast<uintptr_t>(buffer->GetData()) % alignment == 0;
}

void Raster::Share(CUlSharedBuffer* other)
{
    buffer = CUlSharedRef<CUlSharedBuffer>::Share(other);
}

void Raster::Borrow(uint8_t* memory, uint64_t capacity)
{
    buffer = MakeSharedRef<CUlSharedBuffer>(memory, capacity, uint64_t{0});
}

bool Raster::NewBuffer(uint64_t size, uint32_t alignment)
{
    auto fresh = MakeSharedRef<CUlSharedBuffer>(std::max<uint64_t>(size, 1) + alignment - 1);
    if (!fresh->GetData())
        return false;
    fresh->AlignData(alignment);
    buffer = std::move(fresh);
    return true;
}

bool Raster::GrowIntoNewBuffer(uint64_t size)
{
    const auto old = buffer;
    const uint64_t kept = std::min(GetRoom(), size);
    if (!NewBuffer(size))
        return false;
    if (kept != 0)
        MemoryKernels().CopyMemoryBlock(buffer->GetData(), old->GetData(), kept);
    return true;
}

bool Raster::MoveToNewBuffer(uint64_t rowBytes, uint32_t alignment)
{
    const auto keptAlive = buffer;
    const uint8_t* pixels = GetData();
    if (!NewBuffer(uint64_t{lineStride} * height, alignment))
        return false;
    dataOffset = 0;
    if (pixels)
        MemoryKernels().CopyMemoryBlock(GetData(), pixels, GetExtent(rowBytes));
    return true;
}

bool Raster::AlignData(uint32_t alignment, uint64_t rowBytes)
{
    return !IsBufferAligned(alignment) && MoveToNewBuffer(rowBytes, alignment);
}

void Raster::RewindData()
{
    dataOffset = 0;
    if (GetHolderCount() == 1)
        buffer->AlignData(1);
}

bool Raster::SetSize(uint32_t newWidth, uint32_t newHeight, uint32_t newLineStride)
{
    try {
        rows.resize(newHeight);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    width = newWidth;
    height = newHeight;
    lineStride = newLineStride;
    return true;
}

bool Raster::Crop(const CUlRect& rect, uint32_t bytesPerPixel)
{
    if (width == 0 || height == 0)
        return false;
    const CUlRect sorted = SortCorners(rect);
    const int64_t left = std::clamp<int64_t>(sorted.left, 0, width - 1);
    const int64_t top = std::clamp<int64_t>(sorted.top, 0, height - 1);
    const auto newWidth = static_cast<uint32_t>(std::clamp<int64_t>(sorted.right, 1, width) - left);
    const auto newHeight =
        static_cast<uint32_t>(std::clamp<int64_t>(sorted.bottom, 1, height) - top);
    if (newWidth == width && newHeight == height)
        return false;

    dataOffset += left * bytesPerPixel + top * lineStride;
    width = newWidth;
    height = newHeight;
    return true;
}

void Raster::UpdateRows(bool topToBottom)
{
    uint8_t* const data = GetData();
    rows.resize(height);
    for (size_t i = 0; i < height; ++i)
        rows[topToBottom ? i : height - 1 - i] = data ? data + i * lineStride : nullptr;
}

CUlRect SortCorners(const CUlRect& rect)
{
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

bool CutToPlacement(CUlRect& area, CUlPoint position, int64_t width, int64_t height)
{
    return area.Intersect({position.x, position.y, SaturateToInt32(position.x + width),
                           SaturateToInt32(position.y + height)});
}
