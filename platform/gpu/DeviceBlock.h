// A device buffer that goes back to its pool with its owner.
#pragma once

#include "platform/gpu/Device.h"

namespace HX {

class DeviceBlock
{
public:
    DeviceBlock(const Device& device, size_t bytes)
        : mMemory(device.GetDeviceMemory()), mHandle(mMemory->Allocate(bytes, 0))
    {}

    ~DeviceBlock()
    {
        if (mHandle) {
            mMemory->Free(mHandle, {});
        }
    }

    DeviceBlock(const DeviceBlock&) = delete;
    DeviceBlock& operator=(const DeviceBlock&) = delete;

    /// Null when the memory could not be had.
    void* Get() const { return mHandle; }

private:
    boost::shared_ptr<MemoryManager> mMemory;
    void* mHandle;
};

} // namespace HX
