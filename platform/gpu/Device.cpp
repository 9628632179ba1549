#include "platform/gpu/Device.h"

#include <atomic>

namespace HX {
namespace {

std::atomic<uint64_t> gLastContextKey = 0;

} // namespace

Device::Device(DeviceApi api, uint32_t index, DeviceClass deviceClass)
    : mApi(api), mIndex(index), mClass(deviceClass), mContextKey(++gLastContextKey)
{}

ThreadBlock FindThreadBlockSize2DFromMetalKernel(void*)
{
    return {16, 16, 1};
}

} // namespace HX
