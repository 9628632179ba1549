/*
 * Holds the table of shader kernels, one row for each step, and finds rows and device handles by
 * the step's name. A row says which uniforms, tables and flags a kernel takes and whether it reads
 * the chain's input. DispatchShaderKernel checks each pass against it and builds the argument list
 * from it, so a row has to agree with the kernel's own signature. The order of the uniforms counts
 * too, as uniform k is read into vector k of the parameter block. Module and entry names are
 * derived from the step, not stored.
 */
#include "engine/gpu/dispatch/ShaderKernelTable.h"

#include "engine/foundation/hash/NameHash.h"
#include "engine/gpu/device/KernelLaunch.h"

#include <algorithm>

namespace Kestrine {
namespace {

// clang-format off
constexpr ShaderKernel kKernels[] = {
    {.step = "ASC-Combined", .parameters = {"slope", "offset", "power", "saturation"}},
    {.step = "BleachBypass", .parameters = {"saturation", "gain", "luminance"}},
    {.step = "ColorMatch", .parameters = {"black", "inScale", "refBlack", "outScale", "exponent"}},
    {.step = "ColorMatch2", .parameters = {"black", "scale", "refBlack", "exponent"}},
    {.step = "ColorSpace", .parameters = {"RCoeffs", "GCoeffs", "BCoeffs"}},
    {.step = "COMPOP_LUT1D", .parameters = {"__scale1", "__offset1"}, .textureA = "texture1_1D"},
    {.step = "COMPOP_LUT1D3D", .parameters = {"__scale1", "__offset1"}, .textureA = "texture1_1D",
        .textureB = "texture2_3D"},
    {.step = "COMPOP_LUT3D", .parameters = {"__scale1", "__offset1"}, .textureA = "texture1_3D"},
    {.step = "Convolve", .parameters = {"center", "side", "corner", "invSum"}},
    {.step = "ConvolveH", .parameters = {"w1", "w2", "w3", "w4", "invSum"}},
    {.step = "ConvolveV", .parameters = {"w1", "w2", "w3", "w4", "invSum"}},
    {.step = "fxAntiAliasComposerH", .parameters = {"w1", "invSum"}, .readsChainInput = true},
    {.step = "fxAntiAliasComposerV", .parameters = {"w1", "invSum"}, .readsChainInput = true},
    {.step = "fxAntiAliasH"},
    {.step = "fxAntiAliasV"},
    {.step = "fxBloomH", .parameters = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum",
        "threshold"}},
    {.step = "fxBloomV", .parameters = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum",
        "negThreshold", "intensity", "blend"}, .readsChainInput = true},
    {.step = "fxCopperplate", .parameters = {"exponent", "ambient", "diffuse", "specular",
        "embossLevel"}},
    {.step = "fxCrayonDrawing", .parameters = {"desatCoeffs"}},
    {.step = "fxDay2NiteH", .parameters = {"w1", "w2", "w3", "w4", "invSum", "bleachBypass"}},
    {.step = "fxDay2NiteV", .parameters = {"w1", "w2", "w3", "w4", "invSum", "colorTone", "desat"},
        .readsChainInput = true},
    {.step = "fxDegrainPass1", .parameters = {"maxDiff3"}},
    {.step = "fxDegrainPass2", .parameters = {"maxDiff5", "strength"}, .readsChainInput = true},
    {.step = "fxDithering", .parameters = {"numOfColors", "invNumOfColors"}},
    {.step = "fxEmboss", .parameters = {"embossLevel"}},
    {.step = "fxInversion", .parameters = {"inverse"}},
    {.step = "fxKeyer", .parameters = {"screenColor", "scaleToOne", "remap", "showRange"}},
    {.step = "fxKuwaharaFilter(5x5)"},
    {.step = "fxKuwaharaFilter(7x7)"},
    {.step = "fxLegalizeNTSC", .parameters = {"clampScale"}},
    {.step = "fxLegalizePAL", .parameters = {"clampScale"}},
    {.step = "fxMedianFilter(3x3)H"},
    {.step = "fxMedianFilter(3x3)V"},
    {.step = "fxMedianFilter(5x5)H"},
    {.step = "fxMedianFilter(5x5)V"},
    {.step = "fxMedianFilter(7x7)H"},
    {.step = "fxMedianFilter(7x7)V"},
    {.step = "fxNight", .parameters = {"colorTone"}},
    {.step = "fxOutline", .parameters = {"lineWidth"}},
    {.step = "fxPaletteCut", .parameters = {"numOfColors", "invNumOfColors"}},
    {.step = "fxSepiaTone", .parameters = {"IQMask"}},
    {.step = "fxSobelOperator"},
    {.step = "fxTechnicolor(2strip)"},
    {.step = "fxTechnicolor(3strip)", .textureA = "texture2_3D"},
    {.step = "fxTinting", .parameters = {"color", "invColor", "cmp0", "cmp1", "cmp2", "cmp3",
        "cmp4"}},
    {.step = "Gain", .parameters = {"gain"}},
    {.step = "GaussianBlur(Range)", .parameters = {"w1", "w2", "w3", "w4", "invSum", "middleHLS",
        "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSumRange"},
        .readsChainInput = true},
    {.step = "HDRLayer", .parameters = {"newAlpha", "gain"}},
    {.step = "HueSatCurve", .parameters = {"luminance", "rangeScaleOffset"},
        .textureA = "texture2_2D"},
    {.step = "Linearize", .parameters = {"Gamma"}},
    {.step = "PrimaryRGBCurves", .parameters = {"luminance"}, .textureA = "texture2_2D"},
    {.step = "Rec709toPQ"},
    {.step = "SecondaryPass1", .parameters = {"maxDiff3"}},
    {.step = "SecondaryPass2", .parameters = {"invert", "maxDiff5", "strength"},
        .readsChainInput = true, .textureA = "texture2_2D"},
    {.step = "SecondaryPass3", .parameters = {"weights", "invSum"}},
    {.step = "SecondaryPass4", .parameters = {"offset", "gamma", "gain", "weights", "invSum",
        "outsideA", "outsideB", "luminance", "saturation", "postSaturation"},
        .readsChainInput = true},
    {.step = "SolidFill", .parameters = {"FillColor"}},
    {.step = "RiVodez.BasicCorrection", .parameters = {"tempTint", "Saturation", "lumaCoeff",
        "ExposureMin", "ExposureMax", "prePostScale", "HDRExp", "Specular"},
        .textureA = "texture2_2D", .flagCount = 7},
    {.step = "RiVodez.BasicCorrection2", .parameters = {"tempTint", "Saturation", "lumaCoeff",
        "ExposureMax", "prePostScale", "HDRExp", "Specular"}, .textureA = "texture2_2D",
        .flagCount = 7},
    {.step = "RiVodez.LookAdjustments", .parameters = {"Vibrance", "Saturation", "lumaCoeff"},
        .textureA = "texture2_2D", .flagCount = 6},
    {.step = "RiVodez.SecondaryLayer", .parameters = {"WheelsMinGain", "WheelsMinOffset",
        "WheelsMaxGain", "WheelsMaxOffset", "prePostScale", "Specular", "specOffset", "tempTint",
        "contrastMinMax", "Saturation", "lumaCoeff"}, .textureA = "texture3_2D", .flagCount = 6},
    {.step = "RiVodez.ToneCurves", .parameters = {"prePostScale"}, .textureA = "texture2_2D",
        .flagCount = 3},
    {.step = "RiVodez.Wheels", .parameters = {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain",
        "WheelsMaxOffset", "prePostScale", "Specular", "specOffset"}, .textureA = "texture2_2D",
        .flagCount = 1},
    {.step = "ULVARA.AutoColorMatch", .parameters = {"gainLow", "gainMid", "gainHigh", "offsetLow",
        "offsetMid", "offsetHigh"}, .flagCount = 1},
    {.step = "ULVARA.GainOffset", .parameters = {"gain", "offset"}},
    {.step = "ULVARA.Primary", .parameters = {"luminance", "saturationLMH", "gainLow", "gainMid",
        "gainHigh", "offsetLow", "offsetMid", "offsetHigh", "gammaLow", "gammaMid", "gammaHigh",
        "postSaturationLMH"}, .textureA = "texture2_2D", .flagCount = 10},
    {.step = "ULVARA.SimplePrimary", .parameters = {"pregain", "preoffset", "postgain",
        "postoffset", "luminance", "presaturation", "postsaturation", "gamma"}, .flagCount = 3},
    {.step = "ULVARA.StereoColorMatch", .parameters = {"gainLow", "gainMid", "gainHigh",
        "offsetLow", "offsetMid", "offsetHigh"}, .flagCount = 1},
    {.step = "Wheels", .textureA = "texture2_2D"},
};
// clang-format on

