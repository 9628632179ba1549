// The fast frame buffer's operations on the values of its samples.
#include "engine/framebuffer/fast/kernels/ValueKernels.h"
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

#include <cfloat>

using Kestrine::SStatisticsBlock;
using SRange = CUlFastFrameBuffer::SRange;
using enum CUlFastDataType;

namespace {

// The number of pixels of four floats that one block occupies, which lets a block be stored as a
// one-row Float32 buffer.
constexpr uint32_t kStatisticsWidth = sizeof(SStatisticsBlock) / (4 * sizeof(float));

/// All bits set in the samples of the selected channels of interleaved pixels.
FastPattern MaskOfChannels(CUlFastDataType type, CUlFastPixelFormat format, uint32_t channelMask)
{
    // Bit n of the mask stands for channel n. PlaceInLanes then moves the masks to where the pixel
    // format keeps those channels.
    std::array<uint32_t, 4> masks;
    for (uint32_t channel = 0; channel < 4; ++channel)
        masks[channel] = channelMask >> channel & 1 ? UINT32_MAX : 0;
    return RepeatSamples(type, PlaceInLanes(format, masks));
}

// Types with a maximum sample value hold nothing outside 0 to 1, so ranges that include this
// interval cannot change them. Float types have no such maximum and give false here.
bool ClampsNothing(CUlFastDataType type, const std::array<SRange, 4>& ranges)
{
    return GetMaxSampleValue(type) != 0 &&
           std::ranges::all_of(ranges, [](SRange r) { return r.minimum <= 0 && r.maximum >= 1; });
}

std::array<SRange, 3> ReduceStatistics(const uint8_t* data, CUlFastPixelFormat format)
{
    SStatisticsBlock block;
    std::memcpy(&block, data, sizeof block);
    const FastLanes lanes = GetChannelPositions(format);
    std::array<SRange, 3> ranges;
    for (size_t channel = 0; channel < ranges.size(); ++channel) {
        // Starts inverted so that the first value compared replaces both limits. A block that saw
        // no samples comes out with its minimum above its maximum.
        SRange& range = ranges[channel] = {FLT_MAX, -FLT_MAX};
        for (size_t i = 0; i < std::size(block.minima); ++i) {
            range.minimum = std::min(range.minimum, block.minima[i][lanes[channel]]);
            range.maximum = std::max(range.maximum, block.maxima[i][lanes[channel]]);
        }
    }
    return ranges;
}

} // namespace

// Planar buffers get one recipe per selected plane, while interleaved ones use the first slot
// alone. Slots left empty are skipped by Fill.
std::array<FastRecipe, 4>
CUlFastFrameBuffer::BuildFillRecipes(uint32_t channelMask, const std::array<float, 4>& values) const
{
    const CUlFastDataType type = mShape.dataType;
    std::array<COpRecipe, 4> recipes;
    std::array<uint32_t, 4> samples{};
    for (uint32_t channel = 0; channel < mShape.GetChannelCount(); ++channel) {
        if ((channelMask >> channel & 1) == 0)
            continue;
        const uint32_t v = samples[channel] = EncodeSample(type, values[channel]);
        if (mShape.planar)
            recipes[channel] = BuildMaskedSet(RepeatSamples(type, {v, v, v, v}));
    }
    if (!mShape.planar) {
        const FastPattern set = RepeatSamples(type, PlaceInLanes(mShape.pixelFormat, samples));
        // Marks the bits that must survive, namely those of the channels not selected. Zeros in
        // `samples` for these channels therefore do no harm.
        const FastPattern keep = MaskOfChannels(type, mShape.pixelFormat, ~channelMask);
        recipes[0] = channelMask == kAllChannels ? BuildMaskedSet(set) : BuildMaskedSet(keep, set);
    }
    return recipes;
}

