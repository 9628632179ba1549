// The single steps of resizing a fast frame buffer: resampling, halving and doubling.
#include "engine/framebuffer/fast/ScratchRows.h"
#include "engine/framebuffer/fast/kernels/ScalingKernels.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using namespace Kestrine;
using enum CUlFastDataType;

namespace {

/// Where the elements of one direction come from, in the kernels' fixed point.
struct SPositions
{
    // Positions are centres of target elements measured in source elements. From 4 to 2 the step
    // is 2.0 and the start 1.0, giving positions 1.0 and 3.0. The maximum lies just under half an
    // element before the end, so that bilinear reading still finds a following row.
    SPositions(uint32_t from, uint32_t to)
        : step(static_cast<uint32_t>(static_cast<double>(from) / to * kPositionOne)),
          start(step / 2), maxPosition(from * kPositionOne - kPositionHalf - 1)
    {}

    uint32_t At(uint32_t index) const
    {
        // The product is formed in 64 bits, so a large index cannot wrap before the limit is
        // applied.
        return static_cast<uint32_t>(
            std::min<uint64_t>(start + uint64_t{index} * step, maxPosition));
    }

    // The order matters: start is initialised from step.
    uint32_t step, start, maxPosition;
};

/// The rows of one source plane at the new width. The last two stay at hand.
class ResampledRows
{
public:
    // Source, recipe and scratch rows are kept by reference and must outlive this object. An empty
    // recipe means that the width does not change.
    ResampledRows(const CUlFastFrameBuffer& source, uint32_t plane, const FastRecipe& across,
                  const ScratchRows& rows, uint32_t count)
        : mSource(source), mPlane(plane), mAcross(across), mRows(rows), mCount(count)
    {}

    // Even and odd rows have a slot each, so two neighbouring rows can be used together. The
    // pointer holds until a row of the same parity is fetched.
    const uint8_t* Get(uint32_t row)
    {
        if (!mAcross)
            return mSource.GetRow(mPlane, row);
        // Records the row and tests for it in one go. A row already in its slot is not resampled
        // again.
        if (std::exchange(mHeld[row % 2], row) != row)
            mAcross.Run(mRows[row % 2], mSource.GetRow(mPlane, row), mCount);
        return mRows[row % 2];
    }

    void Write(uint8_t* destination, uint32_t row)
    {
        // A row that is not held goes straight to the destination, which saves a copy and leaves
        // the slots alone.
        if (mAcross && mHeld[row % 2] != row)
            mAcross.Run(destination, mSource.GetRow(mPlane, row), mCount);
        else
            BuildRowCopy().Run(destination, Get(row), mCount);
    }

private:
    const CUlFastFrameBuffer& mSource;
    uint32_t mPlane;
    const FastRecipe& mAcross;
    const ScratchRows& mRows;
    uint32_t mCount;
    // UINT32_MAX marks a slot that is still empty.
    std::array<uint32_t, 2> mHeld{UINT32_MAX, UINT32_MAX};
};

/// The 12 bits of a fraction as a blend weight. Zero where the samples are too coarse to show it.
SBlendConstants WeightOf(uint32_t fraction, CUlFastDataType type)
{
    // Bytes keep the upper 8 bits of the fraction. Less than 16 of 4096 becomes zero, and the
    // caller then copies a row instead of blending.
    if (type == UInt8)
        fraction &= ~15u;
    // Widens 12 bits to 16 so that the top is reached: 4095 gives 65535 and 2048 gives 32768. The
    // float weight is the fraction divided by 4095.
    return {fraction << 4 | (fraction % 2 * 15), fraction * (1.0f / (kPositionOne - 1))};
}

/// Halves are scaled as floats: this converts rows on their way in and out, where that is needed.
class WorkingType
{
public:
    // The members declared first are used to initialise the later ones, so their order must be
    // kept. An empty conversion recipe means that rows can be used directly.
    WorkingType(const SFastShape& from, const SFastShape& to)
        : type(from.dataType == Float16 ? Float32 : from.dataType),
          sourceVectors(from.WithDataType(type).GetRowVectors()),
          resultVectors(to.WithDataType(type).GetRowVectors()),
          mIn(BuildConvertDataType(from.dataType, type)),
          mOut(BuildConvertDataType(type, to.dataType)),
          mInCount(mIn.FitCount(from.GetRowVectors(), sourceVectors)),
          mOutCount(mOut.FitCount(resultVectors, to.GetRowVectors()))
    {}

