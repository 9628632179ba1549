// The fast frame buffer's changes of sample type, channel layout, storage and channel order.
#include "engine/framebuffer/fast/ScratchRows.h"
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;
using Type = CUlFastDataType;

namespace {

// True for packed buffers whose missing chroma ConvertSubsampledToRGBA can fill in. 4:2:0 with
// Float32 samples is turned away because Complete420 runs its widening recipe without asking
// whether there is one.
bool IsConvertibleSubsampled(const SFastShape& shape)
{
    const FastLanes lanes = GetChannelPositions(shape.pixelFormat);
    // Each position modulo 4 becomes one bit, so the two chroma channels pass in either order as
    // long as they fill lanes 1 and 2: 1 << 1 | 1 << 2 is 0b0110. Lanes 0 and 2 would give 0b0101
    // and fail.
    const bool chromaInMiddleLanes = (1 << lanes[1] % 4 | 1 << lanes[2] % 4) == 0b0110;
    return !shape.planar && chromaInMiddleLanes &&
           (shape.channelLayout == Layout::YCbCrA422 ||
            (shape.channelLayout == Layout::YCbCrA420 && shape.dataType != Type::Float32));
}

/// The even stored rows hold the chroma. `finish` leads from completed floats to the target.
bool Complete420(const CUlFastFrameBuffer& source, CUlFastFrameBuffer& target,
                 std::span<const FastRecipe> finish)
{
    const SFastShape& shape = source.GetShape();
    const SFastShape floats = shape.WithDataType(Type::Float32);
    const FastRecipe toFloat = BuildConvertDataType(shape.dataType, Type::Float32);
    const FastRecipe across = BuildInterpolateAlternate(Type::Float32, true, shape.width);
    const FastRecipe down = BuildInterpolateAlternate(Type::Float32, false, shape.width);
    // Rows 0 and 1 take turns holding the completed even rows above and below; row 2 holds the odd
    // row between them.
    const ScratchRows rows(3, floats.GetRowStride());
    CUlFastFrameBuffer::CRowPipeline chain(target.GetShape(), floats);
    if (!rows || !chain.AddSteps(finish) || !chain.Finalize())
        return false;

    const uint32_t count = floats.GetRowVectors();
    // Widens stored row y to floats in a scratch row. An even row also gets its chroma completed
    // across, in place; an odd row waits for `down`, which needs both neighbours.
    const auto read = [&](uint8_t* row, uint32_t y) {
        toFloat.Run(row, source.GetRow(0, y), toFloat.FitCount(shape.GetRowVectors(), count));
        if (y % 2 == 0)
            across.Run(row, row, count);
        return row;
    };
    uint8_t* above = read(rows[0], 0);
    // Each pass writes an even row and the odd row under it. With a height of 5 the passes start
    // at 0, 2 and 4, and the last one stops after row 4.
    for (uint32_t y = 0; y < shape.height; y += 2) {
        // The target may share the source's memory when the sample sizes match, so a row may be
        // written only after it has been read. Row y is already in `above`, and rows y + 1 and y +
        // 2 are read below before their own turn to be written.
        chain.RunRow(target.GetRow(0, y), above);
        if (y + 1 == shape.height)
            break;
        // The next even row goes into whichever of rows 0 and 1 `above` does not occupy. Under the
        // last odd row of an even height there is none, so `above` stands in on both sides: with a
        // height of 4, row 3 takes its chroma from row 2 alone.
        uint8_t* below = y + 2 < shape.height ? read(rows[above == rows[0]], y + 2) : above;
        const std::array<const uint8_t*, 3> three{above, below, read(rows[2], y + 1)};
        down.Run(rows[2], three.data(), count);
        chain.RunRow(target.GetRow(0, y + 1), rows[2]);
        above = below;
    }
    return true;
}

} // namespace

