// A chain of shader steps over a device frame, and the blend of its result with the chain's input:
// what one grading layer runs on a GPU.
#pragma once

#include "engine/gpu/dispatch/ShaderDispatch.h"
#include "engine/gpu/engine/DIvOROreveredevoDiduzi.h"

namespace Kestrine {

/// How the chain's result is mixed into its input, and the extra inputs its kernels read.
struct SShaderChainOptions
{
    float opacity = 1;
    /// A device buffer of one float for each pixel, read when `maskMode` is not 0.
    void* mask = nullptr;
    int32_t alphaMode = 0;
    int32_t maskMode = 0;
    std::span<const int32_t> flags;
    const TableImage* textureA = nullptr;
    const TableImage* textureB = nullptr;
};

/// Runs the steps over `input` and points `output` at the frame that holds the result: `output`'s
/// own frame when it is another than the input's, else a new one. Passes alternate between two
/// frames, and `input` is never written. Each step's uniforms come from `variables`.
///
/// False, with `output` as it was, for a step without a kernel, a kernel that the device lacks,
/// inputs that a kernel needs and is not given, a blend without steps, or a launch that fails.
bool RunGPUShaderKernel(DIvOROreveredevoDiduzi& engine, TV::VideoFrameRef& output,
                        const TV::VideoFrameRef& input, std::span<const CUlString> steps,
                        const CUlScriptParser& variables, const SShaderChainOptions& options);

/// A new frame in the working format, of the size and pixel aspect of `like`. Empty on failure.
TV::VideoFrameRef CreateWorkFrame(const HX::DevicePtr& device, const TV::VideoFrameRef& like);

} // namespace Kestrine