    bool Converts() const { return mIn || mOut; }
    size_t GetScratchStride() const
    {
        return size_t{std::max(sourceVectors, resultVectors)} * kFastVectorBytes;
    }

    // Returns the row itself if its type already suits, otherwise the converted copy. The copy
    // lasts until the scratch row is used again.
    const uint8_t* Read(const uint8_t* row, uint8_t* scratch) const
    {
        if (!mIn)
            return row;
        mIn.Run(scratch, row, mInCount);
        return scratch;
    }

    /// Has `recipe` make a row of the result.
    void Write(uint8_t* row, uint8_t* scratch, const FastRecipe& recipe, const void* source,
               uint32_t count) const
    {
        recipe.Run(mOut ? scratch : row, source, count);
        if (mOut)
            mOut.Run(row, scratch, mOutCount);
    }

    const CUlFastDataType type;
    const uint32_t sourceVectors, resultVectors;

private:
    const FastRecipe mIn, mOut;
    const uint32_t mInCount, mOutCount;
};

} // namespace

// Resamples both directions in one pass into a new buffer. Rows are widened or narrowed first, and
// neighbouring ones are then blended or a single one is copied. This buffer changes after the last
// plane is done.
bool CUlFastFrameBuffer::ResampleStep(uint32_t width, uint32_t height, FastFilter horizontal,
                                      FastFilter vertical)
{
    const SFastShape shape = mShape.WithSize(width, height);
    if (!HasPixels() || !shape.IsValid())
        return false;
    if (shape == mShape)
        return true;

    const SPositions xs(mShape.width, width), ys(mShape.height, height);
    const bool resamples = width != mShape.width;
    const bool blends = vertical == FastFilter::Bilinear && height != mShape.height;
    const COpRecipe across = resamples
                                 ? BuildHorizontalResample(shape.dataType, shape.planar, horizontal,
                                                           xs.start, xs.step, xs.maxPosition)
                                 : COpRecipe();
    COpRecipe blend = BuildRowBlend(shape.dataType, 0);
    const ScratchRows scratch(2, shape.GetRowStride());
    CUlFastFrameBuffer next;
    // A missing recipe is an error only for a direction that needs it.
    if ((resamples && !across) || (blends && !blend) || !scratch || !next.CreateAllocated(shape))
        return false;

    const uint32_t count = shape.GetRowVectors();
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane) {
        ResampledRows rows(*this, plane, across, scratch, count);
        for (uint32_t y = 0; y < height; ++y) {
            // Row centres lie at halves, so blending measures from half a row earlier, and the
            // maximum stops this from going below zero. From 2 rows to 4, target row 1 is at 0.75,
            // which becomes row 0 with a fraction of 0.25.
            const uint32_t position =
                blends ? std::max(ys.At(y), kPositionHalf) - kPositionHalf : ys.At(y);
            const uint32_t row = position >> kPositionBits;
            const SBlendConstants weight = WeightOf(position % kPositionOne, shape.dataType);
            // With a zero weight the following row is not touched, which matters for a source of
            // one row, where there is none.
            if (blends && weight.weight != 0) {
                const std::array pair{rows.Get(row), rows.Get(row + 1)};
                blend.SetConstants(weight).Run(next.GetRow(plane, y), pair.data(), count);
            } else {
                rows.Write(next.GetRow(plane, y), row);
            }
        }
    }
    TakePixels(next);
    return true;
}

