/*
 * Makes frames and tables in device memory readable by kernels. BindKernelImage is the common
 * path: it fills in the missing sizes of a source, then binds it directly on CUDA or copies it
 * into a new image on OpenCL and Metal. Frames reach it with nearest sampling and tables with
 * linear. Devices that read frames or cubes from buffers skip it and are handed the memory itself.
 */
#include "engine/gpu/device/textures/KernelImages.h"

#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/gpu/device/cuda/CUDATextures.h"
#include "platform/gpu/GPUFrames.h"
#include "platform/gpu/OpenCL.h"

#include <algorithm>

namespace Kestrine {
namespace {

HX::DeviceImage OwnImage(const HX::DevicePtr& device, void* image)
{
    // A refused image becomes an empty holder with no deleter, so nothing is freed for it.
    if (!image)
        return {};
    return {image, [memory = device->GetDeviceMemory()](void* owned) { memory->Free(owned, {}); }};
}

void QueryOpenCLAlignments(HX::Texture& texture, const HX::Device& device)
{
    // CL_DEVICE_IMAGE_PITCH_ALIGNMENT, which OpenCL 1.2 has only as an extension.
    constexpr cl_device_info kImagePitchAlignment = 0x104A;
    constexpr cl_uint kUsualPitchAlignment = 256;
    const auto id = static_cast<cl_device_id>(device.GetDeviceHandle());
    texture.pitchAlignment =
        HX::GetOpenCLDeviceInfo(id, kImagePitchAlignment, kUsualPitchAlignment);
    // OpenCL gives this alignment in bits, so 1024 becomes 128 bytes. A value below 8 would divide
    // to 0, hence the floor of 1.
    const auto bits = HX::GetOpenCLDeviceInfo<cl_uint>(id, CL_DEVICE_MEM_BASE_ADDR_ALIGN, CHAR_BIT);
    texture.baseAlignment = std::max(bits / CHAR_BIT, 1u);
}

bool CopyIntoNewImage(HX::Texture& texture, const HX::DevicePtr& device, const ImageSource& source)
{
    texture.image =
        source.depth != 0
            ? CreateDeviceImage3D(device, source.width, source.height, source.depth, source.format)
            : CreateDeviceImage2D(device, source.width, source.height, source.format);
    // A flat image has depth 0 in the source but is copied as one slice.
    return texture.image && !KVL::Failed(HX::CopyBufferToImage(
                                device, source.memory, 0, source.pitch, source.format, texture,
                                source.width, source.height, std::max(source.depth, 1u)));
}

} // namespace

HX::DeviceImage CreateDeviceImage2D(const HX::DevicePtr& device, uint32_t width, uint32_t height,
                                    zelmediatypes::PixelFormat format)
{
    return OwnImage(device, device->GetDeviceMemory()->CreateImage2D(width, height, format));
}

HX::DeviceImage CreateDeviceImage3D(const HX::DevicePtr& device, uint32_t width, uint32_t height,
                                    uint32_t depth, zelmediatypes::PixelFormat format)
{
    return OwnImage(device, device->GetDeviceMemory()->CreateImage3D(width, height, depth, format));
}

bool BindKernelImage(HX::Texture& texture, const HX::DevicePtr& device, const char* moduleName,
                     const char* textureName, const ImageSource& source,
                     TextureAddressMode addressMode, TextureFilterMode filterMode)
{
    // Drops what an earlier bind left, such as its image, before any branch can fail.
    texture = {};
    ImageSource rows = source;
    // A table of 1024 entries that gives no height is bound as 1024 by 1.
    rows.height = std::max(source.height, 1u);
    // At 16 bytes a pixel, a width of 1920 without a pitch gives rows of 30720 bytes.
    if (rows.pitch == 0)
        rows.pitch = Kestrine::GetBytesPerPixel(source.format) * source.width;

    switch (device->GetDeviceApi()) {
    case HX::DeviceApi::CUDA:
        return BindCUDATexture(texture, *device, moduleName, textureName, rows, addressMode,
                               filterMode);
    case HX::DeviceApi::OpenCL:
        // This has to come before the copy, which receives the alignments inside `texture`.
        QueryOpenCLAlignments(texture, *device);
        [[fallthrough]];
    case HX::DeviceApi::Metal:
        return CopyIntoNewImage(texture, device, rows);
    }
    return false;
}

ImageSource DescribeDeviceFrame(const TV::VideoFrameRef& frame)
{
    const SvRect bounds = frame->GetBounds();
    return {.memory = frame.Query<HX::IGPUFrame>()->GetDeviceBuffer(),
            .pitch = uint32_t(frame.Query<TV::IPixelLayout>()->GetLineStride()),
            .width = uint32_t(bounds.right - bounds.left),
            .height = uint32_t(bounds.bottom - bounds.top),
            .format = frame->GetPixelFormat()};
}

bool BindFrameImage(HX::Texture& texture, const HX::DevicePtr& device, const char* moduleName,
                    const char* textureName, const TV::VideoFrameRef& frame)
{
    return BindKernelImage(texture, device, moduleName, textureName, DescribeDeviceFrame(frame),
                           TextureAddressMode::Clamp, TextureFilterMode::Nearest);
}

bool BindShaderFrame(FrameArgument& argument, const HX::DevicePtr& device, const char* moduleName,
                     const char* textureName, const TV::VideoFrameRef& frame)
{
    argument = {};
    const ImageSource source = DescribeDeviceFrame(frame);
    // Here the kernel gets the frame's own memory, so nothing is copied and `image` stays empty.
    if (device->ReadsFramesFromBuffers()) {
        argument.buffer = source.memory;
        if (!argument.buffer)
            return false;
    } else {
        // CUDA binds the texture by its name in the module and leaves no image to pass.
        HX::Texture texture;
        if (!BindFrameImage(texture, device, moduleName, textureName, frame))
            return false;
        // The argument takes its own hold on the image, since `texture` ends with this block.
        argument.image = texture.image;
    }
    const uint32_t pixelBytes = Kestrine::GetBytesPerPixel(source.format);
    if (device->GetDeviceApi() == HX::DeviceApi::OpenCL) {
        if (pixelBytes == 0)
            return false;
        // Only OpenCL gets the shape. Its first number is the pitch in pixels: 30720 bytes at 16 a
        // pixel make 1920. The test above keeps a format of unknown size out of the division.
        argument.shape = {int32_t(source.pitch / pixelBytes), int32_t(source.width),
                          int32_t(source.height), int32_t(GetPrecisionFlag(source.format))};
    }
    return true;
}

bool TableImage::Bind(const HX::DevicePtr& device, const char* moduleName, const char* textureName,
                      void* table, uint32_t width, uint32_t height, uint32_t depth)
{
    if (!table)
        return false;
    ImageSource source{table, 0, width, height, depth, kGPUWorkingFormat};
    // This test comes before the one for CUDA, so a CUDA device that reads cubes from buffers
    // makes no array either.
    if (depth != 0 && device->ReadsCubesFromBuffers()) {
        // The kernel reads the buffer itself, which its owner keeps.
        mTexture = {};
        // The deleter does nothing, so the buffer can travel as an image without being freed when
        // the last holder lets go.
        mTexture.image = HX::DeviceImage(table, [](void*) {});
        return true;
    }
    if (device->GetDeviceApi() == HX::DeviceApi::CUDA) {
        // The array is a member because the module's texture refers to it after this returns,
        // until the kernel has run.
        mCUDAArray = CopyTableToCUDAArray(*device, source);
        if (!mCUDAArray)
            return false;
        source.memory = mCUDAArray.get();
        source.isCUDAArray = true;
    }
    return BindKernelImage(mTexture, device, moduleName, textureName, source,
                           TextureAddressMode::Clamp, TextureFilterMode::Linear);
}

} // namespace Kestrine
