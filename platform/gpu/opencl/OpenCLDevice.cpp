// Finding and opening OpenCL devices, and building their programs.
#include "platform/core/AllocationFailures.h"
#include "platform/gpu/OpenCLModules.h"
#include "platform/gpu/opencl/OpenCLSupport.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <map>

namespace HX {
namespace {

constexpr size_t kLargestDefaultPool = size_t{2} << 30;
constexpr size_t kPoolShareOfMemory = 4;

bool IsGraphicsCard(cl_device_id device)
{
    return (GetOpenCLDeviceInfo<cl_device_type>(device, CL_DEVICE_TYPE) & CL_DEVICE_TYPE_GPU) != 0;
}

/// Runs a query of the form (capacity, items, count).
template <class Item, class Query>
std::vector<Item> List(Query query)
{
    // A driver short of memory answers so here, and its devices are not missing then.
    cl_uint count = 0;
    if (KVL::Failed(Check(query(0, nullptr, &count), "listing")) || count == 0) {
        return {};
    }
    std::vector<Item> items(count);
    return KVL::Failed(Check(query(count, items.data(), nullptr), "listing")) ? std::vector<Item>()
                                                                              : items;
}

/// Those that can run our programs, graphics cards first.
std::vector<cl_device_id> ListDevices()
{
    std::vector<cl_device_id> usable;
    for (cl_platform_id platform : List<cl_platform_id>(OpenCL().clGetPlatformIDs)) {
        const auto query = std::bind_front(OpenCL().clGetDeviceIDs, platform, CL_DEVICE_TYPE_ALL);
        for (cl_device_id device : List<cl_device_id>(query)) {
            if (GetOpenCLDeviceInfo<cl_bool>(device, CL_DEVICE_IMAGE_SUPPORT) &&
                GetOpenCLDeviceInfo<cl_bool>(device, CL_DEVICE_COMPILER_AVAILABLE)) {
                usable.push_back(device);
            }
        }
    }
    std::stable_partition(usable.begin(), usable.end(), IsGraphicsCard);
    return usable;
}

bool IsProcessor(cl_device_id device)
{
    return (GetOpenCLDeviceInfo<cl_device_type>(device, CL_DEVICE_TYPE) & CL_DEVICE_TYPE_CPU) != 0;
}

DeviceClass Classify(cl_device_id device)
{
    const auto largestBlock = GetOpenCLDeviceInfo<size_t>(device, CL_DEVICE_MAX_WORK_GROUP_SIZE);
    if (IsGraphicsCard(device) && largestBlock >= 256) {
        return DeviceClass::Graphics;
    }
    return largestBlock >= 64 ? DeviceClass::Processor : DeviceClass::Other;
}

std::shared_ptr<OpenCLContext> OpenContext(cl_device_id device)
{
    auto opened = std::make_shared<OpenCLContext>();
    opened->device = device;
    cl_int error = CL_SUCCESS;
    opened->context.reset(OpenCL().clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error));
    if (opened->context) {
        opened->queue.reset(
            OpenCL().clCreateCommandQueue(opened->context.get(), device, 0, &error));
    }
    return KVL::Failed(Check(error, "opening the device")) ? nullptr : opened;
}

/// A device that works in the host's memory may give a buffer its memory only at the first
/// command that uses it, and a driver may end the process there when none is left. Asked for at
/// creation, memory that cannot be had is an answer instead.
cl_mem_flags DeviceBufferFlags(cl_device_id device)
{
    return GetOpenCLDeviceInfo<cl_bool>(device, CL_DEVICE_HOST_UNIFIED_MEMORY)
               ? CL_MEM_ALLOC_HOST_PTR
               : 0;
}

size_t GetPoolBytes(cl_device_id device, const OpenCLDeviceOptions& options)
{
    const size_t memory = GetOpenCLDeviceInfo<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    return options.poolBytes != 0 ? options.poolBytes
                                  : std::min(memory / kPoolShareOfMemory, kLargestDefaultPool);
}

class OpenCLDevice final : public Device
{
public:
    OpenCLDevice(uint32_t index, const std::shared_ptr<OpenCLContext>& context,
                 const OpenCLDeviceOptions& options)
        : Device(DeviceApi::OpenCL, index, Classify(context->device)), mContext(context),
          mStream(MakeOpenCLStream(context)),
          mDeviceMemory(MakeOpenCLMemory(context, DeviceBufferFlags(context->device),
                                         GetPoolBytes(context->device, options))),
          mHostMemory(MakeOpenCLMemory(context, CL_MEM_ALLOC_HOST_PTR,
                                       GetPoolBytes(context->device, options))),
          mHalfFrames(options.halfFrames),
          mCubesInBuffers(!options.cubeImages && IsProcessor(context->device)),
          mSharesHostMemory(
              !options.copyFrames &&
              GetOpenCLDeviceInfo<cl_bool>(context->device, CL_DEVICE_HOST_UNIFIED_MEMORY))
    {}

    boost::shared_ptr<Stream> GetDeviceStream() const override { return mStream; }
    boost::shared_ptr<MemoryManager> GetDeviceMemory() const override { return mDeviceMemory; }
    boost::shared_ptr<MemoryManager> GetHostMemory() const override { return mHostMemory; }
    void* GetDeviceHandle() const override { return mContext->device; }
    bool ReadsCubesFromBuffers() const override { return mCubesInBuffers; }
    bool ReadsFramesFromBuffers() const override { return mCubesInBuffers; }
    bool SharesHostMemory() const override { return mSharesHostMemory; }