// Samples of equal size are converted where they lie; otherwise a new buffer is filled and takes
// the place of the old one. On failure the shape keeps its old type.
bool CUlFastFrameBuffer::ChangeDataType(Type type)
{
    if (type == mShape.dataType)
        return true;
    const COpRecipe recipe = BuildConvertDataType(mShape.dataType, type);
    if (!IsAllocated() || !recipe)
        return false;
    // For instance UInt16 and Float16, both two bytes: strides and memory stay valid, so only the
    // type label changes, and only once the recipe has run.
    if (GetBytesPerSample(type) == GetBytesPerSample(mShape.dataType)) {
        if (!RunInPlace(recipe))
            return false;
        mShape.dataType = type;
        return true;
    }

    CUlFastFrameBuffer next;
    if (!next.CreateAllocated(mShape.WithDataType(type)))
        return false;
    CRowPipeline chain(next, *this);
    // While recording, the step is handed to Record instead of being run by the chain. Either way
    // the pixels are taken over only after success.
    if (!(mRecording ? Record({recipe}) : chain.AddSteps({&recipe, 1}) && chain.Run()))
        return false;
    TakePixels(next);
    return true;
}

// The channel counts decide the route: equal counts mean a change of colour model, and different
// counts mean choosing planes, or splitting a packed buffer without its alpha. In that last case
// the result is planar.
bool CUlFastFrameBuffer::ConvertLayout(Layout layout, bool keepFloat)
{
    if (layout == mShape.channelLayout)
        return true;
    if (layout == Layout::None || !IsAllocated())
        return false;
    if (GetChannelCount(layout) == mShape.GetChannelCount())
        return ConvertColorModel(layout, keepFloat);
    if (mShape.planar)
        return SelectPlanes(layout);
    // Deinterleave leaves out the last lane when it makes three planes, so alpha has to lie in
    // lane 3 or a colour would be lost.
    return AddsOnlyAlpha(mShape.channelLayout, layout) &&
           PixelFormatLanes(mShape.pixelFormat)[3] == 3 && Deinterleave(layout);
}

// Works between layout families, so that layouts with and without alpha share one path. A pair
// that is not listed, including two layouts of one family, gives false.
bool CUlFastFrameBuffer::ConvertColorModel(Layout layout, bool keepFloat)
{
    const Layout from = GetLayoutFamily(mShape.channelLayout), to = GetLayoutFamily(layout);
    bool converted = false;
    if (from == Layout::RGBA && to == Layout::YCbCrA)
        converted = ApplyColorMatrix(mColorMatrices[kToYCbCr], keepFloat);
    else if (from == Layout::YCbCrA && to == Layout::RGBA)
        converted = ApplyColorMatrix(mColorMatrices[kToRGB], keepFloat);
    else if (from == Layout::RGBA && to == Layout::HLSA && mShape.GetPlaneCount() >= 3)
        converted = ApplyRecipeViaFloat(BuildPlaneConvert(Layout::HLS), layout, keepFloat);
    // The buffer gets the exact layout asked for, not its family, and only after the samples have
    // been changed.
    if (converted)
        Relabel(layout);
    return converted;
}

/// Drops planes, or adds one for alpha.
bool CUlFastFrameBuffer::SelectPlanes(Layout layout)
{
    const uint32_t planeCount = mShape.GetPlaneCount();
    const bool hasAlpha = planeCount == 4;
    if (!HasPixels() || planeCount < 3)
        return false;

    // The choice is made on a copy that refers to the same planes, so a failure leaves this buffer
    // as it was. `key` and `middle` refer to this buffer's array and stay valid while the copy's
    // array is replaced.
    CUlFastFrameBuffer next = *this;
    const Plane& key = mPlanes[GetKeyPlane()];
    const Plane& middle = mPlanes[GetDefaultKeyPlane()];
    // One assignment serves both directions: an existing alpha plane is dropped, and a missing one
    // stays null until it is allocated below.
    if (AddsOnlyAlpha(mShape.channelLayout, layout) || AddsOnlyAlpha(layout, mShape.channelLayout))
        next.mPlanes[3] = nullptr;
    else if (layout == Layout::RawAlpha || layout == Layout::LightnessAlpha)
        next.mPlanes = {hasAlpha == (layout == Layout::RawAlpha) ? key : middle, mPlanes[3]};
    else if (layout == Layout::Raw || (layout > Layout::Raw && !hasAlpha))
        next.mPlanes = {key};
    else if (layout > Layout::Raw)
        next.mPlanes = {layout == Layout::Lightness ? middle : mPlanes[3]};
    else
        return false;

    next.Relabel(layout);
    // Alpha is last in the layouts that have it: plane 3 of four, plane 1 of two. For RGB this
    // looks at plane 2, which is present, so nothing is allocated.
    const uint32_t last = GetChannelCount(layout) - 1;
    if (!next.mPlanes[last] && !next.AllocatePlane(last, kKindAlpha, true))
        return false;
    TakePixels(next);
    return true;
}

