// One grading layer on a GPU: the tables and textures its kernels read, its option flags, and its
// steps handed to the chain of shader kernels. The secondary layer keys, softens the key, and runs
// its correction, sharpening and key display through it.
#include "engine/composite/layers/LayerPlan.h"
#include "engine/composite/layers/ParameterTests.h"
#include "engine/gpu/device/KernelLaunch.h"
#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/gpu/engine/CUlGPULayer.h"
#include "engine/gpu/engine/LutImages.h"
#include "engine/gpu/engine/RunGPUShaderKernel.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/script/lookup/CUlShaderLookupTable.h"
#include "platform/gpu/GPUFrames.h"
#include "platform/gpu/SingleChannelBlur.h"

#include <cmath>

namespace Kestrine {
namespace {

using Engine = DIvOROreveredevoDiduzi;
using Layer = Engine::COperator::CLayer;

constexpr const char* kKeyModule = "RiVodezSecondaryKey";
constexpr const char* kCorrectionModule = "RiVodezSecondaryLayer";
// Values of maskMode that limit a stage to one side of the key. RunStages passes 0 where a stage
// is to cover both sides.
constexpr int32_t kInside = 1, kOutside = 2;

/// A lookup table of the layer copied to the device for one run, as an image of its kernel.
struct SBoundTable
{
    // Declared ahead of the image, so it is destroyed after it: the image is bound over this
    // memory.
    GPUDeviceBuffer buffer;
    TableImage image;
};

// The first table on the unit that has rows wins; one without rows counts as missing, so BindTable
// never uploads an empty span.
const CUlShaderLookupTable* FindTable(const SLayerDefinition& definition, uint32_t unit)
{
    for (const auto& entry : definition.lookupTables)
        if (entry.item->GetTextureUnit() == unit && entry.item->GetAllocatedRows() != 0)
            return entry.item;
    return nullptr;
}

// Fails when the unit has no filled table. `bound` must live until the kernel has been launched,
// since it owns both the uploaded copy and the image over it.
bool BindTable(const HX::DevicePtr& device, const SLayerDefinition& definition, uint32_t unit,
               const std::string& module, const char* imageName, SBoundTable& bound)
{
    const CUlShaderLookupTable* table = FindTable(definition, unit);
    if (!table)
        return false;
    const uint32_t rows = table->GetAllocatedRows();
    const std::span data(table->GetData(), size_t(rows) * CUlShaderLookupTable::kFloatsPerRow);
    bound.buffer = UploadToDevice(device, {std::as_bytes(data)});
    return bound.image.Bind(device, module.c_str(), imageName, bound.buffer.GetHandle(),
                            CUlShaderLookupTable::kWidth, rows);
}

/// The punctuation goes, as in the kernels' module names.
std::string ModuleOf(const CUlString& step)
{
    // A named copy, because ShaderKernel keeps only a pointer to the characters, which must stay
    // valid until GetModuleName has built its result.
    const std::string name(step.View());
    return ShaderKernel{name.c_str()}.GetModuleName();
}

/// Where the kernels of the device read two flags otherwise than the CPU's steps do. The kernels'
/// parts behind these flags leave a picture at rest unchanged, so either reading gives the same
/// picture.
void ApplyDeviceFlags(SLayerPlan& plan, const CUlScriptParser& script)
{
    if (plan.type == EGradingType::BasicCorrection || plan.type == EGradingType::BasicCorrection2) {
        // Contrast rests at 0 and the four tonal parameters at 1. A contrast of -0.2 sets the
        // flag, as the test takes the magnitude.
        plan.flags[3] =
            std::fabs(script.GetVariable("Contrast", 0.0)) > 1e-9 ||
            ParameterDiffers(script, "Highlights", 1) || ParameterDiffers(script, "Shadows", 1) ||
            ParameterDiffers(script, "Blacks", 1) || ParameterDiffers(script, "Whites", 1);
    } else if (plan.type == EGradingType::SecondaryLayer) {
        // Here the parameters rest at 0, and Specular counts only while the second key flag is on.
        plan.flags[0] = ParameterDiffers(script, "Shadows", 0) ||
                        ParameterDiffers(script, "Midtones", 0) ||
                        ParameterDiffers(script, "Highlights", 0) ||
                        (plan.keyFlags[1] && ParameterDiffers(script, "Specular", 0));
        // Worked out again because flags[0] has just been replaced; RunStages skips the
        // correction, and its table, when this is false.
        plan.correctionNeeded =
            plan.flags[0] || plan.flags[2] || plan.flags[3] || plan.flags[4] || plan.flags[5];
    }
}

// One 32-bit integer per flag, ready to be uploaded as raw bytes. The result has exactly `count`
// entries: a smaller count cuts the plan's flags short, a larger one pads them with 0.
std::vector<int32_t> FlagVector(const SLayerPlan::Flags& flags, uint32_t count)
{
    std::vector<int32_t> vector(count);
    for (uint32_t i = 0; i < count && i < flags.size(); ++i)
        vector[i] = flags[i] ? 1 : 0;
    return vector;
}

/// The device kernel that a first pass names, for its flag count.
uint32_t FlagCountOf(const CUlString& step)
{
    // A step without a GPU kernel gets 0, which makes FlagVector return an empty vector.
    const ShaderKernel* kernel = FindShaderKernel(step.View());
    return kernel ? kernel->flagCount : 0;
}

SLayerPlan PlanDeviceLayer(const Layer& layer)
{
    // One entry more than there are slots, so that a unit number indexes it directly; entry 0
    // stays absent. A texture with a size below 2 is planned for as if it were missing.
    std::array<SPlannedTexture, Layer::kTextureSlots + 1> textures{};
    for (uint32_t unit = 1; unit <= Layer::kTextureSlots; ++unit)
        if (const DIdARAvivivi* t = layer.GetTexture(unit); t && t->GetSize() >= 2)
            textures[unit] = {
                .present = true, .is3D = IsCube(*t), .hasShaper = t->GetSubLut() != nullptr};
    const SLayerDefinition& definition = layer.mDefinition;
    SLayerPlan plan =
        PlanLayer(definition.passes[0], *definition.script, definition.shader, textures);
    // Must follow PlanLayer, whose flags it overwrites.
    ApplyDeviceFlags(plan, *definition.script);
    return plan;
}

/// "__scale1" and "__offset1" of a LUT's texture coordinates; the shaper's when it has one.
void DefineLutVariables(CUlScriptParser& script, const CUlLutTexture& texture, double offsetW)
{
    // Each component becomes a variable of its own: c = 1 defines "__scale1.y" and "__offset1.y".
    // They go into the layer's own script, so they have to be defined before the chain runs with
    // it.
    const CUl3DLUT& scaled = texture.GetScaleSource();
    for (int c = 0; c < 3; ++c) {
        script.DefineVariable(fmt::format("__scale1.{}", "xyz"[c]), nullptr,
                              scaled.GetTextureScale()[size_t(c)]);
        script.DefineVariable(fmt::format("__offset1.{}", "xyz"[c]), nullptr,
                              scaled.GetTextureOffset()[size_t(c)]);
    }
    script.DefineVariable("__scale1.w", nullptr, 1.0);
    script.DefineVariable("__offset1.w", nullptr, offsetW);
}

/// Passes the source through when a layer runs nothing.
bool WriteNothing(TV::VideoFrameRef& destination, const TV::VideoFrameRef& source)
{
    // Assigns the reference without copying pixels, so the destination may then be the source
    // frame itself and must not be written in place.
    destination = source;
    return true;
}

// Runs a secondary layer in three steps: the key is written to the buffer given as `key`, blurred
// there if the plan asks for it, and then used as the mask of the picture stages. It holds only
// references, so the engine, layer and plan must outlive it; RunGradingPass uses it as a
// temporary.
class CSecondaryLayer
{
public:
    CSecondaryLayer(Engine& engine, Layer& layer, const SLayerPlan& plan)
        : mEngine(engine), mDevice(engine.GetDevice()), mLayer(layer),
          mDefinition(layer.mDefinition), mPlan(plan)
    {}

