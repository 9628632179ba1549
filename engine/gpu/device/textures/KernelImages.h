// How frames and lookup tables in device memory become images that a kernel can sample.
#pragma once

#include "engine/gpu/device/KernelArgumentList.h"
#include "platform/framework/IVideoFrame.h"
#include "platform/gpu/Images.h"

#include <memory>

namespace Kestrine {

/// The values are CUDA's. OpenCL and Metal kernels bring their own samplers.
enum class TextureAddressMode : uint32_t
{
    Wrap,
    Clamp
};

enum class TextureFilterMode : uint32_t
{
    Nearest,
    Linear
};

/// Pixels in a device buffer or a CUDA array.
struct ImageSource
{
    void* memory = nullptr;
    uint32_t pitch = 0; ///< in bytes; 0 for rows without padding
    uint32_t width = 0;
    uint32_t height = 0; ///< 0 for one row
    uint32_t depth = 0;  ///< 0 for a flat image
    zelmediatypes::PixelFormat format;
    bool isCUDAArray = false;
};

/// Null when the device refuses. The image goes back to the device with its last holder.
HX::DeviceImage CreateDeviceImage2D(const HX::DevicePtr& device, uint32_t width, uint32_t height,
                                    zelmediatypes::PixelFormat format);
HX::DeviceImage CreateDeviceImage3D(const HX::DevicePtr& device, uint32_t width, uint32_t height,
                                    uint32_t depth, zelmediatypes::PixelFormat format);

/// CUDA points the module's texture of that name at the source itself. OpenCL and Metal enqueue a
/// copy into `texture.image`, which is then passed to the kernel.
bool BindKernelImage(HX::Texture& texture, const HX::DevicePtr& device, const char* moduleName,
                     const char* textureName, const ImageSource& source,
                     TextureAddressMode addressMode, TextureFilterMode filterMode);

/// A device frame's memory. Throws KVL::NullInterfaceException for any other frame.
ImageSource DescribeDeviceFrame(const TV::VideoFrameRef& frame);

/// For reading pixel by pixel, with the edges repeated.
bool BindFrameImage(HX::Texture& texture, const HX::DevicePtr& device, const char* moduleName,
                    const char* textureName, const TV::VideoFrameRef& frame);

/// A frame as the shader kernels of the module read it, as FrameArgument says. False when it
/// cannot be bound.
bool BindShaderFrame(FrameArgument& argument, const HX::DevicePtr& device, const char* moduleName,
                     const char* textureName, const TV::VideoFrameRef& frame);

/// A table of four floats to an entry, bound for linear interpolation at normalised coordinates.
/// Keep it until the kernels that read it have been launched.
class TableImage
{
public:
    /// `table` is a device buffer. The sizes are those of ImageSource. A cube on a device that
    /// reads cubes from buffers is `table` itself, laid out as HX::MakeCubeBufferHeader says, and
    /// must outlive this.
    bool Bind(const HX::DevicePtr& device, const char* moduleName, const char* textureName,
              void* table, uint32_t width, uint32_t height = 0, uint32_t depth = 0);

    const HX::DeviceImage& GetImage() const { return mTexture.image; }

private:
    std::shared_ptr<void> mCUDAArray;
    HX::Texture mTexture;
};

} // namespace Kestrine
