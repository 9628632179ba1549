// Buffers, images and launches on a real device.
#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/KernelLaunch.h"
#include "engine/gpu/device/textures/DIdARAvivivi.h"
#include "engine/gpu/device/textures/KernelImages.h"
#include "platform/core/AllocationFailures.h"
#include "platform/gpu/OpenCLModules.h"
#include "tests/support_gpu/GpuTest.h"

#include <gmock/gmock.h>
#include <numeric>

namespace Kestrine {
namespace {

using namespace Testing;
using testing::Each;
using testing::ElementsAre;

// Runs real kernels through the engine's buffers, textures and launches, and reads back what they
// wrote. The source below makes a module named Probe, whose kernels the tests look up by name.
// Fill writes one value over a grid and Peek copies one entry out of each of two tables, so the
// numbers read back show which arguments and which table layout arrived. One test replaces an
// entry of the shared OpenCL function table and has to restore it before the next lookup.
const HX::OpenCLModuleLoader kLoader([](HX::OpenCLModuleSources& sources) {
    sources.AddKernel("Probe");
    // A launch is rounded up to whole blocks, so Fill checks its ids against size: at a width of
    // 70, an id of 70 would land on the next row. In a buffer, element 0 holds the edge length and
    // r runs fastest after it, so (2, 0, 1) at edge 3 is element 1 + (1 * 3 + 0) * 3 + 2 = 12.
    sources.AddKernelString(R"cl(
__kernel void Fill(__global int* out, int value, int2 size)
{
    if (get_global_id(0) < size.x && get_global_id(1) < size.y)
        out[get_global_id(1) * size.x + get_global_id(0)] = value;
}

#if HX_CUBES_IN_BUFFERS
#define Cube __global const float4*
#define ReadEntry(cube, r, g, b) cube[1 + ((b) * (int)cube[0].x + (g)) * (int)cube[0].x + (r)]
#else
#define Cube __read_only image3d_t
#define ReadEntry(cube, r, g, b) read_imagef(cube, nearest, (int4)(r, g, b, 0))
#endif

__kernel void Peek(__global float4* out, __read_only image2d_t row, Cube cube)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE;
    if (get_global_id(0) == 0 && get_global_id(1) == 0) {
        out[0] = read_imagef(row, nearest, (int2)(3, 0));
        out[1] = ReadEntry(cube, 2, 0, 1);
    }
}
)cl");
});

TEST(OpenCLBuffers, AreAddressableOnlyWhileMapped)
{
    GPUMappedBuffer buffer(Gpu(), 100);
    buffer.Unmap();
    EXPECT_EQ(buffer.GetData(), nullptr);
    buffer.Map();
    // A second Map in a row is allowed, and the single Unmap after it must be enough to take the
    // address away.
    buffer.Map();
    ASSERT_NE(buffer.GetData(), nullptr);
    buffer.Unmap();
    EXPECT_EQ(buffer.GetData(), nullptr);

    // An allocation of 2^60 bytes is expected to fail, and Map must then leave both the handle and
    // the address null.
    GPUMappedBuffer tooLarge(Gpu(), size_t{1} << 60);
    tooLarge.Map();
    EXPECT_FALSE(tooLarge.GetHandle() || tooLarge.GetData());
}

TEST(OpenCLBuffers, UploadsInARowKeepTheirOwnContent)
{
    std::vector<GPUDeviceBuffer> buffers;
    for (int n = 0; n < 20; ++n) {
        // Both vectors are gone at the end of each turn, while the reads begin after the last
        // upload, so an upload must not depend on its source for longer.
        const std::vector<int> head(50000, n), tail{-n};
        buffers.push_back(UploadToDevice(
            Gpu(), {std::as_bytes(std::span(head)), std::as_bytes(std::span(tail))}, 4096));
    }
    for (int n = 0; n < 20; ++n) {
        int last[2];
        // The offset reaches the last int of head, and the int after it is tail: the parts lie end
        // to end.
        Require(Gpu()->GetDeviceStream()->CopyDeviceToHost(buffers[n].GetHandle(), last,
                                                           sizeof last, 49999 * sizeof(int)));
        EXPECT_THAT(last, ElementsAre(n, -n));
    }
}

TEST(OpenCLLaunch, AMissingKernelOrAWrongArgumentFailsAndWritesNothing)
{
    EXPECT_EQ(FindDeviceKernel(Gpu(), "Probe", "Nothing"), nullptr);
    EXPECT_EQ(FindDeviceKernel(Gpu(), "Nothing", "Fill"), nullptr);

    void* const fill = FindDeviceKernel(Gpu(), "Probe", "Fill");
    const GpuArray<int> out(std::vector<int>(70 * 3));
    EXPECT_EQ(
        LaunchOverPixels(Gpu(), fill, 70, 3, KernelArgumentList(out.Get(), 5, std::array{70, 3})),
        KVL::kOk);
    // One int is given where the kernel has an int2. OpenCL refuses an argument of the wrong size,
    // so the kernel must not run and the fives from the launch before stay.
    EXPECT_EQ(LaunchOverPixels(Gpu(), fill, 70, 3, KernelArgumentList(out.Get(), 6, 70)),
              KVL::kFailure);
    EXPECT_THAT(out.Read(), Each(5));
}

// A kernel that the driver had no memory to make is missing for want of memory, and a missing name
// for no such reason.
TEST(OpenCLLaunch, AKernelThatFoundNoMemoryIsMissingForWantOfIt)
{
    auto& entries = const_cast<HX::OpenCLEntries&>(HX::OpenCL());
    const auto realCreate = entries.clCreateKernel;
    entries.clCreateKernel = [](cl_program, const char*, cl_int* error) -> cl_kernel {
        if (error)
            *error = CL_OUT_OF_RESOURCES;
        return nullptr;
    };
    const vodurav::utility::AllocationWatch shortOfMemory;
    EXPECT_EQ(FindDeviceKernel(Gpu(), "Probe", "Fill"), nullptr);
    // Restored before anything else is looked up, since the second half needs the real function.
    entries.clCreateKernel = realCreate;
    EXPECT_TRUE(shortOfMemory.SawFailure());

    // A new watch, because the first one has already seen a failure.
    const vodurav::utility::AllocationWatch missing;
    EXPECT_EQ(FindDeviceKernel(Gpu(), "Probe", "Nothing"), nullptr);
    EXPECT_FALSE(missing.SawFailure());
}

TEST(OpenCLTextures, AKernelSeesBothTablesOfALutOnWhicheverDeviceAsks)
{
    CUl3DLUT cube, shaper;
    ASSERT_TRUE(cube.Resize(3, true) && shaper.Resize(5, false));
    std::iota(cube.EditTable(), cube.EditTable() + 27 * 4, 0.0f);
    std::iota(shaper.EditTable(), shaper.EditTable() + 5 * 4, 1000.0f);
    cube.SetSubLut(shaper);

    DIdARAvivivi texture(cube);
    // The processor reads the cube from a buffer, and samples it as an image when told to.
    for (const HX::DevicePtr& device : {Gpu(), GpuWithCubeImages()}) {
        ASSERT_TRUE(texture.UploadTextureTables(device));
        TableImage row, volume;
        ASSERT_TRUE(row.Bind(device, "Probe", "row", texture.GetDeviceSubTable(), 5));
        ASSERT_TRUE(volume.Bind(device, "Probe", "cube", texture.GetDeviceTable(), 3, 3, 3));
        const GpuArray<float> out(std::vector<float>(8), device);
        Require(LaunchOverPixels(device, FindDeviceKernel(device, "Probe", "Peek"), 1, 1,
                                 KernelArgumentList(out.Get(), row.GetImage(), volume.GetImage())));
        // Entry 3 of the row starts at 1000 + 3 * 4 = 1012. Cube entry (2, 0, 1) is number 2 + 0 *
        // 3 + 1 * 9 = 11 and starts at 11 * 4 = 44.
        EXPECT_THAT(out.Read(), ElementsAre(1012, 1013, 1014, 1015, 44, 45, 46, 47));
    }
}

TEST(OpenCLTextures, ACubeThatDidNotLoadGetsNoDeviceTable)
{
    CUlLutTexture::Index index;
    DIdARAvivivi texture(index, "no such cube.cube", kTextureTarget3D);
    // The checks below mean something only if nothing was loaded, so the test stops here
    // otherwise.
    ASSERT_EQ(texture.GetSize(), 0u);
    for (const HX::DevicePtr& device : {Gpu(), GpuWithCubeImages()}) {
        EXPECT_FALSE(texture.UploadTextureTables(device));
        EXPECT_EQ(texture.GetDeviceTable(), nullptr);
    }
}

TEST(OpenCLThreads, ShareAKernelWithoutMixingTheirArguments)
{
    const HX::DevicePtr device = Gpu();
    KernelHandleCache cache;
    // Declared after the device and the cache, so the threads are joined before either is
    // destroyed.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const GpuArray<int> out(std::vector<int>(5 + t), device);
            // The threads differ in width and in their range of values, so an argument taken from
            // another thread shows up in the buffer.
            for (int value = 1000 * t; value < 1000 * t + 100; ++value) {
                Require(
                    LaunchOverPixels(device, cache.Find(device, "Probe", "Fill"), 5 + t, 1,
                                     KernelArgumentList(out.Get(), value, std::array{5 + t, 1})));
                ASSERT_THAT(out.Read(), Each(value));
            }
        });
}

} // namespace
} // namespace Kestrine
