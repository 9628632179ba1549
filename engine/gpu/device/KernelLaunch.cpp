/*
 * Finds kernels by module and name and enqueues them in two dimensions on CUDA, OpenCL or Metal.
 * LaunchOverPixels picks a block, turns the picture's size into a grid of blocks and passes both
 * to LaunchKernel2D, which binds the arguments through an encoder and then launches on the
 * device's stream. KernelHandleCache puts a lock and a list of handles by context in front of the
 * lookup. A failed lookup gives null, which LaunchKernel2D turns into a failure status.
 */
#include "engine/gpu/device/KernelLaunch.h"

#include "engine/gpu/device/cuda/CUDADriver.h"
#include "platform/core/AllocationFailures.h"
#include "platform/gpu/OpenCL.h"

namespace Kestrine {
namespace {

constexpr int kArgumentCapacity = 16;

void* FindCUDAFunction(void* module, const char* name)
{
    void* function = nullptr;
    const CUDADriver* driver = GetCUDADriver();
    return driver && driver->cuModuleGetFunction(&function, module, name) == CUDA_SUCCESS ? function
                                                                                          : nullptr;
}

void* CreateOpenCLKernel(HX::Device& device, void* program, const char* name)
{
    cl_int error = CL_SUCCESS;
    HX::OpenCLObject<cl_kernel> kernel(
        HX::OpenCL().clCreateKernel(static_cast<cl_program>(program), name, &error));
    // Read before the move below gives the object to the device. The caller gets a plain pointer
    // that it does not own and must not release.
    void* const handle = kernel.get();
    if (handle)
        device.KeepUntilClosed(std::move(kernel));
    else if (HX::StatusOfOpenCLError(error) == KVL::kOutOfMemory)
        // The caller, who sees only a missing kernel, is to hear that memory ran out.
        vodurav::utility::NoteFailedAllocation();
    return handle;
}

} // namespace

void* FindDeviceKernel(const HX::DevicePtr& device, const char* moduleName, const char* kernelName)
{
    void* const module = device->FindModule(moduleName);
    if (module && device->GetDeviceApi() == HX::DeviceApi::CUDA)
        return FindCUDAFunction(module, kernelName);
    if (module && device->GetDeviceApi() == HX::DeviceApi::OpenCL)
        return CreateOpenCLKernel(*device, module, kernelName);
    return nullptr;
}

void* KernelHandleCache::Find(const HX::DevicePtr& device, const char* moduleName,
                              const char* kernelName)
{
    // Held through the lookup as well, so two threads that miss together cannot both create a
    // kernel for one context.
    const std::lock_guard lock(mMutex);
    // The names are not compared, so one cache must be used for one kernel only.
    for (const Entry& entry : mEntries)
        if (entry.contextKey == device->GetDeviceContextKey())
            return entry.handle;
    std::erase_if(mEntries, [](const Entry& entry) { return entry.device.expired(); });
    // One that is missing is looked for again: its module may have found no memory to build in.
    void* const handle = FindDeviceKernel(device, moduleName, kernelName);
    if (handle)
        mEntries.push_back({device->GetDeviceContextKey(), device, handle});
    return handle;
}

dim3 DefaultThreadBlockSize(const HX::DevicePtr& device)
{
    if (device->GetDeviceApi() == HX::DeviceApi::Metal)
        return {};
    switch (device->GetDeviceClass()) {
    case HX::DeviceClass::Processor:
        return {64, 1};
    case HX::DeviceClass::Graphics:
        return {16, 16};
    default:
        return {};
    }
}

// Rounds up on each axis: 1920 x 1080 in blocks of 16 x 16 gives 120 x 68, because 1080 / 16 is 67
// with 8 left over. The last row of blocks then reaches past the picture, to 1088. Neither side of
// the block may be 0.
dim3 ComputeGridSize(dim3 block, dim3 size)
{
    return {size.x / block.x + (size.x % block.x != 0), size.y / block.y + (size.y % block.y != 0)};
}

KVL::Status LaunchKernel2D(const HX::DevicePtr& device, void* kernel, dim3& grid, dim3& block,
                           const KernelArgumentList& arguments)
{
    if (!kernel)
        return KVL::kFailure;
    // With a block of 1 x 1 the grid still counts threads, so it can be divided again by the
    // kernel's own block.
    if (device->GetDeviceApi() == HX::DeviceApi::Metal && block.x == 1 && block.y == 1) {
        block = HX::FindThreadBlockSize2DFromMetalKernel(kernel);
        grid = ComputeGridSize(block, grid);
    }
    const auto stream = device->GetDeviceStream();
    // On every back end the encoder keeps other threads off the kernel's arguments.
    const auto encoder = stream->GetKernelEncoder(kernel, kArgumentCapacity);
    // If binding fails, nothing is enqueued.
    const KVL::Status status = MarshalKernelArguments(*device, kernel, *encoder, arguments);
    return KVL::Failed(status) ? status
                               : stream->Launch2D(kernel, grid.x, grid.y, block.x, block.y, 0);
}

KVL::Status LaunchOverPixels(const HX::DevicePtr& device, void* kernel, uint32_t width,
                             uint32_t height, const KernelArgumentList& arguments)
{
    dim3 block = DefaultThreadBlockSize(device);
    dim3 grid = ComputeGridSize(block, {width, height});
    return LaunchKernel2D(device, kernel, grid, block, arguments);
}

} // namespace Kestrine
