// A device of a back end that cannot run here. Its memory is the host's, and what is asked of it
// goes into the recording driver's list of calls.
#pragma once

#include "platform/gpu/Device.h"
#include "tests/engine/gpu/device/driver/RecordingDriver.h"

#include <boost/make_shared.hpp>
#include <cstring>
#include <fmt/format.h>

namespace Testing {

// Gives the engine a device whose stream, device memory and host memory are one object,
// RecordingBackEnd. Allocations and uploads really happen, in host memory, while kernels and image
// copies are only noted. Notes go into the record behind Driver(), which the recorded CUDA
// functions use as well, so both kinds of call stand in one order and share one count. TakeCalls
// hands the list over and clears it. Handle makes a pointer out of a number, which may be compared
// and printed but not followed.
inline void* Handle(uintptr_t number)
{
    return reinterpret_cast<void*>(number);
}

/// The calls since the last time.
inline std::vector<std::string> TakeCalls()
{
    // The whole record is replaced, so a failure that was set up ends here too.
    return std::exchange(Driver(), {}).calls;
}

class RecordingBackEnd final : public HX::Stream, public HX::MemoryManager
{
public:
    void* Allocate(size_t bytes, uint32_t) override
    {
        // The request is noted first, and memory is taken only if it was not told to fail, so a
        // refused request leaves nothing to free.
        return Note("allocate {}", bytes) == KVL::kOk ? std::malloc(bytes) : nullptr;
    }
    void* CreateImage2D(size_t width, size_t height, zelmediatypes::PixelFormat) override
    {
        // Only the address of an image matters here, so one byte is enough. It comes from malloc
        // because Free hands it to free.
        return Note("image {} {}", width, height) == KVL::kOk ? std::malloc(1) : nullptr;
    }
    void* CreateImage3D(size_t width, size_t height, size_t depth,
                        zelmediatypes::PixelFormat) override
    {
        return Note("image {} {} {}", width, height, depth) == KVL::kOk ? std::malloc(1) : nullptr;
    }
    void Free(void* handle, const boost::shared_ptr<HX::Event>& after) override
    {
        // The event changes only the text. The memory goes at once, which is possible because
        // uploads finish before they return.
        Note("free{}", after ? " after event" : "");
        std::free(handle);
    }

    void* GetCommandQueue() const override { return Handle(50); }
    boost::shared_ptr<HX::Event> GetCompletionEvent() override
    {
        return boost::make_shared<Done>();
    }
    KVL::Status CopyHostToDevice(const void* from, void* to, size_t bytes, size_t, bool) override
    {
        // The bytes are copied before the status is known, so a failed upload still changes the
        // target and a caller has to go by the status.
        std::memcpy(to, from, bytes);
        return Note("upload {}", bytes);
    }
    // Only noted: the destination is left untouched.
    KVL::Status CopyDeviceToHost(void*, void*, size_t, size_t) override { return Note("download"); }
    KVL::Status CopyRows(const HX::BufferRows&, const HX::BufferRows&, size_t, size_t) override
    {
        return Note("copy rows");
    }
    KVL::Status CopyToImage(void*, size_t, void*, HX::Extent) override
    {
        return Note("fill image");
    }
    boost::shared_ptr<HX::KernelEncoder> GetKernelEncoder(void*, int) override
    {
        // Asking for an encoder is not noted, so it does not move the index of later calls.
        return boost::make_shared<Encoder>();
    }
    KVL::Status Launch2D(void*, uint32_t gridX, uint32_t gridY, uint32_t blockX, uint32_t blockY,
                         size_t) override
    {
        // The grid is counted in blocks, not pixels. No kernel runs.
        return Note("launch {} {} of {} {}", gridX, gridY, blockX, blockY);
    }

private:
    struct Done final : HX::Event
    {
        // Nothing is ever pending here, so an event is complete from the start.
        bool IsComplete() const override { return true; }
        KVL::Status Wait() const override { return KVL::kOk; }
    };

    struct Encoder final : HX::KernelEncoder
    {
        KVL::Status SetValue(const void*, size_t) override { return Note("set value"); }
        KVL::Status SetBuffer(void* buffer, size_t) override
        {
            // Pointers are printed in hexadecimal: image 11 reads 0xb and a null buffer 0x0.
            return Note("set buffer {}", buffer);
        }
        KVL::Status SetImage(void* image) override { return Note("set image {}", image); }
    };

    // Static, so that Encoder can use it without holding a back end. The values are passed on as
    // lvalues, which is why the format string is checked against references.
    template <class... Values>
    static KVL::Status Note(fmt::format_string<Values&...> format, Values&&... values)
    {
        Driver().calls.push_back(fmt::format(format, values...));
        // The line is already in the list, so size - 1 is this call's own index. Unlike the CUDA
        // functions, this always reports kFailure and ignores the chosen error.
        return Driver().calls.size() - 1 == Driver().failingCall ? KVL::kFailure : KVL::kOk;
    }
};

/// Its handle is 3. It has one module, "Module", whose handle is 60, unless it is told to lack it.
class RecordingDevice final : public HX::Device
{
public:
    RecordingDevice(HX::DeviceApi api, HX::DeviceClass deviceClass) : Device(api, 0, deviceClass) {}

    // The three getters return the same object, so an allocate line does not tell host memory from
    // device memory.
    boost::shared_ptr<HX::Stream> GetDeviceStream() const override { return mBackEnd; }
    boost::shared_ptr<HX::MemoryManager> GetDeviceMemory() const override { return mBackEnd; }
    boost::shared_ptr<HX::MemoryManager> GetHostMemory() const override { return mBackEnd; }
    void* GetDeviceHandle() const override { return Handle(3); }
    void* FindModule(std::string name) override
    {
        // A lookup is not noted, whether or not it finds the module.
        return name == "Module" && !lacksModule ? Handle(60) : nullptr;
    }

    /// As when its build found no memory.
    bool lacksModule = false;

private:
    boost::shared_ptr<RecordingBackEnd> mBackEnd = boost::make_shared<RecordingBackEnd>();
};

/// Starts a new list of calls too.
inline HX::DevicePtr MakeRecordingDevice(HX::DeviceApi api = HX::DeviceApi::CUDA,
                                         HX::DeviceClass deviceClass = HX::DeviceClass::Graphics)
{
    // Lines not yet taken are lost, so make the devices before the calls to be checked.
    TakeCalls();
    return boost::make_shared<RecordingDevice>(api, deviceClass);
}

} // namespace Testing
