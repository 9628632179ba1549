#include "engine/foundation/files/CUlHeapBuffer.h"

#include "engine/foundation/files/CUlFile.h"

#include <algorithm>

namespace Kestrine {

namespace {

constexpr uint64_t kGrowthStep = 1 << 20;
/// Far beyond any memory, yet small enough for a few such sizes to be added.
constexpr uint64_t kMaxReadSize = uint64_t{1} << 60;

} // namespace

CUlHeapBuffer::CUlHeapBuffer(uint64_t capacity)
{
    AddClassId(GetClassId());
    Reallocate(capacity);
}

CUlHeapBuffer::CUlHeapBuffer(void* data, uint64_t capacity, uint64_t size)
    : mOwnsMemory(false), mBlock(static_cast<uint8_t*>(data)), mCapacity(capacity), mSize(size)
{
    AddClassId(GetClassId());
}

bool CUlHeapBuffer::Reallocate(uint64_t capacity)
{
    if (!mOwnsMemory)
        return false;
    if (capacity == mCapacity)
        return true;

    AlignedPtr<uint8_t> block = capacity > 0 ? AllocateAligned<uint8_t>(capacity) : nullptr;
    if (capacity > 0 && !block)
        return false;
    // The whole block, not just the content: pixel planes are filled through the data pointer.
    std::copy_n(mBlock, std::min(mCapacity, capacity), block.get());
    mOwnedBlock = std::move(block);
    mBlock = mOwnedBlock.get();
    mCapacity = capacity;
    SetDataOffset(mDataOffset);
    return true;
}

void CUlHeapBuffer::SetDataOffset(uint64_t offset)
{
    mDataOffset = std::min(offset, mCapacity);
    SetSize(mSize);
}

void CUlHeapBuffer::SetSize(uint64_t size)
{
    mSize = std::min(size, GetRoom());
}

void CUlHeapBuffer::AlignData(uint64_t alignment)
{
    const auto start = reinterpret_cast<uintptr_t>(mBlock);
    SetDataOffset(RoundUpToMultiple(start, alignment) - start);
}

void CUlHeapBuffer::AlignForFile(const CUlFile& file)
{
    AlignData(file.IsUnbuffered() ? file.GetSectorSize() : 1);
}

bool CUlHeapBuffer::ReadFromFile(CUlFile& file, uint64_t offset, uint64_t size, uint64_t extra,
                                 uint64_t maximum)
{
    if (size == kWholeFile)
        size = file.GetSize();
    if (!mOwnsMemory || !file.IsOpen() || size > std::min(maximum, kMaxReadSize) ||
        extra > kMaxReadSize)
        return false;

    // An unbuffered read starts at a sector, a little ahead of the wanted bytes.
    const uint64_t lead = file.IsUnbuffered() ? offset % file.GetSectorSize() : 0;
    const uint64_t wanted = lead + size;
    mSize = 0;
    if (file.Seek(offset - lead) != offset - lead ||
        !Reallocate(file.GetUnbufferedBufferSize(wanted + extra)))
        return false;

    AlignForFile(file);
    if (file.Read(GetData(), file.RoundUpToSector(wanted)) < wanted)
        return false;
    mDataOffset += lead;
    mSize = size;
    std::fill_n(GetData() + size, extra, 0);
    return true;
}

uint64_t CUlHeapBuffer::Write(const void* data, uint64_t count)
{
    if (count == 0 || count > kMaxPosition - mPosition)
        return 0;
    const uint64_t end = mPosition + count;
    if (end > GetRoom() && !Reallocate(RoundUpToMultiple(mDataOffset + end, kGrowthStep)))
        return 0;

    if (mPosition > mSize)
        std::fill(GetData() + mSize, GetData() + mPosition, 0);
    std::copy_n(static_cast<const uint8_t*>(data), count, GetData() + mPosition);
    mPosition = end;
    mSize = std::max(mSize, end);
    return count;
}

uint64_t CUlHeapBuffer::Seek(uint64_t offset, Origin origin)
{
    if (origin == Origin::Begin)
        mPosition = offset;
    else if (origin == Origin::Current)
        mPosition += offset;
    else if (origin == Origin::End)
        mPosition = mSize + offset;
    mPosition = std::min(mPosition, kMaxPosition);
    return mPosition;
}

} // namespace Kestrine