    bool Run(TV::VideoFrameRef& destination, const TV::VideoFrameRef& source, void* key)
    {
        const SvRect bounds = source->GetBounds();
        const auto width = uint32_t(bounds.right - bounds.left);
        const auto height = uint32_t(bounds.bottom - bounds.top);
        // The order matters: WriteKey is the last operand, so nothing is launched without a key
        // buffer or when an existing destination has other bounds than the source. An empty
        // destination is accepted.
        if (!key || (destination && destination->GetBounds() != bounds) ||
            !WriteKey(source, key, width, height))
            return false;
        // The blur works on the key buffer itself, whose rows are packed without padding: a width
        // of 1920 gives 7,680 bytes per row. A sigma of 0 leaves the key sharp.
        if (mPlan.keyBlurSigma > 0) {
            const auto sigma = float(mPlan.keyBlurSigma);
            if (KVL::Failed(HX::SingleChannelBlur(mDevice, key, int32_t(width * sizeof(float)),
                                                  kGPUWorkingFormat, int32_t(width),
                                                  int32_t(height), sigma, sigma, true, nullptr)))
                return false;
        }
        return RunStages(destination, source, key);
    }

private:
    // Needs the layer's table on unit 2; without it the whole layer fails rather than running with
    // no key.
    bool WriteKey(const TV::VideoFrameRef& source, void* key, uint32_t width, uint32_t height)
    {
        SBoundTable table;
        FrameArgument frame;
        if (!BindTable(mDevice, mDefinition, 2, kKeyModule, "texture2_2D", table) ||
            !BindShaderFrame(frame, mDevice, kKeyModule, "texture0_RECT", source))
            return false;
        const CUlScriptParser& script = *mDefinition.script;
        // The order of the names is the layout of the uploaded block, four floats to each, so
        // block[1][2] holds "maxDiff5.z". Reordering them would feed the kernel the wrong values.
        std::array<ParameterVector, 3> block{};
        const char* const names[] = {"invert", "maxDiff5", "strength"};
        for (size_t k = 0; k < block.size(); ++k)
            for (size_t c = 0; c < 4; ++c)
                block[k][c] = float(script.GetVariable(fmt::format("{}.{}", names[k], "xyzw"[c])));
        const std::vector<int32_t> flags = FlagVector(mPlan.keyFlags, 2);
        const GPUDeviceBuffer parameters =
            UploadToDevice(mDevice, {std::as_bytes(std::span(block))});
        const GPUDeviceBuffer flagBuffer =
            UploadToDevice(mDevice, {std::as_bytes(std::span(flags))});
        if (!parameters.GetHandle() || !flagBuffer.GetHandle())
            return false;
        // Static, so it outlasts this call and serves all secondary layers; the device is
        // therefore passed with each lookup.
        static KernelHandleCache cache;
        void* kernel = cache.Find(mDevice, kKeyModule, "ShaderKernel_RiVodezSecondaryKey");
        return !KVL::Failed(
            LaunchOverPixels(mDevice, kernel, width, height,
                             KernelArgsKey(table.image.GetImage(), flagBuffer.GetHandle(), key,
                                           parameters.GetHandle(), frame, source->GetPixelFormat(),
                                           int32_t(width), int32_t(height))));
    }