static_assert(NameHashesDiffer(kKernels, [](const ShaderKernel& kernel) { return kernel.step; }));

// The hashes are worked out at compile time, and hash i belongs to row i. That shared index is
// what lets FindRow search plain integers and still lead to the row in the table, and to its cache
// in FindShaderKernelHandle. A new row gets its hash and its cache without further changes,
// because both arrays take their size from the table.
constexpr auto kStepHashes = [] {
    std::array<uint32_t, std::size(kKernels)> hashes{};
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = NameHash(kKernels[i].step);
    return hashes;
}();

/// One past the last row for a step that has none.
size_t FindRow(std::string_view step)
{
    // Only hashes are compared, not the names. The static assertion above rules out two rows with
    // the same hash, so the first match is also the only one. Without a match `find` returns the
    // end, which makes the result equal to the number of rows; callers have to test for that
    // before they index the table.
    return std::ranges::find(kStepHashes, NameHash(step)) - kStepHashes.begin();
}

} // namespace

std::string ShaderKernel::GetModuleName() const
{
    std::string name = step;
    // Module names carry none of these four characters: "ASC-Combined" becomes "ASCCombined", and
    // "fxKuwaharaFilter(5x5)" becomes "fxKuwaharaFilter5x5". Underscores stay, as in
    // "COMPOP_LUT1D3D". Any other character in a new step passes through into the module and entry
    // names. Two steps that differ only in the removed characters would share a module, which the
    // check on the hashes does not notice.
    std::erase_if(name, [](char c) { return c == '-' || c == '.' || c == '(' || c == ')'; });
    return name;
}