// Halves one or both directions by averaging, dropping the last column or row of an odd size. A
// conversion of the samples is accepted only if both directions are halved.
bool CUlFastFrameBuffer::HalveSize(CUlFastDataType outputType, bool halveWidth, bool halveHeight)
{
    const SFastShape shape =
        mShape.WithSize(mShape.width >> halveWidth, mShape.height >> halveHeight)
            .WithDataType(outputType);
    const WorkingType work(mShape, shape);
    if (!HasPixels() || (work.Converts() && !(halveWidth && halveHeight)))
        return false;
    if (!halveWidth && !halveHeight)
        return outputType == mShape.dataType;
    const ScratchRows scratch(3, work.GetScratchStride());
    CUlFastFrameBuffer next;
    if (!scratch || !next.CreateAllocated(shape))
        return false;

    // Height alone is an even blend of two rows, width alone works within one row, and both
    // together average two rows at once.
    const COpRecipe halve =
        !halveWidth   ? BuildRowBlend(work.type, kBlendHalf)
        : halveHeight ? BuildHalveTwoRows(work.type, shape.planar)
                      : BuildHorizontalHalveDouble(work.type, shape.planar, false, mShape.width);
    const uint32_t count = halve.FitCount(work.sourceVectors, work.resultVectors);
    // A bottom-up buffer of odd height drops row 0 instead of the last one: of 5 rows it pairs 1
    // with 2 and 3 with 4.
    const uint32_t firstRow = mShape.bottomUp ? mShape.height % 2 : 0;
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane) {
        for (uint32_t y = 0; y < shape.height; ++y) {
            if (halveHeight) {
                const std::array pair{work.Read(GetRow(plane, firstRow + 2 * y), scratch[0]),
                                      work.Read(GetRow(plane, firstRow + 2 * y + 1), scratch[1])};
                work.Write(next.GetRow(plane, y), scratch[2], halve, pair.data(), count);
            } else {
                halve.Run(next.GetRow(plane, y), GetRow(plane, y), count);
            }
        }
    }
    TakePixels(next);
    return true;
}

// Doubles both directions. Inner target rows take three quarters of the nearer source row and one
// quarter of the other.
bool CUlFastFrameBuffer::DoubleSize(CUlFastDataType outputType)
{
    const SFastShape shape =
        mShape.WithSize(2 * mShape.width, 2 * mShape.height).WithDataType(outputType);
    const WorkingType work(mShape, shape);
    const ScratchRows scratch(3, work.GetScratchStride());
    CUlFastFrameBuffer next;
    if (!HasPixels() || !scratch || !next.CreateAllocated(shape))
        return false;

    const COpRecipe across =
        BuildHorizontalHalveDouble(work.type, shape.planar, true, mShape.width);
    const COpRecipe down = BuildRowBlend(work.type, kBlendThreeQuarters);
    const COpRecipe copy = BuildRowCopy();
    const uint32_t acrossCount = across.FitCount(work.sourceVectors, work.resultVectors);
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane) {
        const auto write = [&](uint32_t y, const COpRecipe& recipe, const void* source) {
            work.Write(next.GetRow(plane, y), scratch[2], recipe, source, work.resultVectors);
        };
        for (uint32_t y = 0; y < mShape.height; ++y) {
            // The two slots swap roles with the parity of y, so the previous row is kept without
            // being copied.
            uint8_t *const current = scratch[y % 2], *const previous = scratch[1 - y % 2];
            // The third scratch row holds the converted input here and is free again before
            // `write` needs it for output.
            across.Run(current, work.Read(GetRow(plane, y), scratch[2]), acrossCount);
            if (y == 0) {
                write(0, copy, current);
            } else {
                // The second entry gets the three quarters. Row 2y - 1 is nearer to the previous
                // source row and row 2y to the current one.
                write(2 * y - 1, down, std::array{current, previous}.data());
                write(2 * y, down, std::array{previous, current}.data());
            }
            // The outermost rows have one neighbour and are plain copies. A source of one row
            // gives two of them.
            if (y + 1 == mShape.height)
                write(2 * y + 1, copy, current);
        }
    }
    TakePixels(next);
    return true;
}