    /// Each stage reads what the one before wrote; the source is never written.
    bool RunStages(TV::VideoFrameRef& destination, const TV::VideoFrameRef& source, void* key)
    {
        const int32_t display = mPlan.keyDisplay;
        // In the normal view the stages change only the inside of the key. While the key is
        // displayed they cover the whole frame, and the fill below then hides the outside.
        const int32_t stageMask = display == 0 ? kInside : 0;
        // From this enum value on, correction and sharpening are skipped and the fills go over the
        // uncorrected source.
        const bool shownOver = display >= int32_t(EKeyDisplay::WhiteInsideBlackOutside);
        SShaderChainOptions options{.opacity = mDefinition.opacity,
                                    .mask = key,
                                    .alphaMode = int32_t(mDefinition.maskId),
                                    .maskMode = stageMask};
        bool ran = false, result = true;
        const auto stage = [&](std::span<const CUlString> steps, const CUlScriptParser& script,
                               const SShaderChainOptions& stageOptions) {
            // A copy of the reference, since the call receives `destination` by reference and may
            // repoint it while still reading the input.
            TV::VideoFrameRef input = ran ? destination : source;
            // The call stands left of the && so that it runs even after an earlier failure, while
            // that failure still stays in `result`.
            result = RunGPUShaderKernel(mEngine, destination, input, steps, script, stageOptions) &&
                     result;
            ran = true;
        };
        if (!shownOver && mPlan.correctionNeeded) {
            SBoundTable table;
            if (!BindTable(mDevice, mDefinition, 3, kCorrectionModule, "texture3_2D", table))
                return false;
            const std::vector<int32_t> flags = FlagVector(mPlan.flags, 6);
            SShaderChainOptions correction = options;
            // Changed on a copy, so that the flags and the table do not reach the sharpening and
            // fill stages.
            correction.flags = flags;
            correction.textureA = &table.image;
            stage({mDefinition.passes.data(), 1}, *mDefinition.script, correction);
        }
        // Sharpening is every pass after the first: with a passCount of 3 it runs passes 1 and 2
        // as one chain.
        if (!shownOver && mPlan.sharpens && mDefinition.passCount > 1)
            stage({mDefinition.passes.data() + 1, mDefinition.passCount - 1}, *mDefinition.script,
                  options);
        if (display != 0) {
            // The fill colours get a parser of their own, which keeps FillColor out of the layer's
            // script.
            CUlScriptParser fill;
            const auto defineFill = [&](bool second) {
                const auto colour = KeyDisplayColour(display, second);
                for (int c = 0; c < 3; ++c)
                    fill.DefineVariable(fmt::format("FillColor.{}", "xyz"[c]), nullptr,
                                        colour[size_t(c)]);
                fill.DefineVariable("FillColor.w", nullptr, 1.0);
            };
            const CUlString solidFill = "SolidFill";
            SShaderChainOptions fillOptions = options;
            defineFill(false);
            // This display takes two fills: the first colour goes over the whole frame, then the
            // second replaces it outside the key. In the other displays the single fill below
            // covers the outside and the picture stays visible inside.
            if (display == int32_t(EKeyDisplay::WhiteInsideBlackOutside)) {
                fillOptions.maskMode = 0;
                stage({&solidFill, 1}, fill, fillOptions);
                defineFill(true);
            }
            fillOptions.maskMode = kOutside;
            stage({&solidFill, 1}, fill, fillOptions);
        }
        // Reached only in the normal view with neither correction nor sharpening to do, as a key
        // display always fills.
        if (!ran)
            return WriteNothing(destination, source);
        return result;
    }

