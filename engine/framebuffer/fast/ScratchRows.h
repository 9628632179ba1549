// Work rows for the operations that combine several rows and so cannot be a chain.
#pragma once

#include "engine/foundation/memory/AlignedMalloc.h"

#include <algorithm>

class ScratchRows
{
public:
    /// The rows start as zeros.
    ScratchRows(size_t count, size_t stride)
        : mStride(stride), mMemory(AllocateAligned<uint8_t>(count * stride))
    {
        if (mMemory)
            std::fill_n(mMemory.get(), count * stride, 0);
    }

    /// False when the memory could not be had.
    explicit operator bool() const { return mMemory != nullptr; }
    uint8_t* operator[](size_t row) const { return mMemory.get() + row * mStride; }

private:
    size_t mStride;
    AlignedPtr<uint8_t> mMemory;
};
