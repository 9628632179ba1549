// The debayer of fast frame buffers: by the shader machine, or natively at half size.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/bayer/DebayerChoice.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"
#include "engine/script/language/CUlScriptParser.h"

using namespace Kestrine;

namespace {

using Layout = CUlFastChannelLayout;
using Type = CUlFastDataType;

/// What the shown size asks of the demosaic. Artifact removal is for pictures that are not shown
/// much smaller than they are.
struct SDebayerPlan
{
    DebayerQuality quality = DebayerQuality::High;
    bool native = false;
    bool removeArtifacts = true;
};

SDebayerPlan PlanDebayer(const SFastShape& shape,
                         const CUlFastFrameBuffer::SResampleRequest* request)
{
    if (!request)
        return {};
    if (!request->active)
        return {.native = true};
    const CUlResampleDefinition* shown = &request->definition;
    const DebayerQuality quality = ChooseDebayerQuality(shape.width, shape.height, shown);
    return {.quality = quality,
            .removeArtifacts = quality == DebayerQuality::High &&
                               !ShrinksBy(shape.width, shape.height, shown, 1.1f)};
}

bool ApplyWhiteBalance(CUlCPUShaderVM& vm, CUlFastFrameBuffer& mosaic, const BayerCellGains& gains)
{
    CUlScriptParser variables;
    for (size_t i = 0; i < gains.size(); ++i)
        variables.DefineVariable(kBayerGainVariables[i], nullptr, gains[i]);
    return RunCPUShaderProgramOnFastFrameBuffers(vm, &mosaic, &mosaic, CUlString("RAWGain"),
                                                 {.variables = &variables, .skipMix = true});
}

} // namespace

bool CUlFastFrameBuffer::Debayer(const SResampleRequest* request, const CUlPropertyList* properties,
                                 bool planarResult, bool halfSize, bool skipArtifactRemoval)
{
    if (mShape.channelLayout != Layout::Raw && mShape.channelLayout != Layout::RawAlpha)
        return false;
    if (mBayerPattern == BayerPattern::None)
        return ConvertFormat(Type::Float32, Layout::RGBA, CUlFastPixelFormat::RGBA, false);

    // The pattern names the stored columns, so a mirrored picture has them the other way round
    // once the machine reads it as shown. An odd width keeps each column's parity.
    BayerPattern pattern = mBayerPattern;
    if (mShape.mirrored && mShape.width % 2 == 0)
        pattern = ExchangeBayerColumns(pattern);
    const SDebayerPlan plan = PlanDebayer(mShape, request);

    CUlCPUShaderVM vm;
    if (const auto gains = properties ? ReadBayerCellGains(*properties, pattern) : std::nullopt)
        if (!ApplyWhiteBalance(vm, *this, *gains))
            return false;

    if (plan.native)
        return DebayerNatively(planarResult, halfSize);

    const std::vector<CUlString> steps =
        ChooseDebayerSteps(pattern, plan.quality, IsDemosaicingEnabled());
    CUlFastFrameBuffer result;
    if (!RunCPUShaderProgramOnFastFrameBuffers(vm, &result, this, steps, {.skipMix = true}))
        return false;
    if (plan.removeArtifacts && !skipArtifactRemoval) {
        const CUlString passes[] = {"ArtifactRemoverPass1", "ArtifactRemoverPass2"};
        if (!RunCPUShaderProgramOnFastFrameBuffers(vm, &result, &result, passes, {.skipMix = true}))
            return false;
    }
    if (halfSize &&
        !result.Resize(mShape.width / 2, mShape.height / 2, FastFilter::Box, FastFilter::Box))
        return false;
    if (planarResult && !result.SetPlanar(true))
        return false;
    Swap(result);
    return true;
}

bool CUlFastFrameBuffer::DebayerNatively(bool planarResult, bool halfSize)
{
    if (mShape.dataType == Type::Float32 || mShape.dataType == Type::Float16 ||
        mShape.dataType == Type::UInt16) {
        if (!ChangeDataType(Type::UInt8))
            return false;
    }
    if (!mShape.planar && !SetPlanar(true))
        return false;

    // The kernel reads the cells as they are stored. The pattern names the stored columns, even
    // where white balance has turned a mirrored mosaic round, but the rows from the picture's top.
    BayerPattern stored = mBayerPattern;
    if (mShape.bottomUp && mShape.height % 2 == 0)
        stored = ExchangeBayerRows(stored);

    CUlFastFrameBuffer result;
    if (!PrepareDebayer(stored, result))
        return false;
    if (!planarResult && !result.SetPlanar(false))
        return false;
    if (!halfSize && !result.Resize(mShape.width, mShape.height, FastFilter::Box, FastFilter::Box))
        return false;
    Swap(result);
    return true;
}
