// The fast frame buffer's operations that move pixels without scaling them.
#include "engine/framebuffer/Raster.h"
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "engine/framebuffer/fast/recipes/Recipes.h"

using FlipMode = CUlFastFrameBuffer::FlipMode;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;

namespace {

// Modes are sets of bits, so one mode may include both the moving of pixels and the change of a
// flag.
bool Includes(FlipMode mode, FlipMode part)
{
    return (static_cast<uint32_t>(mode) & static_cast<uint32_t>(part)) != 0;
}

// Right and bottom are exclusive, so a rectangle may end exactly at the width or height. The
// widening to 64 bits keeps the comparison signed; against an unsigned width a negative edge would
// count as huge.
bool Contains(const SFastShape& shape, const CUlRect& rect)
{
    return rect.left >= 0 && rect.top >= 0 && rect.right <= int64_t{shape.width} &&
           rect.bottom <= int64_t{shape.height};
}

/// The lowest address of row y of a part of the picture.
uint8_t* RowOfRegion(const CUlFastFrameBuffer& buffer, uint32_t plane, const CUlRect& rect, int y)
{
    const SFastShape& shape = buffer.GetShape();
    // The region counts rows from the top of the picture, GetRow in stored order. In a bottom-up
    // buffer of height 10, row 0 of a region with top 2 is stored row 7.
    const uint32_t row = shape.bottomUp ? shape.height - 1 - (rect.top + y) : rect.top + y;
    // In mirrored storage the region's right edge comes first: with a width of 100, columns 10 to
    // 30 start at stored column 70.
    const size_t column = shape.mirrored ? shape.width - rect.right : rect.left;
    return buffer.GetRow(plane, row) + column * shape.GetBytesPerPixel();
}

// Expects rectangles of equal size inside their buffers, and buffers that differ at most in
// channel order and row direction; CopyRegion checks this. An empty rectangle counts as copied.
bool CopyPixels(const CUlFastFrameBuffer& source, const CUlRect& from, CUlFastFrameBuffer& target,
                const CUlRect& to)
{
    if (from.IsEmpty())
        return true;
    const SFastShape& shape = source.GetShape();
    const Order relation = GetReorderPixelFormat(shape.pixelFormat, target.GetShape().pixelFormat);
    const FastRecipe reorder =
        shape.planar ? FastRecipe() : BuildChannelReorder(relation, shape.dataType);
    // Counts the region's bytes, not the whole row's, since the pixels beside it have to stay.
    const uint32_t bytes = from.Width() * shape.GetBytesPerPixel();
    CUlFastFrameBuffer::CRowPipeline chain(bytes, bytes);
    if (!chain.AddSteps({&reorder, 1}) || !chain.Finalize())
        return false;
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane) {
        for (int y = 0; y < from.Height(); ++y)
            chain.RunRow(RowOfRegion(target, plane, to, y), RowOfRegion(source, plane, from, y));
    }
    return true;
}

// Treats the pixel bytes of all rows as one sequence, leaving out the padding, and cuts it into
// the target's rows. The source must hold at least as many bytes as the target; Reshape checks
// that.
void CopySequence(const CUlFastFrameBuffer& source, CUlFastFrameBuffer& target, uint32_t plane)
{
    const uint32_t fromBytes = source.GetShape().GetRowBytes();
    const uint32_t toBytes = target.GetShape().GetRowBytes();
    for (uint64_t at = 0; at < uint64_t{toBytes} * target.GetHeight();) {
        // A run ends at whichever row ends first. From rows of 6 bytes into rows of 4, twelve
        // bytes go in runs of 4, 2, 2 and 4.
        const uint64_t run = std::min(fromBytes - at % fromBytes, toBytes - at % toBytes);
        std::memcpy(target.GetRow(plane, static_cast<uint32_t>(at / toBytes)) + at % toBytes,
                    source.GetRow(plane, static_cast<uint32_t>(at / fromBytes)) + at % fromBytes,
                    run);
        at += run;
    }
}

} // namespace