// Sets the selected channels to the given values. An empty mask counts as failure. If a later
// plane fails, the earlier ones keep their new values.
bool CUlFastFrameBuffer::Fill(uint32_t channelMask, const std::array<float, 4>& values)
{
    if (!IsAllocated() || channelMask == 0)
        return false;
    const auto recipes = BuildFillRecipes(channelMask, values);
    for (uint32_t plane = 0; plane < recipes.size(); ++plane) {
        if (recipes[plane] && !RunInPlace(recipes[plane], 1 << plane))
            return false;
    }
    return true;
}

bool CUlFastFrameBuffer::Clear()
{
    // The second of two channels is taken for alpha, whatever it holds.
    const float first = mChannelMasks[0] == kKindAlpha, second = mShape.GetChannelCount() == 2;
    // Colour becomes 0 and alpha 1: a buffer with alpha as its single channel is filled with 1,
    // and four channels get 0, 0, 0, 1.
    return Fill(kAllChannels, {first, second, 0, 1});
}

// Zeroes the odd rows of a range. ImportPixels uses it for sources that supply even rows alone.
void CUlFastFrameBuffer::ClearAlternateRows(uint32_t plane, uint32_t firstRow, uint32_t lastRow)
{
    if (plane >= mPlanes.size() || !mPlanes[plane])
        return;
    const COpRecipe clear = BuildMaskedSet({});
    // Setting the lowest bit finds the first odd row: 4 gives 5, and 5 stays 5.
    for (uint32_t row = firstRow | 1; row <= lastRow && row < mShape.height; row += 2)
        clear.Run(GetRow(plane, row), nullptr, mShape.GetRowVectors());
}

// Without keepFloat, RunAsFloat does the work. With it, the buffer itself becomes Float32 and
// takes the new layout label.
bool CUlFastFrameBuffer::ApplyRecipeViaFloat(const COpRecipe& recipe, CUlFastChannelLayout layout,
                                             bool keepFloat)
{
    if (!keepFloat)
        return RunAsFloat(recipe);
    // Recipe and channel count are tested before the conversion, so a request that fails there
    // leaves the samples untouched.
    if (!recipe || GetChannelCount(layout) != mShape.GetChannelCount() ||
        !ChangeDataType(Float32) || !RunInPlace(recipe))
        return false;
    Relabel(layout);
    return true;
}

bool CUlFastFrameBuffer::ApplyColorMatrix(const CUlMatrix3x4& matrix, bool keepFloat)
{
    const CUlFastPixelFormat format = mShape.pixelFormat;
    return mShape.GetChannelCount() >= 3 &&
           ApplyRecipeViaFloat(BuildColourMatrix(matrix, format, format, mShape.planar),
                               mShape.channelLayout, keepFloat);
}

bool CUlFastFrameBuffer::ApplyChannelWeights(const std::array<double, 3>& weights, bool keepFloat)
{
    CUlMatrix3x4 matrix;
    // Three equal rows give the three colour channels the same weighted sum. With weights 0.25,
    // 0.5 and 0.25, the colour (1, 0, 0) becomes 0.25 in each.
    matrix.mRows.fill({weights[0], weights[1], weights[2], 0});
    return ApplyColorMatrix(matrix, keepFloat);
}

// Works on interleaved pixels only. It tries a recipe for the buffer's own type first and goes
// through Float32 if there is none.
bool CUlFastFrameBuffer::Clamp(const std::array<SRange, 4>& ranges)
{
    if (!IsAllocated() || mShape.planar)
        return false;
    if (ClampsNothing(mShape.dataType, ranges))
        return true;
    if (const COpRecipe recipe = BuildClamp(mShape.dataType, mShape.pixelFormat, ranges))
        return RunInPlace(recipe);
    return RunAsFloat(BuildClamp(Float32, mShape.pixelFormat, ranges));
}

