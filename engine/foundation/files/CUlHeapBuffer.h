// A byte sink over a block of memory: its own, which is aligned and grows, or somebody else's.
#pragma once

#include "engine/foundation/files/CUlByteSink.h"
#include "engine/foundation/memory/AlignedMalloc.h"

class CUlFile;

namespace Kestrine {

class CUlHeapBuffer : public CUlByteSink
{
public:
    static constexpr uint64_t kWholeFile = ~uint64_t{0};
    static constexpr uint64_t kMaxPosition = 0x7FFFFFFF;

    /// The data pointer is null when the capacity is 0 or the memory cannot be had.
    explicit CUlHeapBuffer(uint64_t capacity = 0);
    /// Lies over memory that the buffer neither frees nor grows.
    CUlHeapBuffer(void* data, uint64_t capacity, uint64_t size);

    static uint32_t GetClassId() { return ClassIdOf<CUlHeapBuffer>(); }

    /// The start of the content: the start of the block, or an aligned address inside it.
    uint8_t* GetData() { return mBlock + mDataOffset; }
    const uint8_t* GetData() const { return mBlock + mDataOffset; }
    uint8_t* GetBlock() { return mBlock; }
    const uint8_t* GetBlock() const { return mBlock; }
    /// The bytes of the whole block.
    uint64_t GetCapacity() const { return mCapacity; }
    bool OwnsMemory() const { return mOwnsMemory; }

    /// Moves the content to a new block, at the same offset. False, with nothing changed, when the
    /// memory is not the buffer's own or cannot be had.
    bool Reallocate(uint64_t capacity);
    /// These move the data pointer, not the content.
    void AlignData(uint64_t alignment);
    void AlignForFile(const CUlFile& file);

    /// Replaces the content by `size` bytes of the file, with `extra` zero bytes of room behind
    /// them. False when the size exceeds `maximum` or the file ends early.
    bool ReadFromFile(CUlFile& file, uint64_t offset = 0, uint64_t size = kWholeFile,
                      uint64_t extra = 0, uint64_t maximum = kWholeFile);

    /// Writes everything or nothing. A gap left by a seek is filled with zeros.
    uint64_t Write(const void* data, uint64_t count) override;
    uint64_t Seek(uint64_t offset, Origin origin = Origin::Begin) override;
    uint64_t GetPosition() const override { return mPosition; }
    /// The bytes of content.
    uint64_t GetSize() const override { return mSize; }
    /// For content that was put there through the data pointer; limited to the room there is.
    void SetSize(uint64_t size);
    const CUlString& GetName() const override { return mName; }
    void SetName(const CUlString& name) { mName = name; }

private:
    uint64_t GetRoom() const { return mCapacity - mDataOffset; }
    void SetDataOffset(uint64_t offset);

    AlignedPtr<uint8_t> mOwnedBlock;
    bool mOwnsMemory = true;
    uint8_t* mBlock = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mDataOffset = 0;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
    CUlString mName;
};

} // namespace Kestrine
