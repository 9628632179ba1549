// What CUDA and Metal are asked to do, and what follows when any one of those calls fails.
#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/KernelLaunch.h"
#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/gpu/device/textures/DIdARAvivivi.h"
#include "engine/gpu/device/textures/KernelImages.h"
#include "platform/gpu/GPUFrames.h"
#include "platform/gpu/GPUPixelFormats.h"
#include "tests/engine/gpu/device/RecordingDevice.h"

#include <gmock/gmock.h>

namespace Kestrine {
namespace {

using namespace Testing;
using HX::DeviceApi;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto kHalf = HX::kPixelFormat_GPU_BGRX_4444_16f;
// The same handle that the recorded cuModuleGetFunction returns, so a launch can be tried without
// a lookup.
void* const kKernel = Handle(kRecordedFunction);

// The handle is a bare number with nothing behind it, so the release function does nothing.
HX::DeviceImage Image(uintptr_t number)
{
    return {Handle(number), [](void*) {}};
}

// Makes eight arguments: three of eight bytes, then five of four. A CUDA launch with them is ten
// calls, the parameters at 0 to 7, the total size at 8 and the launch at 9, and the failure cases
// count on these indexes.
KernelArgumentList BlendArguments()
{
    return KernelArgsBlend({nullptr, Image(11), Image(12), 40, kHalf, 37, 19, 2.0f});
}

TEST(CUDALaunch, BindsEachArgumentAtAMultipleOfItsSize)
{
    const auto device = MakeRecordingDevice();
    EXPECT_EQ(LaunchOverPixels(device, kKernel, 37, 16, BlendArguments()), KVL::kOk);
    // The three handles take offsets 0, 8 and 16, and the four-byte values follow from 24 to 40,
    // which ends the block at 44. The format kHalf is passed as 0, and 2.0f shows as its bits,
    // 0x40000000 or 1073741824. A grid of 37 by 16 in blocks of 16 by 16 needs 3 by 1 blocks.
    EXPECT_THAT(TakeCalls(),
                ElementsAre("ParamSetv 70 0 8 0", "ParamSetv 70 8 8 11", "ParamSetv 70 16 8 12",
                            "ParamSetv 70 24 4 40", "ParamSetv 70 28 4 0", "ParamSetv 70 32 4 37",
                            "ParamSetv 70 36 4 19", "ParamSetv 70 40 4 1073741824",
                            "ParamSetSize 70 44", "launch 3 1 of 16 16"));

    // This list needs padding. The first three arguments end at 20, but the sixteen-byte array
    // must start at a multiple of 16, so it goes to 32. The next one follows at 48, the eight-byte
    // pair at 64, and the last four-byte value at 80 ends the block at 84. Blocks here are 64 by
    // 1, so 65 by 2 pixels take 2 by 2 of them.
    const KernelArgumentList rasterizer(Handle(1), Handle(2), 3u, std::array{4, 0, 0, 0},
                                        std::array{5, 0, 0, 0}, std::array{6, 0}, 7u, 8u,
                                        kGPUWorkingFormat);
    EXPECT_EQ(LaunchOverPixels(MakeRecordingDevice(DeviceApi::CUDA, HX::DeviceClass::Processor),
                               kKernel, 65, 2, rasterizer),
              KVL::kOk);
    EXPECT_THAT(TakeCalls(),
                ElementsAre("ParamSetv 70 0 8 1", "ParamSetv 70 8 8 2", "ParamSetv 70 16 4 3",
                            "ParamSetv 70 32 16 4", "ParamSetv 70 48 16 5", "ParamSetv 70 64 8 6",
                            "ParamSetv 70 72 4 7", "ParamSetv 70 76 4 8", "ParamSetv 70 80 4 1",
                            "ParamSetSize 70 84", "launch 2 2 of 64 1"));
}

TEST(KernelSignatures, BindInTheOrderOfTheKernelsParameters)
{
    const BasicKernelArguments basic{Handle(1), nullptr, Image(3), 4, kGPUWorkingFormat, 5, 6};
    const BlendKernelArguments blend{Handle(1), Image(2), Image(3), 4, kHalf, 5, 6, 1.0f};
    // The eight-byte values come first in every signature, then the four-byte ones.
    const struct
    {
        const char* name;
        KernelArgumentList arguments;
        // The first word expected of each argument, in order. A null handle counts as 0, and
        // 0x3F800000 is the bit pattern of 1.0f.
        std::vector<uint64_t> wide, narrow;
    } cases[] = {
        {"basic", KernelArgsBasic(basic), {1, 0, 3}, {4, 1, 5, 6}},
        {"texture", KernelArgsTexture(Image(7), basic), {7, 1, 0, 3}, {4, 1, 5, 6}},
        {"two textures",
         KernelArgsTwoTextures(Image(8), Image(7), basic),
         {8, 7, 1, 0, 3},
         {4, 1, 5, 6}},
        {"prepended",
         KernelArgsTwoTextures(Image(8), KernelArgsTexture(Image(7), basic)),
         {8, 7, 1, 0, 3},
         {4, 1, 5, 6}},
        {"branch", KernelArgsBranch(Handle(9), basic), {9, 1, 0, 3}, {4, 1, 5, 6}},
        {"texture and branch",
         KernelArgsTextureBranch(Image(7), Handle(9), basic),
         {7, 9, 1, 0, 3},
         {4, 1, 5, 6}},
        {"blend", KernelArgsBlend(blend), {1, 2, 3}, {4, 0, 5, 6, 0x3F800000}},
        {"mask blend",
         KernelArgsMaskBlend(Handle(9), blend),
         {9, 1, 2, 3},
         {4, 0, 5, 6, 0x3F800000}},
        {"key",
         KernelArgsKey(Image(7), Handle(9), Handle(1), nullptr, Image(3), kHalf, 5, 6),
         {7, 9, 1, 0, 3},
         {0, 5, 6}},
    };
    const auto device = MakeRecordingDevice();
    for (const auto& c : cases) {
        // The expected lines are built from the two lists. With the wide values first there is no
        // padding, so the offset only grows by the size of each value; exchange gives the offset
        // before it grows.
        std::vector<std::string> expected;
        uint32_t offset = 0;
        for (const uint64_t value : c.wide)
            expected.push_back(
                fmt::format("ParamSetv 70 {} 8 {}", std::exchange(offset, offset + 8), value));
        for (const uint64_t value : c.narrow)
            expected.push_back(
                fmt::format("ParamSetv 70 {} 4 {}", std::exchange(offset, offset + 4), value));
        expected.push_back(fmt::format("ParamSetSize 70 {}", offset));
        // Five by six pixels fit in a single block of 16 by 16.
        expected.push_back("launch 1 1 of 16 16");
        EXPECT_EQ(LaunchOverPixels(device, kKernel, 5, 6, c.arguments), KVL::kOk) << c.name;
        EXPECT_EQ(TakeCalls(), expected) << c.name;
    }
}

TEST(CUDALaunch, EndsWithTheFirstCallThatFails)
{
    const auto device = MakeRecordingDevice();
    const struct
    {
        // Calls 0 and 2 set parameters, 8 sets the total size and 9 is the launch. The launch is
        // noted by the back end, which reports its own failure status and does not look at error.
        size_t call;
        int error;
        uint32_t status;
    } cases[] = {{2, 2, 0xA00F0006}, {0, 1, 0xA00F0001}, {8, 2, 0xA00F0006}, {9, 1, 0xA00F0001}};
    for (const auto& c : cases) {
        // Assigning the whole record also empties the list, so the index counts from the first
        // call of this launch.
        Driver() = {.failingCall = c.call, .error = c.error};
        EXPECT_EQ(uint32_t(LaunchOverPixels(device, kKernel, 1, 1, BlendArguments())), c.status);
        // The failing call is itself recorded, so a count of call + 1 means that nothing was asked
        // after it.
        EXPECT_EQ(TakeCalls().size(), c.call + 1);
    }
    // A null kernel is refused before the first parameter is set.
    EXPECT_EQ(LaunchOverPixels(device, nullptr, 1, 1, BlendArguments()), KVL::kFailure);
    EXPECT_THAT(TakeCalls(), IsEmpty());
}

TEST(MetalLaunch, ChoosesABlockAndBindsMemoryButNeverLaunches)
{
    const auto device = MakeRecordingDevice(DeviceApi::Metal);
    // The device does have this module, yet no kernel is found on Metal, so the launch below is
    // given kKernel directly.
    EXPECT_EQ(FindDeviceKernel(device, "Module", "Kernel"), nullptr);
    dim3 block = DefaultThreadBlockSize(device), grid{37, 16};
    // The grid and the block are changed in place, even though the launch fails. The block starts
    // as the one-thread default and becomes 16 by 16, and the grid turns from 37 by 16 pixels into
    // 3 by 1 blocks. Of the arguments only the buffer and the two images reach the encoder, not
    // the plain values.
    EXPECT_EQ(LaunchKernel2D(device, kKernel, grid, block, BlendArguments()), KVL::kFailure);
    EXPECT_THAT(TakeCalls(), ElementsAre("set buffer 0x0", "set image 0xb", "set image 0xc"));
    EXPECT_THAT((std::array{grid.x, grid.y, block.x, block.y}), ElementsAre(3, 1, 16, 16));
}

TEST(KernelHandles, AreLookedUpOnceForEachContext)
{
    const auto first = MakeRecordingDevice(), second = MakeRecordingDevice();
    KernelHandleCache cache;
    // Four finds on two devices make two driver lookups. Both modules have the handle 60, so the
    // recorded lines are alike, but the second device still needs a lookup of its own.
    for (const auto& device : {first, second, first, second})
        EXPECT_EQ(cache.Find(device, "Module", "Kernel"), kKernel);
    // The device does not know this module, so the driver is not asked and no third line appears.
    EXPECT_EQ(FindDeviceKernel(first, "Other", "Kernel"), nullptr);
    EXPECT_THAT(TakeCalls(),
                ElementsAre("ModuleGetFunction 60 Kernel", "ModuleGetFunction 60 Kernel"));
}

// A module that could not be had for want of memory may be had later: no handle is remembered.
TEST(KernelHandles, ThatWereNotFoundAreLookedUpAgain)
{
    const auto device = MakeRecordingDevice();
    KernelHandleCache cache;
    static_cast<RecordingDevice&>(*device).lacksModule = true;
    EXPECT_EQ(cache.Find(device, "Module", "Kernel"), nullptr);
    static_cast<RecordingDevice&>(*device).lacksModule = false;
    EXPECT_EQ(cache.Find(device, "Module", "Kernel"), kKernel);
    EXPECT_EQ(cache.Find(device, "Module", "Kernel"), kKernel);
    // The first find stopped at the missing module without a driver call, the second asked the
    // driver, and the third was answered from the cache.
    EXPECT_THAT(TakeCalls(), ElementsAre("ModuleGetFunction 60 Kernel"));
}

TEST(CUDATextures, AHalfFrameIsBoundWhereItLies)
{
    const auto device = MakeRecordingDevice();
    HX::Texture texture;
    // Binding works on the one texture declared above, so its alignments and pitch can be read
    // after a successful bind.
    const auto bind = [&](const char* module = "Module") {
        return BindKernelImage(texture, device, module, "frame", {Handle(7), 0, 37, 0, 0, kHalf},
                               TextureAddressMode::Clamp, TextureFilterMode::Nearest);
    };
    EXPECT_TRUE(bind());
    // No array is made and nothing is copied: the last call points the texture at address 7. The
    // pitch was given as 0 and comes out as 37 pixels of 8 bytes, 296, and the height comes out as
    // 1.
    EXPECT_THAT(TakeCalls(),
                ElementsAre("ModuleGetTexRef 60 frame", "TexRefSetAddressMode 80 0 1",
                            "TexRefSetAddressMode 80 1 1", "TexRefSetAddressMode 80 2 1",
                            "TexRefSetFilterMode 80 0", "TexRefSetFormat 80 32 4",
                            "DeviceGetAttribute 14 3", "TexRefSetAddress2D 80 37 1 16 4 7 296"));
    // The base alignment is the 512 that the recorded driver answers to an attribute query.
    EXPECT_THAT((std::array{texture.baseAlignment, texture.pitchAlignment, texture.pitch}),
                ElementsAre(512, 1, 296));

    EXPECT_FALSE(bind("Other"));
    // A successful bind makes eight calls, so this fails each of them in turn.
    for (size_t call = 0; call < 8; ++call) {
        Driver() = {.failingCall = call};
        EXPECT_FALSE(bind()) << call;
    }
}

// CUDA binds a shader kernel's frame as the module's texture: the kernel takes nothing for it.
TEST(CUDATextures, AShaderFrameIsTheModulesTextureAlone)
{
    const auto device = MakeRecordingDevice();
    TV::VideoFrameRef frame;
    ASSERT_FALSE(KVL::Failed(
        HX::CreateGPUVideoFrame(frame, device, HX::kPixelFormat_GPU_BGRA_4444_32f, 37, 5, {})));
    FrameArgument argument;
    EXPECT_TRUE(BindShaderFrame(argument, device, "Module", "texture0_RECT", frame));
    // Nothing is left for the kernel to receive, although the argument still counts as one entry
    // in a list.
    EXPECT_TRUE(!argument.buffer && !argument.image && !argument.shape);
    EXPECT_EQ(KernelArgumentList(argument).GetArguments().size(), 1u);
}

TEST(CUDATextures, ATableGoesThroughAnArrayThatIsAlwaysDestroyed)
{
    const auto device = MakeRecordingDevice();
    // The table image is a temporary, so it is destroyed before the lambda returns and the release
    // of its array is already in the list when the calls are taken.
    const auto bind = [&](uint32_t rest) {
        return TableImage().Bind(device, "Module", "table", Handle(7), 5, rest, rest);
    };
    EXPECT_TRUE(bind(5));
    // A table entry is four floats, so a row of 5 is 80 bytes, which is both the pitch of the
    // source and the width of the copy. The array is destroyed last, after the texture has been
    // set up on it.
    EXPECT_THAT(TakeCalls(),
                ElementsAre("Array3DCreate 5 5 5 32 4 0",
                            "Memcpy3DAsync from 2 7 80 5 to 3 90 size 80 5 5 on 50",
                            "ModuleGetTexRef 60 table", "TexRefSetArray 80 90 1",
                            "TexRefSetFlags 80 2", "TexRefSetAddressMode 80 0 1",
                            "TexRefSetAddressMode 80 1 1", "TexRefSetAddressMode 80 2 1",
                            "TexRefSetFilterMode 80 1", "TexRefSetFormat 80 32 4",
                            "DeviceGetAttribute 14 3", "ArrayDestroy 90"));

    // Indexes 0 to 10 are the calls before the array is destroyed. If making the array fails there
    // is nothing to destroy, and that call stays the last one; after a later failure the array
    // must still go. The recorded driver writes the handle even when it fails, so the status has
    // to decide.
    for (size_t call = 0; call < 11; ++call) {
        Driver() = {.failingCall = call};
        EXPECT_FALSE(bind(0)) << call;
        EXPECT_EQ(TakeCalls().back(), call == 0 ? "Array3DCreate 5 0 0 32 4 0" : "ArrayDestroy 90");
    }
}

TEST(MetalTextures, AreCopiedIntoImagesThatGoBackToTheDevice)
{
    const auto device = MakeRecordingDevice(DeviceApi::Metal);
    EXPECT_TRUE(TableImage().Bind(device, "Module", "table", Handle(7), 5));
    EXPECT_TRUE(TableImage().Bind(device, "Module", "table", Handle(7), 2, 3, 4));
    // A table with one size becomes a flat image one row high, and one with three sizes a volume.
    // Each image is freed when its temporary ends.
    EXPECT_THAT(TakeCalls(), ElementsAre("image 5 1", "fill image", "free", "image 2 3 4",
                                         "fill image", "free"));
    // Call 0 makes the image and call 1 fills it.
    for (const size_t call : {0, 1}) {
        Driver() = {.failingCall = call};
        EXPECT_FALSE(TableImage().Bind(device, "Module", "table", Handle(7), 5));
    }
}

TEST(GPUBuffers, OutsideOpenCLAreNeverMappedAndOnlyWhatWasAllocatedIsFreed)
{
    for (const DeviceApi api : {DeviceApi::CUDA, DeviceApi::Metal}) {
        const auto device = MakeRecordingDevice(api);
        {
            GPUMappedBuffer staging(device, 64);
            staging.Map();
            ASSERT_NE(staging.GetData(), nullptr);
            EXPECT_EQ(staging.GetData(), staging.GetHandle());
            // Writing the last of the 64 bytes shows that the address is real memory of the full
            // size, not just a number.
            static_cast<uint8_t*>(staging.GetData())[63] = 1;
            staging.Unmap();
            EXPECT_EQ(staging.GetData(), staging.GetHandle());
            // Only this field is set, so the list keeps its first allocation and index 1 is the
            // one that follows.
            Driver().failingCall = 1;
            const GPUDeviceBuffer refused(device, 64);
            EXPECT_EQ(refused.GetHandle(), nullptr);
        }
        // Both buffers have ended with the scope above. The single free belongs to staging, as the
        // refused buffer has nothing to give back.
        EXPECT_THAT(TakeCalls(), ElementsAre("allocate 64", "allocate 64", "free"));
    }
}

TEST(DefaultThreadBlock, FollowsTheDeviceClassAndIsOneThreadOnMetal)
{
    using HX::DeviceClass;
    const struct
    {
        DeviceApi api;
        DeviceClass deviceClass;
        uint32_t x, y;
    } cases[] = {{DeviceApi::CUDA, DeviceClass::Processor, 64, 1},
                 {DeviceApi::OpenCL, DeviceClass::Graphics, 16, 16},
                 {DeviceApi::CUDA, DeviceClass::Other, 1, 1},
                 {DeviceApi::Metal, DeviceClass::Processor, 1, 1},
                 {DeviceApi::Metal, DeviceClass::Graphics, 1, 1}};
    for (const auto& c : cases) {
        // On Metal the class makes no difference, and the depth is 1 in all of these cases.
        const dim3 block = DefaultThreadBlockSize(MakeRecordingDevice(c.api, c.deviceClass));
        EXPECT_THAT((std::array{block.x, block.y, block.z}), ElementsAre(c.x, c.y, 1))
            << int(c.api) << " " << int(c.deviceClass);
    }
}

// Each float of a table holds that table's size, 33 or 4, so a test can tell from a value which
// table it came from. With four floats to an entry, the cube takes 33 * 33 * 33 * 16 = 574992
// bytes and the shaper 4 * 16 = 64.
CUl3DLUT CubeWithShaper()
{
    CUl3DLUT cube, shaper;
    cube.Resize(33, true);
    shaper.Resize(4, false);
    for (CUl3DLUT* lut : {&cube, &shaper})
        std::fill_n(lut->EditTable(), lut->GetEntryCount() * 4, float(lut->GetSize()));
    cube.SetSubLut(shaper);
    return cube;
}

TEST(GPUTexture, UploadsOnceAndKeepsStagingMemoryUntilItsCopyHasRun)
{
    const auto device = MakeRecordingDevice();
    DIdARAvivivi texture(CubeWithShaper());
    EXPECT_TRUE(texture.UploadTextureTables(device));
    EXPECT_TRUE(texture.UploadTextureTables(device));
    // Each table takes a staging buffer and a device buffer, and the staging buffer is freed with
    // an event so that it outlives the copy. The second upload adds no line.
    EXPECT_THAT(TakeCalls(), ElementsAre("allocate 574992", "allocate 574992", "upload 574992",
                                         "free after event", "allocate 64", "allocate 64",
                                         "upload 64", "free after event"));
    // The device's memory is ordinary host memory here, so the tables can be read through their
    // handles. These are the last floats of each.
    EXPECT_EQ(static_cast<float*>(texture.GetDeviceTable())[33 * 33 * 33 * 4 - 1], 33);
    EXPECT_EQ(static_cast<float*>(texture.GetDeviceSubTable())[15], 4);
}

TEST(GPUTexture, AFailedUploadLeavesNoTableAndIsTriedAgain)
{
    const auto device = MakeRecordingDevice();
    // Calls 0 to 2 allocate and upload the cube, and 4 to 6 the shaper. Calls 3 and 7 are frees,
    // which report no status and so cannot fail an upload.
    for (const size_t call : {0, 1, 2, 4, 5, 6}) {
        DIdARAvivivi texture(CubeWithShaper());
        Driver() = {.failingCall = call};
        EXPECT_FALSE(texture.UploadTextureTables(device)) << call;
        // When the shaper fails, the cube that had already been uploaded must be given up as well.
        EXPECT_FALSE(texture.GetDeviceTable() || texture.GetDeviceSubTable()) << call;
        // The failure needs no reset: the list has already passed the failing index, so the calls
        // of this second attempt have higher ones.
        EXPECT_TRUE(texture.UploadTextureTables(device)) << call;
    }
    EXPECT_FALSE(DIdARAvivivi(CUl3DLUT()).UploadTextureTables(device));
}

TEST(PixelFormatQueries, GiveTheBytesOfAPixel)
{
    constexpr uint32_t kPacked = 0x40000, kAlpha = 0x80, kTenBit = 1 << 1;
    // Zero means that there is no answer. 0x400 gives 2 bytes alone and none with kTenBit, while
    // 0x800 gives none alone and 4 with it. With alpha, kTenBit makes four channels of 10 bits,
    // which is 40 bits or 5 bytes.
    const std::pair<uint32_t, int> cases[] = {{kPacked | kAlpha, 4},
                                              {kPacked | 0x400, 2},
                                              {kPacked, 3},
                                              {kPacked | kAlpha | kTenBit, 5},
                                              {kPacked | 0x400 | kTenBit, 0},
                                              {kPacked | 0x800 | kTenBit, 4},
                                              {kPacked | 0x800, 0},
                                              {0xC0000 | kAlpha, 0},
                                              {kHalf.GetProperties(), 8},
                                              {kGPUWorkingFormat.GetProperties(), 16}};
    for (const auto& [properties, bytes] : cases)
        EXPECT_EQ(Kestrine::GetBytesPerPixel({0, properties}), bytes) << std::hex << properties;
}

} // namespace
} // namespace Kestrine
