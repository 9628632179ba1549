/*
 * Binds images to CUDA texture references and copies lookup tables into CUDA arrays.
 * BindCUDATexture finds the reference in the module, then attaches an array before setting the
 * sampling, or linear memory after it, and records the pitch and alignment in the caller's
 * texture. CopyTableToCUDAArray creates an array and enqueues the copy on the device's stream.
 * Driver calls give 0 for success, so a bare result used as a condition means failure.
 */
#include "engine/gpu/device/cuda/CUDATextures.h"

#include "engine/gpu/device/cuda/CUDADriver.h"

#include <algorithm>

namespace Kestrine {
namespace {

// No pixel format of the media framework has a single channel, or 32-bit integers.
constexpr uint32_t kChannels = 4;

CUarray_format GetArrayFormat(zelmediatypes::PixelFormat format)
{
    switch (format.GetDepth()) {
    case zelmediatypes::SampleDepth::UInt8:
        return CU_AD_FORMAT_UNSIGNED_INT8;
    case zelmediatypes::SampleDepth::UInt16:
        return CU_AD_FORMAT_UNSIGNED_INT16;
    case zelmediatypes::SampleDepth::Float16:
        return CU_AD_FORMAT_HALF;
    default:
        return CU_AD_FORMAT_FLOAT;
    }
}

bool SetSampling(const CUDADriver& driver, void* reference, CUarray_format format,
                 TextureAddressMode addressMode, TextureFilterMode filterMode)
{
    for (const int32_t dimension : {0, 1, 2})
        if (driver.cuTexRefSetAddressMode(reference, dimension, uint32_t(addressMode)))
            return false;
    // Kernels read half floats as floats.
    const CUarray_format read = format == CU_AD_FORMAT_HALF ? CU_AD_FORMAT_FLOAT : format;
    return driver.cuTexRefSetFilterMode(reference, uint32_t(filterMode)) == CUDA_SUCCESS &&
           driver.cuTexRefSetFormat(reference, read, kChannels) == CUDA_SUCCESS;
}

bool AttachArray(const CUDADriver& driver, void* reference, void* array)
{
    // Normalised coordinates run from 0 to 1 along each axis, whatever the array's size. Linear
    // memory does not pass through here, so its reference's flags are left alone.
    return driver.cuTexRefSetArray(reference, array, CU_TRSA_OVERRIDE_FORMAT) == CUDA_SUCCESS &&
           driver.cuTexRefSetFlags(reference, CU_TRSF_NORMALIZED_COORDINATES) == CUDA_SUCCESS;
}

} // namespace

bool BindCUDATexture(HX::Texture& texture, HX::Device& device, const char* moduleName,
                     const char* textureName, const ImageSource& source,
                     TextureAddressMode addressMode, TextureFilterMode filterMode)
{
    const CUDADriver* driver = GetCUDADriver();
    void* const module = device.FindModule(moduleName);
    // An alias, so the lookup writes straight into the caller's texture. The field stays set if a
    // later step fails; callers must go by the result.
    void*& reference = texture.textureReference;
    if (!driver || !module || driver->cuModuleGetTexRef(&reference, module, textureName))
        return false;
    if (source.isCUDAArray && !AttachArray(*driver, reference, source.memory))
        return false;
    const CUarray_format format = GetArrayFormat(source.format);
    if (!SetSampling(*driver, reference, format, addressMode, filterMode))
        return false;

    int32_t alignment = 0;
    // The handle carries the device's ordinal as a pointer value and is not an address to follow.
    const auto ordinal = int32_t(reinterpret_cast<intptr_t>(device.GetDeviceHandle()));
    if (driver->cuDeviceGetAttribute(&alignment, CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, ordinal))
        return false;
    texture.baseAlignment = alignment;
    texture.pitchAlignment = 1;
    texture.pitch = source.pitch;

    const CUDAArrayDescriptor shape{source.width, source.height, format, kChannels};
    // An array was attached above, so only linear memory is given an address, shape and pitch
    // here.
    return source.isCUDAArray || driver->cuTexRefSetAddress2D(reference, &shape, source.memory,
                                                              source.pitch) == CUDA_SUCCESS;
}

std::shared_ptr<void> CopyTableToCUDAArray(const HX::Device& device, const ImageSource& table)
{
    const CUDADriver* driver = GetCUDADriver();
    const CUDAArray3DDescriptor shape{table.width, table.height, table.depth, CU_AD_FORMAT_FLOAT,
                                      kChannels};
    void* handle = nullptr;
    if (!driver || driver->cuArray3DCreate(&handle, &shape))
        return nullptr;
    // Owned from here on, so the array is destroyed if the copy cannot be enqueued, and otherwise
    // with the last reference.
    const std::shared_ptr<void> array(handle, driver->cuArrayDestroy);

    const size_t rowBytes = size_t{table.width} * kChannels * sizeof(float);
    // An axis of size 0 describes the array, but a copy needs at least one row and one slice. A
    // 256 x 0 x 0 table copies one row of 256 * 4 * 4 = 4096 bytes; a 33 x 33 x 33 table copies 33
    // slices of 33 rows of 528 bytes.
    const size_t rows = std::max(table.height, 1u);
    const CUDACopy3D copy{
        .source = {.memoryType = CU_MEMORYTYPE_DEVICE,
                   .device = table.memory,
                   .pitch = rowBytes,
                   .height = rows},
        .destination = {.memoryType = CU_MEMORYTYPE_ARRAY, .array = handle},
        .widthInBytes = rowBytes,
        .height = rows,
        .depth = std::max(table.depth, 1u),
    };
    // The copy is only enqueued: the table's memory must stay valid until the stream has run it,
    // and readers of the array must come after it.
    void* const stream = device.GetDeviceStream()->GetCommandQueue();
    return driver->cuMemcpy3DAsync(&copy, stream) == CUDA_SUCCESS ? array : nullptr;
}

} // namespace Kestrine