// Moving pixels turns the picture, and so does toggling a flag. A mode that includes both changes
// only how the picture is stored, which is how other methods get rid of an unwanted orientation.
// Moving needs pixels; a flag needs only a buffer that is not empty.
bool CUlFastFrameBuffer::Flip(FlipMode vertical, FlipMode horizontal)
{
    if (vertical == FlipMode::None && horizontal == FlipMode::None)
        return true;
    const bool exchanges = Includes(vertical, FlipMode::ByMoving);
    const bool mirrors = Includes(horizontal, FlipMode::ByMoving);
    if (mState == State::Empty || ((exchanges || mirrors) && !HasPixels()))
        return false;

    const COpRecipe exchange = BuildMirror(mShape.dataType, mShape.planar, true, mShape.width);
    const COpRecipe mirror = BuildMirror(mShape.dataType, mShape.planar, false, mShape.width);
    const uint32_t count = mShape.GetRowVectors();
    for (uint32_t plane = 0; (exchanges || mirrors) && plane < mShape.GetPlaneCount(); ++plane) {
        // Rows are handled in pairs from both ends, rounding up so that a middle row is reached: a
        // height of 5 gives 0 with 4, 1 with 3, and 2 with itself.
        for (uint32_t y = 0; y < (mShape.height + 1) / 2; ++y) {
            uint8_t *const near = GetRow(plane, y), *const far =
                                                        GetRow(plane, mShape.height - 1 - y);
            if (mirrors)
                mirror.Run(near, nullptr, count);
            // In the middle of an odd height both pointers are the same row, and mirroring it
            // twice would undo the work.
            if (mirrors && far != near)
                mirror.Run(far, nullptr, count);
            if (exchanges)
                exchange.Run(near, far, count);
        }
    }
    mShape.bottomUp ^= Includes(vertical, FlipMode::ByFlag);
    mShape.mirrored ^= Includes(horizontal, FlipMode::ByFlag);
    return true;
}

// Copies within this buffer when no target is given. Coordinates refer to the picture, whatever
// the storage order of either side.
bool CUlFastFrameBuffer::CopyRegion(const CUlRect& region, CUlFastFrameBuffer* target, int32_t x,
                                    int32_t y)
{
    const CUlRect from = SortCorners(region);
    if (!HasPixels() || !Contains(mShape, from) || x < 0 || y < 0)
        return false;
    CUlRect to{0, 0, from.Width(), from.Height()};
    to.Offset(x, y);
    if (!target)
        target = this;
    // Rows are copied one after another, so an overlap could overwrite pixels that are still to be
    // read.
    if (CUlRect overlap = from; target == this && overlap.Intersect(to))
        return false;

    if (target->mState == State::Empty) {
        // An empty target is made just large enough: 20 columns placed at x = 5 give a width of
        // 25.
        if (!target->CreateAllocated(mShape.WithSize(to.right, to.bottom))) {
            target->Reset();
            return false;
        }
        target->CopyAttributes(*this);
        // Only an offset leaves pixels above or to the left of the copy unwritten; at 0, 0 it
        // covers the whole new buffer.
        if (x != 0 || y != 0)
            target->Clear();
    }
    const SFastShape& other = target->mShape;
    // Channel order and row direction may differ, because CopyPixels allows for them; mirroring
    // may not, because rows are copied without being reversed. A target that only has a shape gets
    // its memory after these checks.
    return Contains(other, to) && other.planar == mShape.planar &&
           other.dataType == mShape.dataType && other.channelLayout == mShape.channelLayout &&
           other.mirrored == mShape.mirrored &&
           (target->IsAllocated() || target->AllocateBuffers()) &&
           CopyPixels(*this, from, *target, to);
}

// Keeps the picture centred, cutting or adding borders on each axis separately. The result is
// stored top-down and not mirrored, except that an unchanged size returns at once and leaves the
// storage alone.
bool CUlFastFrameBuffer::ResizeCanvas(uint32_t width, uint32_t height)
{
    if (width == mShape.width && height == mShape.height)
        return true;
    SFastShape shape = mShape.WithSize(width, height);
    shape.bottomUp = false;
    CUlFastFrameBuffer canvas;
    if (!HasPixels() || !canvas.CreateAllocated(shape))
        return false;
    // If neither side grows, the copy covers the whole canvas and no fill is needed. The border is
    // zero in every channel but alpha, which is one.
    if (width > mShape.width || height > mShape.height) {
        std::array<float, 4> black;
        std::ranges::transform(GetChannelKinds(shape.channelLayout), black.begin(),
                               [](uint32_t kind) { return kind == kKindAlpha; });
        canvas.Fill(kAllChannels, black);
    }

    // Negative where the picture is cut.
    const int32_t x = static_cast<int32_t>(width - mShape.width) / 2;
    // The unsigned difference wraps, and the cast makes it negative again: from 160 to 100 it is
    // -60, so the offset is -30. Columns 30 to 130 are then kept and placed at 0. From 100 to 160
    // all columns are kept and placed at 30.
    const int32_t y = static_cast<int32_t>(height - mShape.height) / 2;
    CUlRect kept{0, 0, static_cast<int32_t>(std::min(width, mShape.width)),
                 static_cast<int32_t>(std::min(height, mShape.height))};
    kept.Offset(std::max(-x, 0), std::max(-y, 0));
    if (!CopyRegion(kept, &canvas, std::max(x, 0), std::max(y, 0)))
        return false;
    // Done only now because CopyRegion needs the same mirroring on both sides.
    if (shape.mirrored)
        canvas.Flip(FlipMode::None, FlipMode::StorageOnly);
    *this = canvas;
    return true;
}

