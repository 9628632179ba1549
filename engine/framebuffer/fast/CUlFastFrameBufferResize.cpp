// How the fast frame buffer gets from one size to another: which steps, and in which order.
#include "engine/framebuffer/fast/recipes/Recipes.h"

using enum CUlFastDataType;

namespace {

/// How often `from` is halved, odd sizes rounding down, until it is `to`.
std::optional<uint32_t> CountHalvings(uint32_t from, uint32_t to)
{
    uint32_t count = 0;
    // From 7 to 1 takes two halvings, by way of 3. From 7 to 2 has no answer, because 3 is
    // followed by 1.
    for (; from > to; from /= 2)
        ++count;
    return from == to ? std::optional(count) : std::nullopt;
}

// Doubles `size` until it reaches `least`: 3 with a least of 10 gives 12. The size must not be
// zero, or the loop would not end.
uint32_t DoubleUntil(uint32_t size, uint32_t least)
{
    while (size < least)
        size *= 2;
    return size;
}

/// The two box levels that a size lies between; they are equal when it is the upper one.
struct SLevels
{
    // Needs wanted to be no larger than full. For 1000 and 300 the levels are 500 and 250, and the
    // upper share is 50 / 250 = 0.2.
    SLevels(uint32_t full, uint32_t wanted) : upper(full)
    {
        while (upper / 2 > wanted)
            upper /= 2;
        lower = upper == wanted ? wanted : upper / 2;
        // Equal levels would divide zero by zero, so they get a fixed share.
        share = upper == lower ? 0.5f : static_cast<float>(wanted - lower) / (upper - lower);
    }

    uint32_t upper, lower;
    float share; ///< Of the upper level.
};

} // namespace

// Works on a copy and takes over its pixels at the end, so a failure part way leaves this buffer
// unchanged. An unchanged size succeeds before any other check is made.
bool CUlFastFrameBuffer::Resize(uint32_t width, uint32_t height, FastFilter minify,
                                FastFilter magnify, bool keepFloat)
{
    if (width == mShape.width && height == mShape.height)
        return true;
    const bool halves = minify == FastFilter::Box || minify == FastFilter::Pyramid;
    if (!HasPixels() || !mShape.WithSize(width, height).IsValid() ||
        (mShape.mirrored && width < mShape.width && halves))
        return false;

    // Every step makes new planes, so these stay as they are until all of them have succeeded.
    CUlFastFrameBuffer work = *this;
    if (!work.ResizeInSteps(width, height, minify, magnify, keepFloat))
        return false;
    TakePixels(work);
    return true;
}

// Chooses the route for a pair of filters. It changes the buffer as it goes and may stop half way,
// which is why Resize calls it on a copy.
bool CUlFastFrameBuffer::ResizeInSteps(uint32_t width, uint32_t height, FastFilter minify,
                                       FastFilter magnify, bool keepFloat)
{
    using enum FastFilter;
    // This and the tests below depend on the order of the filter enumerators around Nearest.
    if (magnify < Nearest)
        return minify == Box && magnify == Box && ResizeByPowersOfTwo(width, height, keepFloat);
    // Half floats are resized as Float32, except when both filters are Nearest and samples are
    // merely picked. The inner call sees Float32 and so does not come back here.
    if (mShape.dataType == Float16 && (minify != Nearest || magnify != Nearest))
        return ChangeDataType(Float32) && ResizeInSteps(width, height, minify, magnify, false) &&
               (keepFloat || ChangeDataType(Float16));

    const bool shrinks = width < mShape.width || height < mShape.height;
    if (shrinks && minify < Nearest)
        return minify == Box && ShrinkByBoxes(width, height, magnify);
    // The pyramid handles the sides that shrink, and the resampling after it those that grow. From
    // 800x100 to 200x400 the way leads through 200x100.
    if (shrinks && minify == Pyramid)
        return ShrinkByPyramid(std::min(width, mShape.width), std::min(height, mShape.height)) &&
               ResampleStep(width, height, magnify, magnify);
    return ResampleStep(width, height, width > mShape.width ? magnify : minify,
                        height > mShape.height ? magnify : minify);
}

bool CUlFastFrameBuffer::ResizeByPowersOfTwo(uint32_t width, uint32_t height, bool keepFloat)
{
    const bool grows = width > mShape.width || height > mShape.height;
    const auto across =
        grows ? CountHalvings(width, mShape.width) : CountHalvings(mShape.width, width);
    const auto down =
        grows ? CountHalvings(height, mShape.height) : CountHalvings(mShape.height, height);
    // Growing must use one factor for both sides and be exact. Going from 3 to 7 fails: 7 halves
    // to 3, but 3 doubles to 6.
    if (!across || !down ||
        (grows && (width != mShape.width << *across || height != mShape.height << *across)))
        return false;

    const CUlFastDataType working = mShape.dataType == Float16 ? Float32 : mShape.dataType;
    const CUlFastDataType last = keepFloat ? working : mShape.dataType;
    for (uint32_t left = std::max(*across, *down); left > 0; --left) {
        // Steps before the last stay in the working type, so a half float result is rounded back
        // once.
        const CUlFastDataType type = left == 1 ? last : working;
        if (!(grows ? DoubleSize(type)
                    : HalveSize(type, mShape.width != width, mShape.height != height)))
            return false;
    }
    return true;
}

