// The arguments of one launch, and how each back end binds them.
#pragma once

#include "platform/gpu/Images.h"

#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace Kestrine {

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

    std::span<const Argument> GetArguments() const { return mArguments; }

private:
    void Add(void* buffer) { mArguments.push_back({Kind::Buffer, sizeof buffer, {buffer}}); }
    void Add(const HX::DeviceImage& image)
    {
        mArguments.push_back({Kind::Image, sizeof(void*), {image.get()}, image});
    }
    void Add(zelmediatypes::PixelFormat format);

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

/// Stops at the first argument that is refused: KVL::kOutOfMemory if that is the reason, else
/// KVL::kFailure. Metal has no way to take numbers, so there it always fails.
KVL::Status MarshalKernelArguments(const HX::Device& device, void* kernel,
                                   HX::KernelEncoder& encoder, const KernelArgumentList& arguments);

} // namespace Kestrine
