/*
 * Runs an ordered list of shader steps over a device frame and mixes the result with the chain's
 * input when the options ask for it. All kernels are resolved first, then the passes alternate
 * between two frames: `target` takes the newest result and `spare` holds the one before it. The
 * blend is simply one more pass at the end, and `output` is pointed at the last target only once
 * everything has succeeded.
 */
#include "engine/gpu/engine/RunGPUShaderKernel.h"

#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/script/language/CUlScriptParser.h"
#include "platform/gpu/GPUFrames.h"

#include <cmath>

namespace Kestrine {
namespace {

/// Closer to 1 than this, an opacity is full.
constexpr float kFullOpacity = 0.001f;

// An opacity of 0.9995 is 0.0005 away from 1 and saves the extra pass, unless an alpha or mask
// mode is set.
bool NeedsBlend(const SShaderChainOptions& options)
{
    return std::fabs(1.0f - options.opacity) > kFullOpacity || options.alphaMode != 0 ||
           options.maskMode != 0;
}

} // namespace

TV::VideoFrameRef CreateWorkFrame(const HX::DevicePtr& device, const TV::VideoFrameRef& like)
{
    const SvRect bounds = like->GetBounds();
    TV::VideoFrameRef frame;
    if (KVL::Failed(HX::CreateGPUVideoFrame(frame, device, kGPUWorkingFormat,
                                            bounds.right - bounds.left, bounds.bottom - bounds.top,
                                            like->GetPixelAspectRatio())))
        return {};
    return frame;
}

bool RunGPUShaderKernel(DIvOROreveredevoDiduzi& engine, TV::VideoFrameRef& output,
                        const TV::VideoFrameRef& input, std::span<const CUlString> steps,
                        const CUlScriptParser& variables, const SShaderChainOptions& options)
{
    const HX::DevicePtr& device = engine.GetDevice();
    const bool blend = NeedsBlend(options);
    // With no steps there is no result to blend, so only a request without a blend succeeds, and
    // it leaves `output` untouched.
    if (steps.empty())
        return !blend;
    // Every step is looked up first, so that an unknown one fails the chain before any launch.
    std::vector<const ShaderKernel*> kernels;
    for (const CUlString& step : steps) {
        const ShaderKernel* kernel = FindShaderKernel(step.View());
        if (!kernel || !FindShaderKernelHandle(device, *kernel))
            return false;
        kernels.push_back(kernel);
    }

    // The input's own frame can't be the target, because the first pass and the blend both read
    // the input.
    TV::VideoFrameRef target =
        output && output.Get() != input.Get() ? output : CreateWorkFrame(device, input);
    TV::VideoFrameRef spare;
    // A single pass needs no spare. One step with a blend counts as two passes and does.
    if (!target || (int(blend) + steps.size() > 1 && !(spare = CreateWorkFrame(device, input))))
        return false;
    for (size_t i = 0; i < kernels.size(); ++i) {
        // After the swap `spare` holds the previous step's result, which this pass reads, and the
        // older frame is overwritten.
        if (i > 0)
            std::swap(target, spare);
        const std::vector<ParameterVector> block = ReadParameterBlock(*kernels[i], variables);
        const ShaderPass pass{.target = target,
                              .source = i == 0 ? input : spare,
                              .chainInput = input,
                              .parameters = block,
                              .flags = options.flags,
                              .textureA = options.textureA,
                              .textureB = options.textureB};
        if (KVL::Failed(DispatchShaderKernel(device, *kernels[i], pass)))
            return false;
    }
    if (blend) {
        // The last step's result moves to `spare`, so that the blend can read it together with
        // `input` while writing another frame.
        std::swap(target, spare);
        const BlendWeights weights{.opacity = options.opacity,
                                   .mask = options.mask,
                                   .maskMode = options.maskMode,
                                   .alphaMode = options.alphaMode};
        if (KVL::Failed(DispatchBlend(device, target, input, spare, weights)))
            return false;
    }
    output = std::move(target);
    return true;
}

} // namespace Kestrine
