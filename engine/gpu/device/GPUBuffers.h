// Blocks of a device's memory that go back to it with their owners, and the way by which host data
// gets there. One thread at a time uses a buffer.
#pragma once

#include "platform/gpu/Device.h"

#include <initializer_list>
#include <span>

namespace Kestrine {

/// What the two kinds of buffer share. A buffer whose allocation failed is empty.
class GPUBuffer
{
public:
    /// Null for an empty buffer.
    void* GetHandle() const { return mHandle; }
    size_t GetSize() const { return mSize; }
    const HX::DevicePtr& GetDevice() const { return mDevice; }
    /// The memory gets no new user before the event has completed.
    void SetCompletionEvent(boost::shared_ptr<HX::Event> event) { mEvent = std::move(event); }

protected:
    GPUBuffer() = default;
    GPUBuffer(const HX::DevicePtr& device, boost::shared_ptr<HX::MemoryManager> memory,
              size_t bytes);
    GPUBuffer(GPUBuffer&& other) noexcept { *this = std::move(other); }
    /// Exchanges the two.
    GPUBuffer& operator=(GPUBuffer&& other) noexcept;
    ~GPUBuffer();

private:
    HX::DevicePtr mDevice;
    boost::shared_ptr<HX::MemoryManager> mMemory;
    boost::shared_ptr<HX::Event> mEvent;
    void* mHandle = nullptr;
    size_t mSize = 0;
};

/// It may be destroyed as soon as the work that uses it has been enqueued.
class GPUDeviceBuffer : public GPUBuffer
{
public:
    GPUDeviceBuffer() = default;
    GPUDeviceBuffer(const HX::DevicePtr& device, size_t bytes)
        : GPUBuffer(device, device->GetDeviceMemory(), bytes)
    {}
};

/// Memory that both the host and the device can reach.
class GPUMappedBuffer : public GPUBuffer
{
public:
    GPUMappedBuffer(const HX::DevicePtr& device, size_t bytes)
        : GPUBuffer(device, device->GetHostMemory(), bytes)
    {}
    ~GPUMappedBuffer() { Unmap(); }

    /// Only OpenCL needs these. `Map` waits for the stream, `Unmap` is enqueued on it.
    void Map();
    void Unmap();
    /// The host address; on OpenCL null while unmapped.
    void* GetData() const;

private:
    void* mMapped = nullptr;
};

/// A new buffer into which the pieces are copied, one after the other, ahead of whatever is
/// enqueued next. The pieces need not outlive the call. Empty on failure, and for no bytes.
///
/// Memory is pooled by size: callers whose sizes keep changing round them up with `sizeStep`.
GPUDeviceBuffer UploadToDevice(const HX::DevicePtr& device,
                               std::initializer_list<std::span<const std::byte>> pieces,
                               size_t sizeStep = 1);

} // namespace Kestrine
