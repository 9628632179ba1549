// The secondary layer on the CPU: a key on hue, lightness and saturation, softened, limits a
// correction, a sharpening and a display of the key.
#include "engine/cpu/blur/RecursiveGaussianBlur.h"
#include "engine/cpu/engine/CUlCPULayer.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/script/language/CUlScriptParser.h"

namespace Kestrine {
namespace {

using Engine = CUlCPUCompositingEngine;
using Layer = Engine::COperator::CLayer;

// Sides of a mask, used both for the layer's own mask id and for the mask mode of a program run.
// Zero stands for no mask in both uses.
constexpr uint32_t kInside = 1, kOutside = 2;

/// The key's first channel, top row first as coverage planes are, limited by the layer's own mask.
/// The key is taken as the step computed it, unmixed with the picture.
std::vector<float> TakeKeyPlane(const CUlComplexFrameBuffer& key, std::span<const float> coverage,
                                uint32_t vectorMaskId)
{
    const uint32_t width = key.GetWidth(), height = key.GetHeight();
    std::vector<float> plane(size_t(width) * height), row(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        key.ReadPixels(y, 0, width, row.data());
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            float k = row[size_t(x) * 4];
            // Any id other than 0 and kInside takes the outside. With a key of 0.8 and coverage
            // 0.25, inside gives 0.2 and outside 0.6.
            if (!coverage.empty() && vectorMaskId != 0)
                k *= vectorMaskId == kInside ? coverage[at] : 1.0f - coverage[at];
            plane[at] = k;
        }
    }
    return plane;
}

} // namespace

// Computes the key into a frame of its own, takes it out as a plane, softens that, then runs up to
// three stages limited by it: correction, sharpening, display. Returns false at once if the key
// can't be made; from the stages on, a failure is remembered while the later ones still run.
bool Engine::RunSecondaryLayer(Layer& layer, const SLayerPlan& plan,
                               CUlComplexFrameBuffer& destination,
                               const CUlComplexFrameBuffer& source, std::span<const float> coverage)
{
    SLayerDefinition& definition = layer.mDefinition;
    CUlCPUShaderVM& vm = *layer.mVM;
    const uint32_t width = destination.GetWidth(), height = destination.GetHeight();
    SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false,
                              false);
    format.AlignLineStride(width);
    auto key = CUlComplexFrameBuffer::Create(width, height, format);
    if (!key || !layer.HasTable(2) || !BindLookupTables(layer))
        return false;

    SShaderRunOptions keyOptions{.variables = definition.script.get(), .skipMix = true};
    keyOptions.branchFlags = plan.keyFlags;
    if (!RunCPUShaderProgram(vm, key.get(), &source, CUlString("RiVodez.SecondaryKey"), keyOptions))
        return false;
    std::vector<float> plane = TakeKeyPlane(*key, coverage, definition.vectorMaskId);
    // The blur runs in place, with strides in bytes. It comes after the layer's own mask has
    // limited the key, so the edge of that mask is softened too.
    if (plan.keyBlurSigma > 0) {
        const auto stride = int32_t(width * sizeof(float));
        if (!RecursiveGaussianBlur(plane.data(), stride, plane.data(), stride, int32_t(width),
                                   int32_t(height), plan.keyBlurSigma))
            return false;
        CountPasses(1);
    }

    // Relies on the order of EKeyDisplay: the modes from this one on hide the picture, so
    // correcting or sharpening it would be wasted.
    const bool hidesCorrection = plan.keyDisplay >= int32_t(EKeyDisplay::WhiteInsideBlackOutside);
    const bool corrects = !hidesCorrection && plan.correctionNeeded;
    // Pass 0 is the correction and the passes after it are the sharpening, so a single pass leaves
    // nothing to sharpen with.
    const bool sharpens = !hidesCorrection && plan.sharpens && definition.passCount > 1;
    const bool shows = plan.keyDisplay != int32_t(EKeyDisplay::None);
    // Table 3 is needed only by the correction. Checking before the first stage means that a
    // missing table leaves the destination unwritten.
    if (corrects && !layer.HasTable(3))
        return false;

    // The last stage writes the destination; the ones before alternate with the key frame, which
    // is free once the plane is taken.
    int stagesLeft = int(corrects) + int(sharpens) + int(shows);
    const CUlComplexFrameBuffer* current = &source;
    const auto next = [&]() -> CUlComplexFrameBuffer* {
        // Counting down makes the last stage even. Three stages write destination, key,
        // destination; two write key, destination. So a stage never writes the frame that the
        // stage before it wrote. Call this once per stage counted in stagesLeft, or the result
        // ends in the key frame.
        return --stagesLeft % 2 == 0 ? &destination : key.get();
    };
    bool result = true;
    if (corrects) {
        CUlComplexFrameBuffer* target = next();
        SShaderRunOptions options = layer.RunOptions(plane, kInside);
        options.branchFlags = plan.flags;
        // The run stands before the && so that it happens even if an earlier stage failed.
        result = RunCPUShaderProgram(vm, target, current, definition.passes[0], options) && result;
        CountPasses(1);
        current = target;
    }
    if (sharpens) {
        CUlComplexFrameBuffer* target = next();
        // The sharpening passes go in one call, from pass 1 to the last, and count as one stage
        // however many they are.
        const std::span passes(definition.passes.data() + 1, definition.passCount - 1);
        result =
            RunCPUShaderProgram(vm, target, current, passes, layer.RunOptions(plane, kInside)) &&
            result;
        CountPasses(definition.passCount - 1);
        current = target;
    }
    if (shows) {
        CUlComplexFrameBuffer* target = next();
        CUlScriptParser fill;
        // Redefines the fill colour in the same parser. The options hold a pointer to it, so the
        // next run uses the new colour, and the parser must outlive the runs.
        const auto defineFill = [&](bool second) {
            const auto colour = KeyDisplayColour(plan.keyDisplay, second);
            for (int c = 0; c < 3; ++c)
                fill.DefineVariable(fmt::format("FillColor.{}", "xyz"[c]), nullptr, colour[c]);
            fill.DefineVariable("FillColor.w", nullptr, 1.0);
        };
        SShaderRunOptions options = layer.RunOptions(plane, kOutside);
        options.variables = &fill;
        defineFill(false);
        // This mode takes two fills: the first colour covers the whole frame without a mask, then
        // the second goes over it through the outside of the key. Both write the same target, the
        // second in place, so they count as one stage. Other modes make only the masked fill, with
        // the first colour.
        if (plan.keyDisplay == int32_t(EKeyDisplay::WhiteInsideBlackOutside)) {
            options.maskMode = 0;
            result =
                RunCPUShaderProgram(vm, target, current, CUlString("SolidFill"), options) && result;
            current = target;
            defineFill(true);
            options.maskMode = kOutside;
        }
        result =
            RunCPUShaderProgram(vm, target, current, CUlString("SolidFill"), options) && result;
        current = target;
    }
    // No stage ran, so the picture still has to reach the destination, unless both are the same
    // frame.
    if (current == &source && &source != &destination)
        result = source.ConvertInto(destination) && result;
    return result;
}

} // namespace Kestrine
