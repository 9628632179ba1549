#include "engine/gpu/device/GPUBuffers.h"

#include "platform/gpu/OpenCL.h"

#include <algorithm>

namespace Kestrine {
namespace {

cl_command_queue QueueOf(const HX::Device& device)
{
    return static_cast<cl_command_queue>(device.GetDeviceStream()->GetCommandQueue());
}

} // namespace

GPUBuffer::GPUBuffer(const HX::DevicePtr& device, boost::shared_ptr<HX::MemoryManager> memory,
                     size_t bytes)
    : mDevice(device), mMemory(std::move(memory)), mHandle(mMemory->Allocate(bytes, 0)),
      mSize(mHandle ? bytes : 0)
{}

GPUBuffer& GPUBuffer::operator=(GPUBuffer&& other) noexcept
{
    mDevice.swap(other.mDevice);
    mMemory.swap(other.mMemory);
    mEvent.swap(other.mEvent);
    std::swap(mHandle, other.mHandle);
    std::swap(mSize, other.mSize);
    return *this;
}

GPUBuffer::~GPUBuffer()
{
    if (mHandle)
        mMemory->Free(mHandle, mEvent);
}

void GPUMappedBuffer::Map()
{
    if (mMapped || !GetHandle() || GetDevice()->GetDeviceApi() != HX::DeviceApi::OpenCL)
        return;
    mMapped = HX::OpenCL().clEnqueueMapBuffer(
        QueueOf(*GetDevice()), static_cast<cl_mem>(GetHandle()), CL_TRUE,
        CL_MAP_READ | CL_MAP_WRITE, 0, GetSize(), 0, nullptr, nullptr, nullptr);
}

void GPUMappedBuffer::Unmap()
{
    if (mMapped)
        HX::OpenCL().clEnqueueUnmapMemObject(QueueOf(*GetDevice()),
                                             static_cast<cl_mem>(GetHandle()),
                                             std::exchange(mMapped, nullptr), 0, nullptr, nullptr);
}

void* GPUMappedBuffer::GetData() const
{
    return GetDevice()->GetDeviceApi() == HX::DeviceApi::OpenCL ? mMapped : GetHandle();
}

GPUDeviceBuffer UploadToDevice(const HX::DevicePtr& device,
                               std::initializer_list<std::span<const std::byte>> pieces,
                               size_t sizeStep)
{
    size_t bytes = 0;
    for (const auto piece : pieces)
        bytes += piece.size();
    if (bytes == 0)
        return {};
    const size_t capacity = (bytes + sizeStep - 1) / sizeStep * sizeStep;
    GPUMappedBuffer staging(device, capacity);
    GPUDeviceBuffer buffer(device, capacity);
    staging.Map();
    auto* end = static_cast<std::byte*>(staging.GetData());
    if (!end || !buffer.GetHandle())
        return {};
    for (const auto piece : pieces)
        end = std::copy(piece.begin(), piece.end(), end);

    // The copy reads the mapped address, so the unmap has to follow it on the stream.
    const auto stream = device->GetDeviceStream();
    if (KVL::Failed(
            stream->CopyHostToDevice(staging.GetData(), buffer.GetHandle(), bytes, 0, true)))
        return {};
    staging.Unmap();
    staging.SetCompletionEvent(stream->GetCompletionEvent());
    return buffer;
}

} // namespace Kestrine
