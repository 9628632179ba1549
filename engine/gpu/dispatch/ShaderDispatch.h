// Runs one shader kernel, or one blend, over device frames. Each call only enqueues its work, over
// the size of its target. A frame that is not a device frame throws KVL::NullInterfaceException.
#pragma once

#include "engine/gpu/device/textures/KernelImages.h"
#include "engine/gpu/dispatch/ShaderKernelTable.h"

#include <vector>

class CUlScriptParser;

namespace Kestrine {

using ParameterVector = std::array<float, 4>;

/// Vector k comes from the variables NAME.x to NAME.w of uniform k; a missing one is 0.
std::vector<ParameterVector> ReadParameterBlock(const ShaderKernel& kernel,
                                                const CUlScriptParser& variables);

/// A kernel takes from this what its row names, and ignores the rest.
struct ShaderPass
{
    TV::VideoFrameRef target;
    TV::VideoFrameRef source;
    TV::VideoFrameRef chainInput;
    std::span<const ParameterVector> parameters;
    std::span<const int32_t> flags;
    /// Bound by the caller in the kernel's module, under the names in its row.
    const TableImage* textureA = nullptr;
    const TableImage* textureB = nullptr;
};

/// KVL::kInvalidArgument when the pass has fewer parameters, flags or tables than the kernel reads.
/// After any failure nothing has been written. Where the device reads frames from buffers the
/// kernel reads the source and the chain's input where they lie, so a target that is one of them
/// suits only a kernel that reads no pixel but its own, as the LUT and the fade do.
KVL::Status DispatchShaderKernel(const HX::DevicePtr& device, const ShaderKernel& kernel,
                                 const ShaderPass& pass);

/// target = phase * over + (1 - phase) * under, channel by channel.
KVL::Status DispatchFade(const HX::DevicePtr& device, const TV::VideoFrameRef& target,
                         const TV::VideoFrameRef& under, const TV::VideoFrameRef& over,
                         const ParameterVector& phase);

/// What weights a layer's result against its input. The modes are 0 for none, 1 for normal and 2
/// for inverted. Any other value inverts too, except that such an alpha mode is ignored under a
/// mask.
struct BlendWeights
{
    float opacity = 1;
    void* mask = nullptr; ///< a device buffer of one float for each pixel of the target
    int32_t maskMode = 0;
    int32_t alphaMode = 0;
};

/// Mixes the colours; the alpha is that of `over`.
KVL::Status DispatchBlend(const HX::DevicePtr& device, const TV::VideoFrameRef& target,
                          const TV::VideoFrameRef& under, const TV::VideoFrameRef& over,
                          const BlendWeights& weights);

} // namespace Kestrine