// Fills a target that has a shape but no memory yet. It is replaced only at the end, so a failure
// leaves it as it was.
bool CUlFastFrameBuffer::CopyTo(CUlFastFrameBuffer& target, bool makeUnique, bool flipByFlag) const
{
    if (!HasPixels() || target.mState != State::LaidOut)
        return false;
    const SFastShape& wanted = target.mShape;
    const bool sameFormat = wanted.dataType == mShape.dataType && wanted.planar == mShape.planar &&
                            wanted.channelLayout == mShape.channelLayout &&
                            wanted.pixelFormat == mShape.pixelFormat &&
                            wanted.mirrored == mShape.mirrored;
    // In the same format the copy starts out sharing this buffer's pixels. Otherwise it starts as
    // the target, whose shape and matrices steer the conversion.
    CUlFastFrameBuffer copy = sameFormat ? *this : target;
    if (!sameFormat && !ConvertIntoFloatPlanes(copy))
        return false;

    const bool turns = copy.mShape.bottomUp != wanted.bottomUp;
    // Turning the rows by moving them would also turn this buffer's picture while the memory is
    // shared. Mirroring needs no such care: it can differ only after a conversion, which has
    // produced new planes.
    if ((makeUnique || (turns && !flipByFlag)) && !copy.MakeUnique())
        return false;
    const FlipMode turn = flipByFlag ? FlipMode::ByFlag : FlipMode::StorageOnly;
    copy.Flip(turns ? turn : FlipMode::None,
              copy.mShape.mirrored != wanted.mirrored ? FlipMode::StorageOnly : FlipMode::None);
    target = copy;
    return true;
}

/// The target gets memory, and this buffer's orientation.
bool CUlFastFrameBuffer::ConvertIntoFloatPlanes(CUlFastFrameBuffer& target) const
{
    constexpr auto kFloat = CUlFastDataType::Float32;
    const SFastShape& to = target.mShape;
    const Layout layout = to.channelLayout;
    const bool isYCbCr = mShape.channelLayout == Layout::YCbCrA;
    const bool toYCbCr = layout == Layout::YCbCr || layout == Layout::CbCr;
    if (mShape.planar || (mShape.channelLayout != Layout::RGBA && !isYCbCr) ||
        (mShape.pixelFormat != Order::RGBA && mShape.pixelFormat != Order::BGRA) ||
        (!toYCbCr && layout != Layout::HLS && layout != Layout::HS) || to.dataType != kFloat ||
        (to.pixelFormat != Order::RGB && to.pixelFormat != Order::RG) || to.width != mShape.width ||
        to.height != mShape.height)
        return false;

    // All results are computed from float RGB. The alpha is dropped first, which works because
    // both accepted orders have it last. ConvertLayout does nothing for RGB and applies this
    // buffer's own matrix to YCbCr.
    CUlFastFrameBuffer planes = *this;
    if (!planes.Deinterleave(isYCbCr ? Layout::YCbCr : Layout::RGB) ||
        !planes.ChangeDataType(kFloat) || !planes.ConvertLayout(Layout::RGB))
        return false;
    // The way into YCbCr uses the target's matrix, not this buffer's.
    planes.RunInPlace(toYCbCr ? BuildColourMatrix(target.mColorMatrices[kToYCbCr], Order::RGB,
                                                  Order::RGB, true, layout == Layout::CbCr)
                              : BuildPlaneConvert(layout));
    // HS and CbCr are computed in three planes, with the wanted channels in the first two.
    if (to.GetChannelCount() == 2)
        planes.mPlanes[2] = nullptr;
    planes.SetShape(planes.mShape.WithChannels(true, layout, to.pixelFormat));
    target.TakePixels(planes);
    return true;
}

// Reads the same sequence of pixels with a different row length, as from 6 x 4 to 8 x 3. It may
// drop pixels at the end but never add any; the products are 64 bits wide so that they cannot
// overflow.
bool CUlFastFrameBuffer::Reshape(uint32_t width, uint32_t height)
{
    const SFastShape shape = mShape.WithSize(width, height);
    if (shape == mShape)
        return true;
    if (!HasPixels() || !shape.IsValid() ||
        uint64_t{width} * height > uint64_t{mShape.width} * mShape.height)
        return false;

    const bool unpadded = shape.GetRowBytes() == shape.GetRowStride() &&
                          mShape.GetRowBytes() == mShape.GetRowStride();
    // Relabelling is enough if every pixel already lies where the new shape expects it: with an
    // unchanged width, or with no padding before and after. A buffer that would then be too large
    // for its contents is copied into a smaller one instead.
    if ((width == mShape.width || unpadded) &&
        shape.GetPlaneBytes() * kFastMaxSlack >= mPlanes[0]->GetCapacity()) {
        mShape = shape;
        return true;
    }

    CUlFastFrameBuffer next;
    if (!next.CreateAllocated(shape))
        return false;
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane)
        CopySequence(*this, next, plane);
    TakePixels(next);
    return true;
}