    DeviceStatistics GetStatistics() const override
    {
        return {mContext->programsBuilt, mContext->imagesCreated, mContext->buffersCreated};
    }

    void* FindModule(std::string name) override
    {
        const std::lock_guard lock(mModulesMutex);
        if (const auto found = mModules.find(name); found != mModules.end()) {
            return found->second.get();
        }
        // An unknown name is not remembered, since its module may be loaded later.
        const auto text = OpenCLModuleLoader::FindText(name);
        if (!text) {
            gTrace.Write("there is no OpenCL program named {}", name);
            return nullptr;
        }
        if (mCompilerThrew) {
            // It has thrown only for want of memory, and the caller is to hear that cause.
            vodurav::utility::NoteFailedAllocation();
            gTrace.Write("the OpenCL program {} is not built: the compiler threw before", name);
            return nullptr;
        }
        bool isShortOfMemory = false;
        OpenCLObject<cl_program> program = Build(name, *text, isShortOfMemory);
        if (!program && isShortOfMemory) {
            // Memory comes back: only a text that does not build stays unbuilt.
            return nullptr;
        }
        return (mModules[name] = std::move(program)).get();
    }

private:
    OpenCLObject<cl_program> Build(const std::string& name, const std::string& text,
                                   bool& isShortOfMemory)
    {
        // No relaxed maths: some kernels rely on NaN and infinity. Half loads and stores need no
        // extension.
        const std::string options = std::string("-cl-std=CL1.2 -w") +
                                    (mHalfFrames ? " -DHX_OPENCL_SUPPORTS_16F=1" : "") +
                                    (mCubesInBuffers ? " -DHX_CUBES_IN_BUFFERS=1" : "") +
                                    (ReadsFramesFromBuffers() ? " -DHX_FRAMES_IN_BUFFERS=1" : "");
        const char* source = text.c_str();
        cl_int error = CL_SUCCESS;

        const SignalHandlerGuard guard;
        OpenCLObject<cl_program> program(OpenCL().clCreateProgramWithSource(
            mContext->context.get(), 1, &source, nullptr, &error));
        if (!program) {
            // The driver's answer, memory that ran out among them, is the caller's to hear.
            isShortOfMemory = StatusOfOpenCLError(error) == KVL::kOutOfMemory;
            Check(error, "creating an OpenCL program");
            return nullptr;
        }
        try {
            error = OpenCL().clBuildProgram(program.get(), 1, &mContext->device, options.c_str(),
                                            nullptr, nullptr);
        } catch (...) {
            // A compiler that finds no memory may throw through the driver, which then holds its
            // locks for good: the program is left to it, as below, and the next build would wait
            // for ever.
            (void)program.release();
            mCompilerThrew = true;
            throw;
        }
        if (StatusOfOpenCLError(error) == KVL::kOutOfMemory) {
            // A driver that ran out of memory in the middle of a build may still hold the
            // program's lock, and would wait for it for ever in the release: the program is left,
            // before the trace, which may find no memory either.
            (void)program.release();
            isShortOfMemory = true;
            Check(error, "building an OpenCL program");
            return nullptr;
        }
        if (error != CL_SUCCESS) {
            gTrace.Write("the OpenCL program {} does not build (error {}): {}", name, error,
                         GetBuildLog(program.get()));
            return nullptr;
        }
        ++mContext->programsBuilt;
        return program;
    }

    std::string GetBuildLog(cl_program program) const
    {
        const auto query = std::bind_front(OpenCL().clGetProgramBuildInfo, program,
                                           mContext->device, CL_PROGRAM_BUILD_LOG);
        size_t size = 0;
        query(0, nullptr, &size);
        std::string log(size, '\0');
        query(size, log.data(), nullptr);
        return log.c_str();
    }

    std::shared_ptr<OpenCLContext> mContext;
    boost::shared_ptr<Stream> mStream;
    boost::shared_ptr<MemoryManager> mDeviceMemory;
    boost::shared_ptr<MemoryManager> mHostMemory;
    bool mHalfFrames;
    bool mCubesInBuffers;
    bool mSharesHostMemory;

    std::mutex mModulesMutex;
    /// Null for a text that did not build, which is not tried again; one that found no memory is.
    std::map<std::string, OpenCLObject<cl_program>> mModules;
    /// Set once a build threw through the driver: from then on nothing is built.
    bool mCompilerThrew = false;
};

} // namespace

OpenCLContext::~OpenCLContext()
{
    if (queue) {
        OpenCL().clFinish(queue.get());
    }
}

DevicePtr CreateOpenCLDevice(uint32_t index, const OpenCLDeviceOptions& options)
{
    if (index >= kMaxDevicesPerApi || !OpenCL().IsLoaded()) {
        return nullptr;
    }
    const SignalHandlerGuard guard;
    const std::vector<cl_device_id> devices = ListDevices();
    if (index >= devices.size()) {
        gTrace.Write("there is no OpenCL device {}: {} found", index, devices.size());
        return nullptr;
    }
    const auto context = OpenContext(devices[index]);
    return context ? boost::make_shared<OpenCLDevice>(index, context, options) : nullptr;
}

DevicePtr GetOpenCLDevice(uint32_t index)
{
    // Weak, so that no device is left to close at exit, when its driver may already be gone.
    static std::array<boost::weak_ptr<Device>, kMaxDevicesPerApi> open;
    static std::mutex mutex;
    if (index >= open.size()) {
        return nullptr;
    }
    const std::lock_guard lock(mutex);
    DevicePtr device = open[index].lock();
    if (!device) {
        open[index] = device = CreateOpenCLDevice(index, {});
    }
    return device;
}

} // namespace HX
