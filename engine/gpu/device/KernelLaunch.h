// Finding a kernel on a device, and running it over a picture.
#pragma once

#include "engine/gpu/device/KernelArgumentList.h"

#include <boost/weak_ptr.hpp>
#include <mutex>

namespace Kestrine {

/// The size of a block in threads, or of a grid in blocks.
using dim3 = HX::ThreadBlock;

/// Null if there is no such kernel, and always on Metal. On OpenCL each call makes a new kernel
/// object, which lives as long as the device: keep the handle.
void* FindDeviceKernel(const HX::DevicePtr& device, const char* moduleName, const char* kernelName);

/// One kernel's handle on each open device. Any thread may use it.
class KernelHandleCache
{
public:
    /// Looks the kernel up once for each context; one that is missing, every time.
    void* Find(const HX::DevicePtr& device, const char* moduleName, const char* kernelName);

private:
    struct Entry
    {
        uint64_t contextKey;
        boost::weak_ptr<HX::Device> device;
        void* handle;
    };

    std::mutex mMutex;
    std::vector<Entry> mEntries;
};

/// On Metal 1 x 1, for which the launch takes the kernel's own block.
dim3 DefaultThreadBlockSize(const HX::DevicePtr& device);

/// The blocks that cover `size`.
dim3 ComputeGridSize(dim3 block, dim3 size);

/// Enqueues the kernel; a null one fails. Threads may share a kernel. A block that Metal chooses is
/// written back, with its grid.
KVL::Status LaunchKernel2D(const HX::DevicePtr& device, void* kernel, dim3& grid, dim3& block,
                           const KernelArgumentList& arguments);

/// One thread for each pixel, in the device's default blocks.
KVL::Status LaunchOverPixels(const HX::DevicePtr& device, void* kernel, uint32_t width,
                             uint32_t height, const KernelArgumentList& arguments);

} // namespace Kestrine