// Returns false when the storage is already as asked, so callers compare first, as Rearrange does.
bool CUlFastFrameBuffer::SetPlanar(bool planar)
{
    if (planar == mShape.planar)
        return false;
    if (planar)
        return Deinterleave(mShape.channelLayout);
    const bool hasColours = mShape.GetChannelCount() >= 3;
    // Three or more channels keep their order, widened to four lanes. One or two channels have no
    // order to keep and become RGBA.
    return Interleave(hasColours ? ResizePixelFormat(mShape.pixelFormat, 4) : Order::RGBA,
                      mShape.dataType);
}

/// `layout` is the buffer's own, or that without an alpha which lies in the last lane.
bool CUlFastFrameBuffer::Deinterleave(Layout layout)
{
    const uint32_t planeCount = GetChannelCount(layout);
    const Order format = ResizePixelFormat(mShape.pixelFormat, planeCount);
    CUlFastFrameBuffer next;
    if (!HasPixels() || !next.CreateAllocated(mShape.WithChannels(true, layout, format)))
        return false;

    const COpRecipe split = BuildSplitPlanes(mShape.dataType, planeCount == 3);
    for (uint32_t y = 0; y < mShape.height; ++y) {
        // The plane rows are sorted into the lane order of the packed format, because the split
        // works lane by lane and knows nothing of colours.
        auto lanes = PlaceInLanes(mShape.pixelFormat, next.GetPlaneData(y));
        split.Run(lanes.data(), GetRow(0, y), mShape.GetRowVectors());
    }
    TakePixels(next);
    return true;
}

/// Into the layout's family. A raw plane serves as all three colours.
bool CUlFastFrameBuffer::Interleave(Order format, Type type)
{
    const Layout layout = mShape.channelLayout, family = GetLayoutFamily(layout);
    const SFastShape joined = mShape.WithChannels(false, family, format);
    const ScratchRows rows(3, joined.GetRowStride());
    CUlFastFrameBuffer next;
    if (!HasPixels() || !rows || !next.CreateAllocated(joined.WithDataType(type)))
        return false;

    // The first row is used as zeros without being filled, so it relies on scratch memory that
    // starts out zeroed. Neither it nor the row of ones may be written inside the loop.
    uint8_t *const zeros = rows[0], *const ones = rows[1], *const pixels = rows[2];
    const uint32_t one = EncodeSample(mShape.dataType, 1), vectors = joined.GetRowVectors();
    BuildMaskedSet(RepeatSamples(mShape.dataType, {one, one, one, one}))
        .Run(ones, nullptr, vectors);
    // In these two layouts the absent third channel is filled with one instead of zero. An absent
    // alpha is one in every layout.
    const bool missingIsOne = layout == Layout::HS || layout == Layout::CbCr;

    const COpRecipe join = BuildInterleavePlanes(mShape.dataType, false);
    const COpRecipe convert = BuildConvertDataType(mShape.dataType, type);
    for (uint32_t y = 0; y < mShape.height; ++y) {
        std::array<const uint8_t*, 4> channels;
        std::ranges::transform(GetChannelKinds(family), channels.begin(), [&](uint32_t kind) {
            // The raw bit lets a raw plane answer for any colour. Alpha is looked up without it,
            // so raw samples never end up as opacity.
            const auto plane = FindPlane(kind == kKindAlpha ? kind : kind | kKindRaw);
            return plane ? GetRow(*plane, y) : kind == kKindAlpha || missingIsOne ? ones : zeros;
        });
        uint8_t* const row = next.GetRow(0, y);
        // Each step takes one vector from each of four channels and writes four, hence a quarter
        // of the packed count: 16 vectors need 4 steps. Without a type change the scratch row is
        // skipped.
        join.Run(convert ? pixels : row, PlaceInLanes(format, channels).data(), vectors / 4);
        if (convert)
            convert.Run(row, pixels, convert.FitCount(vectors, next.mShape.GetRowVectors()));
    }
    TakePixels(next);
    return true;
}

