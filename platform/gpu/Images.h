// Turns rows in a device buffer into an image, which kernels read through samplers.
#pragma once

#include "platform/gpu/Device.h"

#include <array>

namespace HX {

/// Points to the back end's image object, on OpenCL the cl_mem itself.
using DeviceImage = boost::shared_ptr<void>;

/// An image as a kernel's texture.
struct Texture
{
    uint32_t baseAlignment = 0; ///< in bytes
    uint32_t pitchAlignment = 0;
    void* textureReference = nullptr; ///< CUDA
    uint32_t pitch = 0;               ///< CUDA, in bytes
    DeviceImage image;                ///< OpenCL and Metal
};

/// Enqueues the copy. Offset and pitch count bytes. The two flags would ask for conversions on the
/// way; the library has none, and refuses them.
KVL::Status CopyBufferToImage(const DevicePtr& device, void* source, size_t offset, size_t pitch,
                              zelmediatypes::PixelFormat format, const DeviceImage& image,
                              size_t width, size_t height, bool convertColor, bool convertAlpha);

/// The slices follow one another at `height` times the pitch.
KVL::Status CopyBufferToImage(const DevicePtr& device, void* source, size_t offset, size_t pitch,
                              zelmediatypes::PixelFormat format, const Texture& texture,
                              size_t width, size_t height, size_t depth);

/// What goes ahead of a cube's entries in a buffer that kernels read as a cube
/// (Device::ReadsCubesFromBuffers): one entry of four floats, its side in the first three.
inline std::array<float, 4> MakeCubeBufferHeader(uint32_t side)
{
    const auto length = static_cast<float>(side);
    return {length, length, length, 0.0f};
}

} // namespace HX
