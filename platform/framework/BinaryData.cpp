/*
 * Copies the caller's bytes once into recycled memory, which copies of the block then share by
 * reference count; an empty block holds no memory.
 */
#include "platform/framework/BinaryData.h"

#include "platform/core/Assertions.h"
#include "platform/core/RecycledMemory.h"

#include <cstring>
#include <new>

namespace TV {

BinaryData::BinaryData(const void* data, size_t size)
{
    if (!data) {
        return;
    }
    if (size == 0) {
        vodurav::debug::BreakAfterContractDialog("(inData == NULL) || (inSize > 0)", "BinaryData",
                                                 "TV::BinaryData::BinaryData");
        return;
    }
    mMemory = vodurav::utility::RecycledMemory::Create(size);
    if (!mMemory->GetData()) {
        throw std::bad_alloc();
    }
    std::memcpy(mMemory->GetData(), data, size);
}

// An empty span may still carry a non-null pointer, which the other constructor would report as a
// contract breach, so it is passed on as null.
BinaryData::BinaryData(std::span<const uint8_t> bytes)
    : BinaryData(bytes.empty() ? nullptr : bytes.data(), bytes.size())
{}

const uint8_t* BinaryData::GetData() const
{
    return mMemory ? mMemory->GetData() : nullptr;
}

size_t BinaryData::GetSize() const
{
    return mMemory ? mMemory->GetSize() : 0;
}

} // namespace TV