// Samples move only in packed storage. For planes, or with `relabelOnly`, just the label changes.
bool CUlFastFrameBuffer::SetPixelFormat(Order format, bool relabelOnly)
{
    if (!IsValidLayoutForPixelFormat(mShape.channelLayout, format))
        return false;
    const bool moves = format != mShape.pixelFormat && !mShape.planar && !relabelOnly;
    if (moves && !RunInPlace(BuildChannelReorder(GetReorderPixelFormat(mShape.pixelFormat, format),
                                                 mShape.dataType)))
        return false;
    mShape.pixelFormat = format;
    return true;
}

/// Storage and order, for a buffer that has its layout.
bool CUlFastFrameBuffer::Rearrange(Order format, bool planar)
{
    // Interleave writes the wanted order directly, which saves a separate reordering pass.
    if (mShape.planar && !planar)
        return Interleave(format, mShape.dataType);
    return (planar == mShape.planar || SetPlanar(true)) && SetPixelFormat(format);
}

bool CUlFastFrameBuffer::ConvertSubsampledToRGBA(Type type, Order format)
{
    const Type from = mShape.dataType;
    const COpRecipe toFloat = BuildConvertDataType(from, Type::Float32);
    const COpRecipe inOwnType = BuildInterpolateAlternate(from, true, mShape.width);
    // Chroma is completed in the source's own type if there is a recipe for that, otherwise after
    // widening, so one of the two interpolation steps is empty.
    const COpRecipe steps[] = {
        inOwnType, toFloat,
        inOwnType ? COpRecipe() : BuildInterpolateAlternate(Type::Float32, true, mShape.width),
        BuildColourMatrix(mColorMatrices[kToRGB], mShape.pixelFormat, format, false),
        BuildConvertDataType(Type::Float32, type)};

    const SFastShape shape = mShape.WithChannels(false, Layout::RGBA, format).WithDataType(type);
    CUlFastFrameBuffer next = *this;
    // With equal sample sizes the result is written over this buffer's own rows under a new shape;
    // otherwise it needs memory of its own.
    if (GetBytesPerSample(type) == GetBytesPerSample(from))
        next.SetShape(shape);
    else if (!next.CreateAllocated(shape))
        return false;

    CRowPipeline chain(next, *this);
    // Complete420 widens and interpolates by itself, so it is given only the last two steps, the
    // matrix and the final type.
    if (!(mShape.channelLayout == Layout::YCbCrA420
              ? Complete420(*this, next, std::span(steps).last(2))
              : chain.AddSteps(steps) && chain.Run()))
        return false;
    TakePixels(next);
    return true;
}

// Chooses the shortest route to the wanted shape. The whole target shape is checked before
// anything changes, but the general route works on this buffer step by step, so after a false its
// earlier steps may have taken effect.
bool CUlFastFrameBuffer::ConvertFormat(Type type, Layout layout, Order format, bool planar)
{
    if (!IsAllocated() || !mShape.WithChannels(planar, layout, format).WithDataType(type).IsValid())
        return false;
    if (!planar && layout == Layout::RGBA && IsConvertibleSubsampled(mShape))
        return HasPixels() && ConvertSubsampledToRGBA(type, format);
    // Joining planes can change order and type in the same pass, so no separate conversion is
    // needed when the family stays the same.
    if (!planar && mShape.planar && layout == GetLayoutFamily(mShape.channelLayout))
        return Interleave(format, type);

    // Samples are moved while they are small, and computed with while they are exact.
    if (GetBytesPerSample(type) > GetBytesPerSample(mShape.dataType))
        return ConvertLayout(layout) && Rearrange(format, planar) && ChangeDataType(type);
    // With a Float32 target the colour model's result stays in floats, which avoids rounding it to
    // the old type only to widen it again.
    return ConvertLayout(layout, type == Type::Float32) && ChangeDataType(type) &&
           Rearrange(format, planar);
}