std::span<const ShaderKernel> GetShaderKernels()
{
    // The table is a constant with static storage, so the span and the pointers into it stay valid
    // for the whole run.
    return kKernels;
}

const ShaderKernel* FindShaderKernel(std::string_view step)
{
    const size_t row = FindRow(step);
    // The result points into the table itself, so the caller neither frees nor copies it. Null
    // means that no row has this step.
    return row < std::size(kKernels) ? &kKernels[row] : nullptr;
}

void* FindShaderKernelHandle(const HX::DevicePtr& device, const ShaderKernel& kernel)
{
    // The last is the fade's.
    static std::array<KernelHandleCache, std::size(kKernels) + 1> caches;
    // The row is found again by name instead of by address, so a copy of a row leads to the same
    // cache as the row itself.
    const size_t row = FindRow(kernel.step);
    // The fade has no row, so its lookup ends one past the last, which is the index of the extra
    // cache. Only kFadeKernel itself, recognised by its address, may use that place. Any other
    // kernel without a row gets null here, since it would otherwise share the fade's cache.
    if (row == std::size(kKernels) && &kernel != &kFadeKernel)
        return nullptr;
    const std::string module = kernel.GetModuleName();
    // The entry point is the module name with a prefix: "ULVARA.GainOffset" is looked up as
    // "ShaderKernel_ULVARAGainOffset" in the module "ULVARAGainOffset". A kernel's source has to
    // use exactly these names.
    return caches[row].Find(device, module.c_str(), ("ShaderKernel_" + module).c_str());
}

} // namespace Kestrine
