// The arguments of one launch, and how each back end binds them.
#pragma once

#include "platform/gpu/Images.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace Kestrine {

/// A frame as a shader kernel reads it: an image, or, on a device that reads frames from buffers,
/// the frame's own buffer, which its owner keeps. On OpenCL its shape follows: the pitch in pixels,
/// the width, the height and the precision flag.
struct FrameArgument
{
    FrameArgument() = default;
    FrameArgument(HX::DeviceImage frameImage) : image(std::move(frameImage)) {}

    HX::DeviceImage image;
    void* buffer = nullptr;
    std::optional<std::array<int32_t, 4>> shape;
};

/// Holds copies of the values and a reference on each image. Buffers are the caller's to keep until
/// the launch has been enqueued.
class KernelArgumentList
{
public:
    enum class Kind
    {
        Buffer,
        Image,
        Value
    };

    struct Argument
    {
        Kind kind;
        uint32_t size; ///< in bytes; on CUDA its alignment too
        union
        {
            void* handle;
            std::byte bytes[16];
        };
        HX::DeviceImage image;
    };

    /// In the order of the kernel's parameters.
    template <class... Values>
    explicit KernelArgumentList(const Values&... values)
    {
        Append(values...);
    }

    /// Takes device buffers (`void*`, which may be null), images, pixel formats (bound as their
    /// precision flag), 32-bit numbers, and arrays of two or four of those.
    template <class... Values>
    void Append(const Values&... values)
    {
        (Add(values), ...);
    }

    /// Puts the image ahead of the arguments there are.
    void Prepend(const HX::DeviceImage& image);

    std::span<const Argument> GetArguments() const { return mArguments; }

private:
    void Add(void* buffer) { mArguments.push_back({Kind::Buffer, sizeof buffer, {buffer}}); }
    void Add(const HX::DeviceImage& image)
    {
        mArguments.push_back({Kind::Image, sizeof(void*), {image.get()}, image});
    }
    void Add(zelmediatypes::PixelFormat format);
    void Add(const FrameArgument& frame);

    template <class Number>
    requires std::is_arithmetic_v<Number>
    void Add(Number number) { Add(std::array{number}); }

    template <class Number, size_t kCount>
    void Add(const std::array<Number, kCount>& numbers)
    {
        static_assert(sizeof(Number) == 4 && (kCount == 1 || kCount == 2 || kCount == 4));
        mArguments.push_back({Kind::Value, sizeof numbers});
        std::memcpy(mArguments.back().bytes, numbers.data(), sizeof numbers);
    }

    std::vector<Argument> mArguments;
};

/// The arguments that end every shader kernel's list: the destination, the parameter block (null
/// for a kernel without parameters), the source frame, the destination's pitch in pixels, its
/// format (bound as its precision flag) and its size.
struct BasicKernelArguments
{
    void* outDest;
    void* inParameters;
    FrameArgument texture0_RECT;
    int32_t inDestPitch;
    zelmediatypes::PixelFormat inDeviceFormat;
    int32_t inWidth;
    int32_t inHeight;
};

/// What a blend kernel takes: the destination, the picture under the layer and the layer.
struct BlendKernelArguments
{
    void* outDest;
    HX::DeviceImage texture0_RECT;
    HX::DeviceImage texture1_RECT;
    int32_t inDestPitch;
    zelmediatypes::PixelFormat inDeviceFormat;
    int32_t inWidth;
    int32_t inHeight;
    float fOpacity;
};

// The lists of the kernels' signatures, each in the order of the kernel's parameters. A texture is
// any of texture1_RECT, texture1_1D, texture1_3D, texture2_2D or texture2_3D; paiBrVector is the
// device buffer of the branch flags.
KernelArgumentList KernelArgsBasic(const BasicKernelArguments& basic);
KernelArgumentList KernelArgsTexture(const HX::DeviceImage& texture,
                                     const BasicKernelArguments& basic);
KernelArgumentList KernelArgsTwoTextures(const HX::DeviceImage& first,
                                         const HX::DeviceImage& second,
                                         const BasicKernelArguments& basic);
/// `first` goes ahead of the list of a one-texture kernel.
KernelArgumentList KernelArgsTwoTextures(const HX::DeviceImage& first,
                                         const KernelArgumentList& textureArguments);
KernelArgumentList KernelArgsBranch(void* paiBrVector, const BasicKernelArguments& basic);
KernelArgumentList KernelArgsTextureBranch(const HX::DeviceImage& texture, void* paiBrVector,
                                           const BasicKernelArguments& basic);
KernelArgumentList KernelArgsBlend(const BlendKernelArguments& blend);
KernelArgumentList KernelArgsMaskBlend(void* pfMaskBuffer, const BlendKernelArguments& blend);
/// The key kernel writes a plane of its own size, so it takes no pitch.
KernelArgumentList KernelArgsKey(const HX::DeviceImage& texture2_2D, void* paiBrVector,
                                 void* outDest, void* inParameters,
                                 const FrameArgument& texture0_RECT,
                                 zelmediatypes::PixelFormat inDeviceFormat, int32_t inWidth,
                                 int32_t inHeight);

/// Stops at the first argument that is refused: KVL::kOutOfMemory if that is the reason, else
/// KVL::kFailure. Metal has no way to take numbers, so there it always fails.
KVL::Status MarshalKernelArguments(const HX::Device& device, void* kernel,
                                   HX::KernelEncoder& encoder, const KernelArgumentList& arguments);

} // namespace Kestrine
