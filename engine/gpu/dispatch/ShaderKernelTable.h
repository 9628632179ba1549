// The kernel behind each step of a shader: what it reads besides the frame, and the order of its
// uniforms. A row is a contract with the program of that name in engine/gpu/kernels.
#pragma once

#include "platform/gpu/Device.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Kestrine {

struct ShaderKernel
{
    static constexpr size_t kMaxParameters = 12;

    /// As the templates spell it.
    const char* step;
    /// The uniforms of four floats each, in the order of the parameter block; null after the last.
    std::array<const char*, kMaxParameters> parameters{};

    // What the kernel takes ahead of the common arguments, in this order.

    bool readsChainInput = false;
    /// The names of its table images in its module; null for none.
    const char* textureA = nullptr;
    const char* textureB = nullptr;
    uint32_t flagCount = 0;

    /// The step without its punctuation.
    std::string GetModuleName() const;
};

std::span<const ShaderKernel> GetShaderKernels();

/// By the name's hash, so without regard to case. Null for a step that has no GPU form.
const ShaderKernel* FindShaderKernel(std::string_view step);

/// Mixes the chain input into the source. No step selects it.
inline constexpr ShaderKernel kFadeKernel{"COMPOP_FADE", {"phase"}, true};

/// The kernel's handle on the device, looked up once. Null if the device or the table lacks it.
void* FindShaderKernelHandle(const HX::DevicePtr& device, const ShaderKernel& kernel);

} // namespace Kestrine
