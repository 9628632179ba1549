// Devices, their modules, their memory and their stream.
#include "platform/core/AllocationFailures.h"
#include "platform/core/Trace.h"
#include "platform/gpu/GPUPixelFormats.h"
#include "platform/gpu/OpenCLModules.h"
#include "tests/support/Scratch.h"
#include "tests/support_gpu/GpuTest.h"

#include <boost/make_shared.hpp>
#include <csignal>
#include <gmock/gmock.h>
#include <numeric>

namespace Testing {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr auto kFloatPixels = HX::kPixelFormat_GPU_BGRA_4444_32f;
constexpr auto kHalfPixels = HX::kPixelFormat_GPU_BGRA_4444_16f;

// Each AddKernel call names the program that the strings added after it belong to, so Tools holds
// both Store and Read, in two strings.
void AddPrograms(HX::OpenCLModuleSources& sources)
{
    sources.AddKernel("Broken");
    sources.AddKernelString("#line 7 \"Broken.cl\"\n__kernel void Broken() { nonsense; }\n");
    sources.AddKernel("Tools");
    sources.AddKernelString(
        "__kernel void Store(__global int* out, int value) { *out = value; }\n");
    // A work item outside the image writes nothing, so a global size larger than the image cannot
    // run past `out`, which holds one float4 for each pixel, row after row.
    sources.AddKernelString(R"(
        __kernel void Read(__read_only image2d_t image, __global float4* out) {
            const int2 at = (int2)(get_global_id(0), get_global_id(1));
            if (all(at < get_image_dim(image)))
                out[at.y * get_image_width(image) + at.x] = read_imagef(image, at);
        })");
}

// Runs in a fresh process, where the driver has not been loaded yet.
template <class Body>
void ExpectInNewProcess(Body body)
{
    // The threadsafe style runs the test binary again instead of only forking, so the child does
    // not inherit a driver that an earlier test loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code is all that comes back from the child, so a body returns its verdict as a
    // bool: true exits with 0, which the parent expects.
    EXPECT_EXIT(std::exit(body() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(GpuDevice, IsSharedWhileInUseAndHasANewContextAfterwards)
{
    HX::DevicePtr device = HX::GetOpenCLDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDeviceApi(), HX::DeviceApi::OpenCL);
    EXPECT_NE(device->GetDeviceClass(), HX::DeviceClass::Other);
    EXPECT_EQ(HX::GetOpenCLDevice(), device);

    // The key is kept rather than the pointer, because a new device may be allocated at the
    // address of the old one. No reference may remain when the device is asked for again, or the
    // old context would be shared once more.
    const uint64_t key = device->GetDeviceContextKey();
    device.reset();
    EXPECT_NE(HX::GetOpenCLDevice()->GetDeviceContextKey(), key);
    EXPECT_FALSE(HX::GetOpenCLDevice(HX::kMaxDevicesPerApi));
}

TEST(GpuDevice, IsNullOnAMachineWithoutADriver)
{
    ExpectInNewProcess([] {
        // This has to come before the first OpenCL call: the ICD loader looks for its drivers in
        // the directory named here, and does so once.
        setenv("OCL_ICD_VENDORS", ProcessScratch().c_str(), 1);
        return !HX::GetOpenCLDevice();
    });
}

TEST(GpuDevice, LeavesTheSignalHandlersOfTheProcessAlone)
{
    ExpectInNewProcess([] {
        // Passing a null new action to sigaction only reads the current one. The handlers are
        // listed in a fixed order, so two lists can be compared with ==.
        const auto handlers = [] {
            std::vector<void (*)(int)> all;
            for (int number : {SIGFPE, SIGSEGV, SIGINT, SIGTERM, SIGABRT, SIGUSR1, SIGUSR2}) {
                struct sigaction action = {};
                sigaction(number, nullptr, &action);
                all.push_back(action.sa_handler);
            }
            return all;
        };
        // With an empty cache the compiler really runs.
        setenv("POCL_CACHE_DIR", ProcessScratch().c_str(), 1);
        // With a handler of its own on SIGINT, a driver that puts the default back is noticed as
        // well as one that installs another.
        std::signal(SIGINT, [](int) {});
        // Taken after SIGINT is set and before the device exists, so that loading the driver,
        // building and running all fall between the two lists.
        const auto before = handlers();

        const HX::OpenCLModuleLoader loader(AddPrograms);
        const HX::DevicePtr device = HX::GetOpenCLDevice();
        const GpuArray<int> out({0}, device);
        KernelCall("Tools", "Store", device).Add(out.Get(), 5).Run(1, 1);
        // The 5 in the buffer proves that the kernel was built and ran; without it, equal handlers
        // would say nothing.
        return out.Read()[0] == 5 && handlers() == before;
    });
}

TEST(GpuModules, AreBuiltOnceAndFailWithATrace)
{
    const HX::DevicePtr device = HX::GetOpenCLDevice();
    ASSERT_TRUE(device);
    std::string traced;
    // The sink refers to the local `traced`, so it has to be replaced before this test returns.
    vodurav::debug::SetTraceSink([&](std::string_view line) { traced += line; });

    // No loader is alive yet, so the name is unknown. This miss must not be remembered, as the
    // same name is found below once a loader exists.
    EXPECT_EQ(device->FindModule("Tools"), nullptr);
    EXPECT_THAT(traced, HasSubstr("no OpenCL program named Tools"));
    {
        const HX::OpenCLModuleLoader loader(AddPrograms);
        void* module = device->FindModule("Tools");
        EXPECT_NE(module, nullptr);
        EXPECT_EQ(device->FindModule("Tools"), module);
        EXPECT_EQ(device->FindModule("Broken"), nullptr);
        EXPECT_THAT(traced, HasSubstr("Broken.cl:7"));
        // Broken was tried too, but only a build that succeeds is counted, and the second lookup
        // of Tools came from the first build.
        EXPECT_EQ(device->GetStatistics().programsBuilt, 1u);
    }
    // The loader's sources go away with it at the end of the block above.
    EXPECT_FALSE(HX::OpenCLModuleLoader::FindText("Tools"));
    vodurav::debug::SetTraceSink({});
}

// A build that found no memory says nothing of the text: once memory comes back, it builds.
TEST(GpuModules, ThatRanOutOfMemoryAreBuiltAgain)
{
    // A device of its own starts with no modules and a count of zero; on the shared one, Tools
    // might already be built and the replaced entry never called.
    const HX::DevicePtr device = HX::CreateOpenCLDevice(0, {});
    ASSERT_TRUE(device);
    const HX::OpenCLModuleLoader loader(AddPrograms);
    // The device calls the driver through this table, so writing to it swaps the driver's function
    // beneath the device. The real entry has to be back before the next build.
    auto& entries = const_cast<HX::OpenCLEntries&>(HX::OpenCL());
    const auto realBuild = entries.clBuildProgram;
    entries.clBuildProgram = [](cl_program, cl_uint, const cl_device_id*, const char*,
                                void(CL_CALLBACK*)(cl_program, void*),
                                void*) -> cl_int { return CL_OUT_OF_HOST_MEMORY; };
    EXPECT_EQ(device->FindModule("Tools"), nullptr);
    entries.clBuildProgram = realBuild;

    EXPECT_NE(device->FindModule("Tools"), nullptr);
    EXPECT_EQ(device->GetStatistics().programsBuilt, 1u);
    // A text that does not compile gives null each time it is asked for, and leaves the count at
    // the one build of Tools.
    EXPECT_EQ(device->FindModule("Broken"), nullptr);
    EXPECT_EQ(device->FindModule("Broken"), nullptr);
    EXPECT_EQ(device->GetStatistics().programsBuilt, 1u);
}

// A compiler that throws for want of memory leaves the driver holding its locks, and a driver that
// says it ran out may hold the program's; a release would then wait for ever, and after a throw so
// would any build. Neither program is released and the caller hears of it; after a trace that could
// not be written the next asking builds, after a throw none does.
TEST(GpuModules, ThatThrewForWantOfMemoryAreLeftToTheDriver)
{
    // Static because the replacement for clReleaseProgram becomes a plain function pointer, and so
    // cannot capture a local variable.
    static int releases = 0;
    const auto throwingBuild = [](cl_program, cl_uint, const cl_device_id*, const char*,
                                  void(CL_CALLBACK*)(cl_program, void*),
                                  void*) -> cl_int { throw std::bad_alloc(); };
    const auto shortBuild = [](cl_program, cl_uint, const cl_device_id*, const char*,
                               void(CL_CALLBACK*)(cl_program, void*),
                               void*) -> cl_int { return CL_OUT_OF_HOST_MEMORY; };
    const struct
    {
        const char* name;
        decltype(HX::OpenCLEntries::clBuildProgram) build;
        bool traceThrows;
        bool buildsAgain;
    } cases[] = {{"the compiler throws", throwingBuild, false, false},
                 {"the trace of a short build throws", shortBuild, true, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const HX::DevicePtr device = HX::CreateOpenCLDevice(0, {});
        ASSERT_TRUE(device);
        const HX::OpenCLModuleLoader loader(AddPrograms);
        auto& entries = const_cast<HX::OpenCLEntries&>(HX::OpenCL());
        // A copy of the whole table, so that one assignment below restores both replaced entries.
        const auto real = entries;
        entries.clBuildProgram = each.build;
        entries.clReleaseProgram = [](cl_program) -> cl_int { return ++releases, CL_SUCCESS; };
        // The short build only returns an error code; it is the attempt to trace that error which
        // throws here, so FindModule throws in both cases, but for different reasons.
        if (each.traceThrows)
            vodurav::debug::SetTraceSink([](std::string_view) { throw std::bad_alloc(); });
        // The counter is static and would otherwise carry over from the case before.
        releases = 0;
        EXPECT_THROW(device->FindModule("Tools"), std::bad_alloc);
        EXPECT_EQ(releases, 0);
        vodurav::debug::SetTraceSink({});
        entries = real;

        // The watch begins after the first failure, so it reports only what the second lookup
        // does. After a throwing compiler that lookup gives null, a seen failure and 0 builds;
        // after a throwing trace it gives a module, no failure and 1 build.
        const vodurav::utility::AllocationWatch watch;
        EXPECT_EQ(device->FindModule("Tools") != nullptr, each.buildsAgain);
        EXPECT_EQ(watch.SawFailure(), !each.buildsAgain);
        EXPECT_EQ(device->GetStatistics().programsBuilt, uint64_t{each.buildsAgain});
    }
}

TEST(GpuMemory, ReusesOnlyFreedBlocksOfTheSameShapeWithinItsBudget)
{
    const HX::DevicePtr device = HX::CreateOpenCLDevice(0, {.poolBytes = 1000});
    ASSERT_TRUE(device);
    const auto memory = device->GetDeviceMemory();

    void* image = memory->CreateImage2D(4, 2, kFloatPixels);
    // The freed image is now the pool's candidate for the requests below. The 2 by 4 image and the
    // plain buffer have its 128 bytes but not its shape, and the half-float one has its shape but
    // not its format, so none may receive it.
    memory->Free(image, {});
    EXPECT_NE(memory->CreateImage2D(2, 4, kFloatPixels), image);
    EXPECT_NE(memory->CreateImage2D(4, 2, kHalfPixels), image);
    EXPECT_NE(memory->Allocate(4 * 2 * 16, 0), image);
    EXPECT_EQ(memory->CreateImage2D(4, 2, kFloatPixels), image);
    // The request before took the pooled image, so the same shape now needs a new one.
    EXPECT_NE(memory->CreateImage2D(4, 2, kFloatPixels), image);

    // Counts the buffers created by one round of allocating and freeing: 0 if the pool had a
    // fitting block, 1 if not.
    const auto createdFor = [&](size_t bytes) {
        const uint64_t before = device->GetStatistics().buffersCreated;
        memory->Free(memory->Allocate(bytes, 0), {});
        return device->GetStatistics().buffersCreated - before;
    };
    // A braced list is evaluated from left to right, which this relies on. The first 600 bytes are
    // created and pooled, and the second round reuses them. Freeing 700 would bring the pool to
    // 1300 of its 1000 bytes, so the 600 are dropped and the last round creates them again.
    const std::vector<uint64_t> created = {createdFor(600), createdFor(600), createdFor(700),
                                           createdFor(600)};
    EXPECT_THAT(created, ElementsAre(1, 0, 1, 1));
}

TEST(GpuMemory, WaitsForTheEventOfAFreedBlockBeforeItsNextUse)
{
    struct Pending : HX::Event
    {
        bool IsComplete() const override { return waited; }
        KVL::Status Wait() const override { return waited = true, KVL::kOk; }
        // Mutable because Wait is const in the interface and still has to record that it was
        // called.
        mutable bool waited = false;
    };
    const auto event = boost::make_shared<Pending>();
    const auto memory = Gpu()->GetHostMemory();
    void* block = memory->Allocate(123, 0);
    memory->Free(block, event);
    // Freeing only stores the event with the block; the wait is put off until the block is handed
    // out again.
    EXPECT_FALSE(event->waited);
    EXPECT_EQ(memory->Allocate(123, 0), block);
    EXPECT_TRUE(event->waited);
}

TEST(GpuMemory, RefusesWhatTheDeviceCannotHold)
{
    const auto memory = Gpu()->GetDeviceMemory();
    EXPECT_EQ(memory->Allocate(0, 0), nullptr);
    // Sizes beyond the device's limits, 2^50 bytes here and then images 2^24 pixels wide or 2^20
    // deep, give null rather than an exception, as do an empty size and an empty format.
    EXPECT_EQ(memory->Allocate(size_t{1} << 50, 0), nullptr);
    EXPECT_EQ(memory->CreateImage2D(1 << 24, 1, kFloatPixels), nullptr);
    EXPECT_EQ(memory->CreateImage3D(2, 2, 1 << 20, kFloatPixels), nullptr);
    EXPECT_EQ(memory->CreateImage2D(4, 4, {}), nullptr);
}

TEST(GpuStream, UploadsFromMappedMemoryThatIsUnmappedAfterTheCopy)
{
    const auto stream = Gpu()->GetDeviceStream();
    const auto queue = static_cast<cl_command_queue>(stream->GetCommandQueue());
    const auto staging = static_cast<cl_mem>(Gpu()->GetHostMemory()->Allocate(8, 0));
    // The blocking map makes the pointer usable as soon as the call returns. The 8 bytes hold two
    // ints, 7 and 8.
    auto* mapped = static_cast<int*>(HX::OpenCL().clEnqueueMapBuffer(
        queue, staging, CL_TRUE, CL_MAP_WRITE, 0, 8, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(mapped, nullptr);
    std::iota(mapped, mapped + 2, 7);

    const GpuArray<int> out({1, 2, 3});
    // The target has 12 bytes: 8 at offset 4 end exactly there, while 8 at offset 8 would end at
    // 16 and are refused.
    EXPECT_EQ(stream->CopyHostToDevice(mapped, out.Get(), 8, 4, true), KVL::kOk);
    EXPECT_EQ(stream->CopyHostToDevice(mapped, out.Get(), 8, 8, true), KVL::kFailure)
        << "past the end";
    HX::OpenCL().clEnqueueUnmapMemObject(queue, staging, mapped, 0, nullptr, nullptr);
    // Taken after the unmap is queued, so the event covers both the copy and the unmap. Freed with
    // it, the staging block is not reused before they are done.
    const auto event = stream->GetCompletionEvent();
    Gpu()->GetHostMemory()->Free(staging, event);

    EXPECT_EQ(event->Wait(), KVL::kOk);
    EXPECT_TRUE(event->IsComplete());
    EXPECT_THAT(out.Read(), ElementsAre(1, 7, 8));
}

TEST(GpuImages, TakePaddedHalfRowsFromAnOffset)
{
    // The halves 1, 2, 3 and 4; 0 is padding.
    constexpr uint16_t a = 0x3C00, b = 0x4000, c = 0x4200, d = 0x4400;
    // The copy starts 8 bytes in, so row 0 is the halves 1, 2, 3, 4 at bytes 8 to 15, and with a
    // pitch of 16, row 1 is 4, 4, 2, 1 at bytes 24 to 31, the end of the buffer.
    const GpuArray<uint16_t> rows({0, 0, 0, 0, a, b, c, d, 0, 0, 0, 0, d, d, b, a});
    const auto memory = Gpu()->GetDeviceMemory();
    // The deleter uses `memory` by reference, so `memory` has to be declared first and thus
    // outlive the image.
    const HX::DeviceImage image(memory->CreateImage2D(1, 2, kHalfPixels),
                                [&](void* handle) { memory->Free(handle, {}); });
    // A row is 8 bytes, so a pitch of 4 makes rows overlap, and a pitch of 24 would put row 1 at
    // bytes 32 to 39 of a 32-byte buffer.
    const auto copy = [&](size_t pitch) {
        return HX::CopyBufferToImage(Gpu(), rows.Get(), 8, pitch, kHalfPixels, image, 1, 2, false,
                                     false);
    };
    EXPECT_TRUE(KVL::Failed(copy(4))) << "rows overlap";
    EXPECT_TRUE(KVL::Failed(copy(24))) << "past the end";
    ASSERT_EQ(copy(16), KVL::kOk);

    const HX::OpenCLModuleLoader loader(AddPrograms);
    const GpuArray<float> out(std::vector<float>(8));
    KernelCall("Tools", "Read").Add(image.get(), out.Get()).Run(1, 2);
    EXPECT_THAT(out.Read(), ElementsAre(1, 2, 3, 4, 4, 4, 2, 1));
}

TEST(GpuThreads, EncodersKeepTheUsersOfOneKernelApart)
{
    const HX::OpenCLModuleLoader loader(AddPrograms);
    // Arguments are state of the cl_kernel itself, so threads sharing this one could launch with
    // each other's buffer or value unless the encoder keeps them out.
    const HX::OpenCLObject<cl_kernel> kernel(HX::OpenCL().clCreateKernel(
        static_cast<cl_program>(Gpu()->FindModule("Tools")), "Store", nullptr));
    const auto stream = Gpu()->GetDeviceStream();

    const auto work = [&](int first) {
        for (int value = first; value < first + 100; ++value) {
            // Starts at -1, which no thread writes, so a launch that never ran shows.
            const GpuArray<int> out({-1});
            {
                // The encoder has to live from the first argument to the launch; the block ends it
                // before the slower read, so that other threads can go on.
                const auto encoder = stream->GetKernelEncoder(kernel.get(), 2);
                Require(encoder->SetBuffer(out.Get(), 0));
                // Invites another thread in between the two arguments, where a mix-up would
                // happen.
                std::this_thread::yield();
                Require(HX::SetValues(*encoder, value));
                Require(stream->Launch2D(kernel.get(), 1, 1, 64, 1, 0));
            }
            ASSERT_THAT(out.Read(), ElementsAre(value));
        }
    };
    // The threads join when this array is destroyed, before the kernel and the loader they use.
    // Their values, from 0, 1000 and 2000 on, do not overlap, so a wrong value tells which thread
    // it came from.
    const std::jthread threads[] = {std::jthread(work, 0), std::jthread(work, 1000),
                                    std::jthread(work, 2000)};
}

} // namespace
} // namespace Testing