    Engine& mEngine;
    const HX::DevicePtr& mDevice;
    Layer& mLayer;
    SLayerDefinition& mDefinition;
    const SLayerPlan& mPlan;
};

} // namespace

// Plans the layer, then either handles its type in the switch or falls through to the general
// path, which binds an optional table and flags and runs the passes as one chain. An absent effect
// passes the source through and returns true; false is kept for resources that cannot be bound,
// launches that fail and types not run here.
bool Engine::RunGradingPass(Layer& layer, TV::VideoFrameRef& destination,
                            const TV::VideoFrameRef& source, void* mask)
{
    SLayerDefinition& definition = layer.mDefinition;
    const SLayerPlan plan = PlanDeviceLayer(layer);
    SShaderChainOptions options{.opacity = definition.opacity,
                                .mask = mask,
                                .alphaMode = int32_t(definition.maskId),
                                .maskMode = int32_t(definition.vectorMaskId)};
    switch (plan.type) {
    case EGradingType::ColorSpace:
        return false;
    case EGradingType::SecondaryLayer:
        return CSecondaryLayer(*this, layer, plan).Run(destination, source, mask);
    case EGradingType::AdaptiveLut: {
        DIdARAvivivi* texture = layer.GetTexture(1);
        // A missing or too small LUT means no change, whereas a LUT that is there but cannot be
        // bound is a failure.
        if (!texture || texture->GetSize() < 2)
            return WriteNothing(destination, source);
        DefineLutVariables(*definition.script, *texture, 0.0);
        // BindLut also chooses the step to run, so the chain takes its name from here and not from
        // the definition's passes.
        SBoundLut bound;
        if (!BindLut(mDevice, *texture, bound))
            return false;
        options.textureA = &bound.a;
        options.textureB = &bound.b;
        return RunGPUShaderKernel(*this, destination, source, {&bound.step, 1}, *definition.script,
                                  options);
    }
    case EGradingType::Technicolor: {
        // The table is bound as a cube whatever the texture's own shape: a row is refused.
        DIdARAvivivi* texture = layer.GetTexture(2);
        TableImage cube;
        // The upload is the last test because GetDeviceTable is read right after it. Unlike the
        // adaptive LUT, a missing texture fails the layer.
        if (!texture || !IsCube(*texture) || !texture->UploadTextureTables(mDevice))
            return false;
        const uint32_t size = texture->GetSize();
        if (!cube.Bind(mDevice, "fxTechnicolor3strip", "texture2_3D", texture->GetDeviceTable(),
                       size, size, size))
            return false;
        options.textureA = &cube;
        return RunGPUShaderKernel(*this, destination, source, {definition.passes.data(), 1},
                                  *definition.script, options);
    }
    default:
        break;
    }

    // Declared outside the branch because options.textureA points into it until the chain at the
    // end has run.
    SBoundTable table;
    if (plan.needsTable2) {
        // For SecondaryPass1 the image is looked up in the module of SecondaryPass2; the other
        // types use the module of their own first pass.
        const std::string module = plan.type == EGradingType::SecondaryPass1
                                       ? "SecondaryPass2"
                                       : ModuleOf(definition.passes[0]);
        if (!BindTable(mDevice, definition, 2, module, "texture2_2D", table))
            return false;
        options.textureA = &table.image;
    }
    // The first pass's kernel decides how many flags are sent; a plan without flags sends none.
    const std::vector<int32_t> flags =
        plan.hasFlags ? FlagVector(plan.flags, FlagCountOf(definition.passes[0]))
                      : std::vector<int32_t>();
    options.flags = flags;
    // A bad texture empties the second pass and keeps the count: an empty name runs nothing.
    const uint32_t passCount = plan.steps == ELayerSteps::FirstPass ? 1 : definition.passCount;
    std::vector<CUlString> steps;
    for (uint32_t i = 0; i < passCount; ++i)
        if (!definition.passes[i].IsEmpty())
            steps.push_back(definition.passes[i]);
    // Happens when the passes to run are all empty names, so there is no kernel to launch.
    if (steps.empty())
        return WriteNothing(destination, source);
    return RunGPUShaderKernel(*this, destination, source, steps, *definition.script, options);
}

} // namespace Kestrine
