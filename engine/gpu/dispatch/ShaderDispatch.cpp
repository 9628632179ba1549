/*
 * Gathers the arguments of one kernel and launches it over each pixel of the target.
 * DispatchShaderKernel serves the kernels described by a ShaderKernel row: it checks the pass
 * against the row, uploads flags and parameters, binds the frames and appends everything in a
 * fixed order. DispatchBlend picks one of eight blend kernels by its two weightings and turns to
 * the fade when neither applies. The launch comes last in both, so an earlier failure leaves the
 * target as it was.
 */
#include "engine/gpu/dispatch/ShaderDispatch.h"

#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/KernelLaunch.h"
#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/script/language/CUlScriptParser.h"

#include <algorithm>

namespace Kestrine {
namespace {

constexpr const char* kSourceImage = "texture0_RECT";
constexpr const char* kSecondImage = "texture1_RECT";
constexpr const char* kBlendModule = "ShadingMask";

enum Weighting : size_t
{
    kUnweighted,
    kNormal,
    kInverted,
    kWeightingCount
};

/// By the mask's weighting, then the alpha's. Without either the fade does the work.
constexpr const char* kBlendKernels[kWeightingCount][kWeightingCount] = {
    {nullptr, "Blend_Normal", "Blend_Inverted"},
    {"Mask_Blend_Normal", "Mask_Blend_Normal_ANormal", "Mask_Blend_Normal_AInverted"},
    {"Mask_Blend_Inverted", "Mask_Blend_Inverted_ANormal", "Mask_Blend_Inverted_AInverted"},
};

Weighting GetWeighting(int32_t mode)
{
    return mode == 0 ? kUnweighted : mode == 1 ? kNormal : kInverted;
}

size_t CountParameters(const ShaderKernel& kernel)
{
    // Unused places at the end of a row are null, so the first null gives the count.
    // "COMPOP_LUT1D" names two uniforms and yields 2; a row with no null left yields its full
    // length.
    return std::ranges::find(kernel.parameters, nullptr) - kernel.parameters.begin();
}

bool HasAllInputs(const ShaderKernel& kernel, const ShaderPass& pass)
{
    // A pass may bring more than the row asks for, but not less. The calls to `first` in
    // DispatchShaderKernel rely on this, as a span must not be cut to more than it holds.
    return pass.parameters.size() >= CountParameters(kernel) &&
           pass.flags.size() >= kernel.flagCount && (pass.textureA || !kernel.textureA) &&
           (pass.textureB || !kernel.textureB);
}

bool AppendFrame(KernelArgumentList& arguments, const HX::DevicePtr& device, const char* module,
                 const char* name, const TV::VideoFrameRef& frame)
{
    FrameArgument argument;
    if (!BindShaderFrame(argument, device, module, name, frame))
        return false;
    arguments.Append(argument);
    return true;
}

/// The pitch in pixels, the format, the width and the height.
bool AppendShape(KernelArgumentList& arguments, const ImageSource& target)
{
    const uint32_t pixelBytes = Kestrine::GetBytesPerPixel(target.format);
    // The kernel steps through rows by pixels, so the pitch is divided: 30720 bytes at 16 a pixel
    // become 1920. A pixel size of 0 is refused before the division.
    if (pixelBytes != 0)
        arguments.Append(target.pitch / pixelBytes, target.format, target.width, target.height);
    return pixelBytes != 0;
}

} // namespace

std::vector<ParameterVector> ReadParameterBlock(const ShaderKernel& kernel,
                                                const CUlScriptParser& variables)
{
    std::vector<ParameterVector> block(CountParameters(kernel));
    for (size_t k = 0; k < block.size(); ++k)
        for (size_t c = 0; c < block[k].size(); ++c)
            block[k][c] = static_cast<float>(
                variables.GetVariable(std::string(kernel.parameters[k]) + '.' + "xyzw"[c]));
    return block;
}

KVL::Status DispatchShaderKernel(const HX::DevicePtr& device, const ShaderKernel& kernel,
                                 const ShaderPass& pass)
{
    if (!HasAllInputs(kernel, pass))
        return KVL::kInvalidArgument;
    const ImageSource target = DescribeDeviceFrame(pass.target);
    const auto flagBytes = std::as_bytes(pass.flags.first(kernel.flagCount));
    const auto blockBytes = std::as_bytes(pass.parameters.first(CountParameters(kernel)));
    const GPUDeviceBuffer flags = UploadToDevice(device, {flagBytes});
    const GPUDeviceBuffer block = UploadToDevice(device, {blockBytes});
    // Sizes are compared instead of handles because a kernel may have no flags or no parameters.
    // "fxSobelOperator" needs 0 bytes of both, and an empty buffer is then no failure.
    if (flags.GetSize() < flagBytes.size() || block.GetSize() < blockBytes.size())
        return KVL::kFailure;

    const std::string module = kernel.GetModuleName();
    // Arguments are matched by position: the chain's input, the tables, the flags, the target, the
    // parameters, the source and the shape. What a row does not name is left out entirely, except
    // the parameter block, whose handle is passed even when it is empty.
    KernelArgumentList arguments;
    if (kernel.readsChainInput &&
        !AppendFrame(arguments, device, module.c_str(), kSecondImage, pass.chainInput))
        return KVL::kFailure;
    if (kernel.textureA)
        arguments.Append(pass.textureA->GetImage());
    if (kernel.textureB)
        arguments.Append(pass.textureB->GetImage());
    if (kernel.flagCount != 0)
        arguments.Append(flags.GetHandle());
    arguments.Append(target.memory, block.GetHandle());
    if (!AppendFrame(arguments, device, module.c_str(), kSourceImage, pass.source) ||
        !AppendShape(arguments, target))
        return KVL::kFailure;
    return LaunchOverPixels(device, FindShaderKernelHandle(device, kernel), target.width,
                            target.height, arguments);
}

KVL::Status DispatchFade(const HX::DevicePtr& device, const TV::VideoFrameRef& target,
                         const TV::VideoFrameRef& under, const TV::VideoFrameRef& over,
                         const ParameterVector& phase)
{
    return DispatchShaderKernel(
        device, kFadeKernel,
        {.target = target, .source = under, .chainInput = over, .parameters = {&phase, 1}});
}

KVL::Status DispatchBlend(const HX::DevicePtr& device, const TV::VideoFrameRef& target,
                          const TV::VideoFrameRef& under, const TV::VideoFrameRef& over,
                          const BlendWeights& weights)
{
    const float opacity = weights.opacity;
    const Weighting byMask = weights.mask ? GetWeighting(weights.maskMode) : kUnweighted;
    Weighting byAlpha = GetWeighting(weights.alphaMode);
    // An alpha mode of 5 becomes kInverted, whose value is 2, and the mismatch reveals it as
    // unknown. Under a mask it then counts as no weighting; without one it goes on inverting.
    if (byMask != kUnweighted && int32_t(byAlpha) != weights.alphaMode)
        byAlpha = kUnweighted;
    const char* const name = kBlendKernels[byMask][byAlpha];
    // The last component is 1 so that the alpha comes wholly from `over`. An opacity of 0.25 mixes
    // the colours as 0.25 of `over` and 0.75 of `under`.
    if (!name)
        return DispatchFade(device, target, under, over, {opacity, opacity, opacity, 1});

    const ImageSource shape = DescribeDeviceFrame(target);
    const int32_t pixelBytes = Kestrine::GetBytesPerPixel(shape.format);
    HX::Texture underImage, overImage;
    if (pixelBytes == 0 || !BindFrameImage(underImage, device, kBlendModule, kSourceImage, under) ||
        !BindFrameImage(overImage, device, kBlendModule, kSecondImage, over))
        return KVL::kFailure;
    const BlendKernelArguments blend{.outDest = shape.memory,
                                     .texture0_RECT = underImage.image,
                                     .texture1_RECT = overImage.image,
                                     .inDestPitch = int32_t(shape.pitch) / pixelBytes,
                                     .inDeviceFormat = shape.format,
                                     .inWidth = int32_t(shape.width),
                                     .inHeight = int32_t(shape.height),
                                     .fOpacity = opacity};
    // The choice goes by `byMask` and not by `weights.mask`, since a mask whose mode is 0 selects
    // a kernel that takes no mask argument.
    const KernelArgumentList arguments =
        byMask == kUnweighted ? KernelArgsBlend(blend) : KernelArgsMaskBlend(weights.mask, blend);

    // Each pair of weightings always leads to the same kernel name, so each has a cache of its own
    // that lasts between calls.
    static KernelHandleCache caches[kWeightingCount][kWeightingCount];
    return LaunchOverPixels(device, caches[byMask][byAlpha].Find(device, kBlendModule, name),
                            shape.width, shape.height, arguments);
}

} // namespace Kestrine