std::unique_ptr<CUlFastFrameBuffer>
CUlFastFrameBuffer::ClampCopy(const std::array<SRange, 4>& ranges) const
{
    // Planes may be shared only if Clamp will write nothing. Otherwise it works in place and would
    // change this buffer too.
    auto copy = Clone(ClampsNothing(mShape.dataType, ranges) ? CloneMode::SharePlanes
                                                             : CloneMode::CopyPlanes);
    return copy && copy->Clamp(ranges) ? std::move(copy) : nullptr;
}

// In a planar buffer the mask selects whole planes, and in an interleaved one it selects lanes
// within the pixels. The other selection is then set to everything. Half floats are inverted as
// Float32.
bool CUlFastFrameBuffer::Invert(uint32_t channelMask)
{
    const CUlFastDataType type = mShape.dataType == Float16 ? Float32 : mShape.dataType;
    const uint32_t planes = mShape.planar ? channelMask : kAllChannels;
    const uint32_t lanes = mShape.planar ? kAllChannels : channelMask;
    const COpRecipe recipe = BuildInvert(type, MaskOfChannels(type, mShape.pixelFormat, lanes));
    return type == Float32 ? RunAsFloat(recipe, planes) : RunInPlace(recipe, planes);
}

// Accepts interleaved Float32 pixels and makes no conversion for other types.
bool CUlFastFrameBuffer::ApplyChannelVector(const std::array<float, 4>& exponents)
{
    return mShape.dataType == Float32 && !mShape.planar &&
           RunInPlace(BuildPower(mShape.pixelFormat, exponents));
}

// Makes the one-row buffer that a min-max pass folds into. The limits start inverted so that real
// samples replace them, and the pixel format is carried over so that ReduceStatistics finds the
// channels.
bool CUlFastFrameBuffer::CreateStatisticsBlock(const SFastShape& of)
{
    if (!CreateAllocated({kStatisticsWidth, 1, false, Float32, of.channelLayout, of.pixelFormat}))
        return false;
    SStatisticsBlock block;
    for (size_t i = 0; i < std::size(block.minima); ++i) {
        std::ranges::fill(block.minima[i], FLT_MAX);
        std::ranges::fill(block.maxima[i], -FLT_MAX);
    }
    std::memcpy(GetRow(0, 0), &block, sizeof block);
    return true;
}

// Finds the smallest and largest value of the first three channels of interleaved float pixels. A
// first pass folds the rows into a statistics block, and a second call on that block reduces it to
// one range per channel.
bool CUlFastFrameBuffer::GetChannelRange(std::array<SRange, 3>& ranges, bool isStatisticsBlock)
{
    const CUlFastDataType type = mShape.dataType;
    if (!IsAllocated() || mShape.planar || GetMaxSampleValue(type) != 0)
        return false;
    if (isStatisticsBlock) {
        if (type != Float32 || mShape.width != kStatisticsWidth)
            return false;
        ranges = ReduceStatistics(GetRow(0, 0), mShape.pixelFormat);
        return true;
    }

    // An empty recipe means that this type and width cannot be folded directly, so the rows are
    // read as Float32.
    const CUlFastDataType readType = BuildMinMax(type, mShape.width) ? type : Float32;
    const COpRecipe convert = BuildConvertDataType(type, readType);
    const COpRecipe fold = BuildMinMax(readType, mShape.width);
    // While recording, the steps are noted and `ranges` is left as it was.
    if (mRecording)
        return Record({convert, fold, BuildConvertDataType(readType, type)});

    CUlFastFrameBuffer block;
    if (!block.CreateStatisticsBlock(mShape))
        return false;
    using enum CRowPipeline::Row;
    CRowPipeline chain(*this, *this);
    chain.SetFourthBuffer(block);
    chain.AddStep(TempA, Source, convert);
    // The fold writes to the block and no step writes to this buffer, so its pixels stay
    // unchanged.
    chain.AddStep(Fourth, TempA, fold);
    return chain.Run() && block.GetChannelRange(ranges, true);
}