/// Halves as long as no pixel is dropped, then enlarges to a size from which halving is exact.
bool CUlFastFrameBuffer::ShrinkByBoxes(uint32_t width, uint32_t height, FastFilter filter)
{
    // A side that grows keeps its present size until the last resampling.
    const uint32_t smallWidth = std::min(width, mShape.width);
    const uint32_t smallHeight = std::min(height, mShape.height);
    const auto halveWhileExact = [&] {
        for (;;) {
            const bool across = mShape.width % 2 == 0 && mShape.width / 2 >= smallWidth;
            const bool down = mShape.height % 2 == 0 && mShape.height / 2 >= smallHeight;
            if (!across && !down)
                return true;
            if (!HalveSize(mShape.dataType, across, down))
                return false;
        }
    };
    if (!halveWhileExact())
        return false;

    // From 1000 to 300, halving stops at 500. The width is then enlarged to 600, which halves
    // exactly to 300.
    const uint32_t largeWidth = DoubleUntil(smallWidth, mShape.width);
    const uint32_t largeHeight = DoubleUntil(smallHeight, mShape.height);
    if ((largeWidth > width || largeHeight > height) &&
        !(ResampleStep(largeWidth, largeHeight, filter, filter) && halveWhileExact()))
        return false;
    // Enlarges a side that has to grow, and returns at once if the size is already right.
    return ResampleStep(width, height, filter, filter);
}

// Shrinks to the two box levels around the wanted size, brings both to that size and blends them.
bool CUlFastFrameBuffer::ShrinkByPyramid(uint32_t width, uint32_t height)
{
    using enum FastFilter;
    const SLevels across(mShape.width, width), down(mShape.height, height);
    // Copied before this buffer is resized, as both levels are made from the full picture.
    CUlFastFrameBuffer lower = *this;
    if (!Resize(across.upper, down.upper, Box, Box, true))
        return false;
    if (across.upper == width && down.upper == height)
        return true;
    if (!lower.Resize(across.lower, down.lower, Box, Box, true) ||
        !lower.Resize(width, height, Bilinear, Bilinear) ||
        !Resize(width, height, Bilinear, Bilinear))
        return false;

    // One weight serves both directions, taken from the side with the larger upper share. A share
    // of 0.2 becomes about 13107 of 65535.
    const auto weight = static_cast<uint16_t>(std::max(across.share, down.share) * UINT16_MAX);
    const COpRecipe blend = BuildRowBlend(mShape.dataType, weight);
    for (uint32_t plane = 0; plane < mShape.GetPlaneCount(); ++plane) {
        const std::array levels{lower.GetRow(plane, 0), GetRow(plane, 0)};
        // The weight belongs to the second entry, the upper level, which also receives the result.
        // The resize just before gave it new planes, so no other buffer's pixels are overwritten.
        // One run covers the whole plane.
        blend.Run(levels[1], levels.data(), mShape.GetPlaneVectors());
    }
    return true;
}

// Resamples this buffer to the size, layout and type that the target already has. The target is
// assigned at the end, so it stays as it was on failure. With makeUnique, both buffers must end up
// with planes of their own.
bool CUlFastFrameBuffer::ResampleInto(FastFilter minify, FastFilter magnify,
                                      CUlFastFrameBuffer& target, bool makeUnique, bool flipByFlag)
{
    const SFastShape wanted = target.mShape;
    if (target.mState == State::Empty || !HasPixels())
        return false;

    CUlFastFrameBuffer work = target;
    work.ReleaseBuffers();
    work.mShape = wanted.WithSize(mShape.width, mShape.height);
    // With equal layouts the copy keeps this buffer's sample type, and the conversion waits until
    // after resizing.
    if (wanted.channelLayout == mShape.channelLayout)
        work.mShape.dataType = mShape.dataType;
    if (!CopyTo(work, false, flipByFlag) ||
        !work.Resize(wanted.width, wanted.height, minify, magnify, wanted.dataType == Float32))
        return false;

    // A conversion in place must not reach this buffer's own pixels.
    const bool convertsInPlace =
        work.mShape.dataType != wanted.dataType &&
        GetBytesPerSample(work.mShape.dataType) == GetBytesPerSample(wanted.dataType);
    if ((convertsInPlace && !work.MakeUnique()) || !work.ChangeDataType(wanted.dataType) ||
        (makeUnique && !(work.MakeUnique() && MakeUnique())))
        return false;
    target = work;
    return true;
}
