/*
 * Numbers devices as they are constructed and stores the objects that must live as long as they
 * do.
 */
#include "platform/gpu/Device.h"

#include <atomic>

namespace HX {
namespace {

std::atomic<uint64_t> gLastContextKey = 0;

} // namespace

// The atomic increment comes before the read, so the first key is 1, and devices constructed on
// different threads never share one.
Device::Device(DeviceApi api, uint32_t index, DeviceClass deviceClass)
    : mApi(api), mIndex(index), mClass(deviceClass), mContextKey(++gLastContextKey)
{}

void Device::KeepUntilClosed(std::shared_ptr<void> object)
{
    const std::lock_guard lock(mKeptMutex);
    mKept.push_back(std::move(object));
}

ThreadBlock FindThreadBlockSize2DFromMetalKernel(void*)
{
    return {16, 16, 1};
}

} // namespace HX
