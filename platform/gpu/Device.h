// A GPU with its stream, its memory and the kernel modules built for it. This library makes OpenCL
// devices; a host may bring a device of another back end by deriving from Device.
#pragma once

#include "platform/gpu/MemoryManager.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HX {

enum class DeviceApi : int32_t
{
    CUDA = 0,
    OpenCL = 1,
    Metal = 2
};

/// Says which thread block suits the device.
enum class DeviceClass : int32_t
{
    Other = 0,
    Processor = 1, ///< runs best along rows, and takes blocks of 64 threads
    Graphics = 3,  ///< takes blocks of 256 threads
};

constexpr uint32_t kMaxDevicesPerApi = 4;

struct ThreadBlock
{
    uint32_t x = 1, y = 1, z = 1;
};

/// What a device has made since it was opened. In steady playback none of them grows.
struct DeviceStatistics
{
    uint64_t programsBuilt = 0;
    uint64_t imagesCreated = 0;
    uint64_t buffersCreated = 0;

    bool operator==(const DeviceStatistics&) const = default;
};

class Device
{
public:
    virtual ~Device() = default;

    DeviceApi GetDeviceApi() const { return mApi; }
    /// Among the devices of its back end; below kMaxDevicesPerApi.
    uint32_t GetDeviceIndex() const { return mIndex; }
    DeviceClass GetDeviceClass() const { return mClass; }
    /// Never 0 and never used twice in a process. Kernel handles are valid only under their own
    /// key.
    uint64_t GetDeviceContextKey() const { return mContextKey; }

    virtual boost::shared_ptr<Stream> GetDeviceStream() const = 0;
    virtual boost::shared_ptr<MemoryManager> GetDeviceMemory() const = 0;
    /// Memory that the host can map.
    virtual boost::shared_ptr<MemoryManager> GetHostMemory() const = 0;

    /// On OpenCL the cl_device_id.
    virtual void* GetDeviceHandle() const = 0;

    /// The module of that name, on OpenCL a cl_program that the device owns and builds on first
    /// use. Null, with the reason on the trace channel "GPU", when the name is unknown or the text
    /// does not build, and for want of memory, which is counted as a failed allocation of the
    /// calling thread. What the compiler throws reaches the caller.
    virtual void* FindModule(std::string name) = 0;

    virtual DeviceStatistics GetStatistics() const { return {}; }

    /// True where kernels take a lookup cube as a buffer and interpolate it themselves: a device
    /// that samples images in software, as a processor does, spends more on the sampling than on
    /// the arithmetic. Such a buffer is laid out as MakeCubeBufferHeader says.
    virtual bool ReadsCubesFromBuffers() const { return false; }

    /// True where shader kernels take a frame as its buffer and read its pixels where they lie,
    /// for the same reason: on a processor a copy into an image, and a software sampler's call for
    /// every pixel, cost more than the work that the kernel does on it.
    virtual bool ReadsFramesFromBuffers() const { return false; }

    /// True where the device's memory is the host's, so that mapping a buffer copies nothing, and
    /// frames are mapped rather than copied (unless the device was opened to copy them).
    virtual bool SharesHostMemory() const { return false; }

    /// Takes over an object of this device's context, such as a kernel, from any thread.
    void KeepUntilClosed(std::shared_ptr<void> object);

    /// Keeps out other threads that ask for the same. May be nested.
    void AcquireExclusiveAccess() { mExclusiveAccess.lock(); }
    void ReleaseExclusiveAccess() { mExclusiveAccess.unlock(); }

protected:
    Device(DeviceApi api, uint32_t index, DeviceClass deviceClass);

private:
    DeviceApi mApi;
    uint32_t mIndex;
    DeviceClass mClass;
    uint64_t mContextKey;
    std::recursive_mutex mExclusiveAccess;
    std::mutex mKeptMutex;
    std::vector<std::shared_ptr<void>> mKept;
};

using DevicePtr = boost::shared_ptr<Device>;

/// The OpenCL device of that index, graphics cards first. Callers share it, and it closes with its
/// last user. Null when there is no such device, or no OpenCL.
DevicePtr GetOpenCLDevice(uint32_t index = 0);

struct OpenCLDeviceOptions
{
    /// Without it the programs read and write 32-bit frames only.
    bool halfFrames = true;
    /// How much freed memory each memory manager may keep. 0 stands for a share of the device's
    /// memory.
    size_t poolBytes = 0;
    /// Cubes and the frames of shader kernels are images on every device, processors too, whose
    /// kernels then sample them.
    bool cubeImages = false;
    /// Frames pass through copies on the host even where the device shares its memory, as they do
    /// on a graphics card.
    bool copyFrames = false;
};

/// The same device with a context of its own.
DevicePtr CreateOpenCLDevice(uint32_t index, const OpenCLDeviceOptions& options);

/// There is no Metal to ask on this platform: the answer is a block that every Metal device takes.
ThreadBlock FindThreadBlockSize2DFromMetalKernel(void* kernel);

} // namespace HX
