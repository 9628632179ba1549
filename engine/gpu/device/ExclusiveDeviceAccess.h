// Keeps other threads that ask for the same off a device, for as long as it lives.
#pragma once

#include "platform/gpu/Device.h"

namespace Kestrine {

class ExclusiveDeviceAccess
{
public:
    explicit ExclusiveDeviceAccess(HX::DevicePtr device) : mDevice(std::move(device))
    {
        mDevice->AcquireExclusiveAccess();
    }
    ~ExclusiveDeviceAccess() { mDevice->ReleaseExclusiveAccess(); }

    ExclusiveDeviceAccess(const ExclusiveDeviceAccess&) = delete;
    ExclusiveDeviceAccess& operator=(const ExclusiveDeviceAccess&) = delete;

private:
    HX::DevicePtr mDevice;
};

} // namespace Kestrine
