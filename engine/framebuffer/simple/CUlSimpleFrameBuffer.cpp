/*
 * Manages the pixel memory of a simple frame buffer: allocating, sharing, cropping, turning and
 * copying it, and changing its pixel format. `mRaster` holds the buffer, the shape and a table of
 * row addresses, through which most of the pixel loops work. A method that changes the offset,
 * stride, orientation or buffer must therefore call `UpdateRows` before the rows are used again.
 * Operations that cannot work in place build a second frame and hand its raster over with
 * `TakePixels`.
 */
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

#include "engine/foundation/files/CUlFile.h"
#include "engine/framebuffer/color/ColorUtilities.h"
#include "engine/framebuffer/color/ReorderChannels.h"
#include "engine/framebuffer/kernels/ConverterKernels.h"

#include <cstring>
#include <utility>

using namespace Kestrine;

namespace {

constexpr uint8_t kOpaque = 255;

void SetAlphaOfRows(CUlFrameBuffer& frame, uint8_t alpha)
{
    const size_t rowBytes = size_t{frame.GetWidth()} * 4;
    uint8_t* const* rows = frame.GetRows();
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        for (size_t i = 3; i < rowBytes; i += 4)
            rows[y][i] = alpha;
}

} // namespace

CUlSimpleFrameBuffer::CUlSimpleFrameBuffer(bool highResolution) : mHighResolution(highResolution)
{
    AddClassId(GetTypeID());
}

CUlSimpleFrameBuffer::CUlSimpleFrameBuffer(Kestrine::CUlSharedBuffer* buffer, uint32_t width,
                                           uint32_t height, uint32_t bytesPerPixel,
                                           bool topToBottom)
    : CUlSimpleFrameBuffer(false)
{
    mTopToBottom = topToBottom;
    mRaster.Share(buffer);
    uint32_t stride = 0;
    const uint64_t size = ComputeImageSize(width, height, bytesPerPixel, &stride);
    // The room can only be measured once the buffer is shared. A size of 0 covers both an empty
    // picture and a stride beyond 32 bits; these leave the frame without a pixel size, as does a
    // buffer that is too small.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || size == 0 || size > mRaster.GetRoom())
        return;
    mBytesPerPixel = bytesPerPixel;
    mRaster.width = width;
    mRaster.height = height;
    mRaster.lineStride = stride;
    UpdateRows();
}

uint32_t CUlSimpleFrameBuffer::GetTypeID()
{
    return ClassIdOf<CUlSimpleFrameBuffer>();
}

uint64_t CUlSimpleFrameBuffer::ComputeImageSize(uint32_t width, uint32_t height,
                                                uint32_t bytesPerPixel, uint32_t* lineStride)
{
    // Rounds up to a multiple of four: 5 pixels of 3 bytes take 15 bytes and get a stride of 16.
    // The sum is made in 64 bits so that an oversized row is noticed instead of wrapping.
    const uint64_t padded = (uint64_t{width} * bytesPerPixel + 3) / 4 * 4;
    const uint32_t stride = padded <= UINT32_MAX ? static_cast<uint32_t>(padded) : 0;
    if (lineStride)
        *lineStride = stride;
    return uint64_t{stride} * height;
}

bool CUlSimpleFrameBuffer::Allocate(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                    bool topToBottom, uint64_t minimumBufferSize)
{
    uint32_t stride = 0;
    const uint64_t size =
        std::max(ComputeImageSize(width, height, bytesPerPixel, &stride), minimumBufferSize);
    // A stride of 0 is acceptable for a width of 0 only; otherwise it means that the row did not
    // fit in 32 bits.
    const bool possible = (bytesPerPixel == 3 || bytesPerPixel == 4) && (stride != 0 || width == 0);

    mRaster.RewindData();
    if (!possible || (size > mRaster.GetRoom() && !mRaster.NewBuffer(size)) ||
        !mRaster.SetSize(width, height, stride)) {
        mRaster = {};
        return false;
    }
    mBytesPerPixel = bytesPerPixel;
    mTopToBottom = topToBottom;
    UpdateRows();
    return true;
}

void CUlSimpleFrameBuffer::UpdateRows()
{
    mRaster.UpdateRows(mTopToBottom);
}

void CUlSimpleFrameBuffer::SetDataOffset(uint64_t offset)
{
    // Rows that reach past the buffer would be read and written there.
    if (!mRaster.buffer || !mRaster.FitsAt(offset, GetRowBytes()))
        return;
    mRaster.dataOffset = offset;
    UpdateRows();
}

std::unique_ptr<CUlFrameBuffer> CUlSimpleFrameBuffer::Clone() const
{
    auto clone = std::make_unique<CUlSimpleFrameBuffer>(mHighResolution);
    // A frame that was never allocated has a pixel size of 0, which `Allocate` would refuse, so
    // the copy is skipped for it.
    if (mBytesPerPixel != 0 && !CopyTo(*clone, mBytesPerPixel))
        return nullptr;
    clone->MergeProperties(*this);
    return clone;
}

std::unique_ptr<CUlFrameBuffer> CUlSimpleFrameBuffer::CreateNew(uint32_t width, uint32_t height,
                                                                uint32_t bytesPerPixel,
                                                                bool topToBottom) const
{
    auto frame = std::make_unique<CUlSimpleFrameBuffer>();
    if (!frame->Allocate(width, height, bytesPerPixel, topToBottom))
        return nullptr;
    return frame;
}

void CUlSimpleFrameBuffer::Crop(const CUlRect& rect)
{
    if (mRaster.Crop(rect, mBytesPerPixel))
        UpdateRows();
}

void CUlSimpleFrameBuffer::FlipVertical()
{
    // No pixel moves; only the order of the row table changes.
    mTopToBottom = !mTopToBottom;
    UpdateRows();
}

void CUlSimpleFrameBuffer::GetPixel8(uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b,
                                     uint8_t& a) const
{
    r = g = b = a = 0;
    if (!GetConstData() || x >= mRaster.width || y >= mRaster.height)
        return;
    const uint8_t* pixel = mRaster.rows[y] + size_t{x} * mBytesPerPixel;
    const int red = mChannelOrder == ChannelOrder::RGB ? 0 : 2;
    r = pixel[red];
    g = pixel[1];
    b = pixel[2 - red];
    if (HasAlpha())
        a = pixel[3];
}

void CUlSimpleFrameBuffer::ConvertChannelOrder(ChannelOrder order)
{
    const auto reorder = HasAlpha() ? ReorderChannels32 : ReorderChannels24;
    for (uint8_t* row : mRaster.rows)
        reorder(row, order, row, mChannelOrder, mRaster.width);
    mChannelOrder = order;
}

void CUlSimpleFrameBuffer::StripAlpha()
{
    if (!HasAlpha())
        return;
    if (mRaster.IsShared()) {
        // Repacking in place would scramble the picture for the buffer's other holders.
        CUlSimpleFrameBuffer packed;
        if (CopyToRGB(packed))
            TakePixels(packed);
        return;
    }

    uint32_t stride = 0;
    ComputeImageSize(mRaster.width, mRaster.height, 3, &stride);
    const RowKernel pack = ConverterKernels().ConvertRGBA8ToRGB8;
    uint8_t* data = mRaster.GetData();
    // Packing in place has to go from the first row in memory onwards. The new stride is never
    // larger than the old one, as 5 pixels need 16 bytes instead of at least 20, so a packed row
    // ends before the next unread one. Going backwards would overwrite rows not yet packed.
    for (size_t i = 0; i < mRaster.height; ++i)
        pack(data + i * stride, data + i * mRaster.lineStride, mRaster.width);
    mBytesPerPixel = 3;
    mRaster.lineStride = stride;
    UpdateRows();
}

void CUlSimpleFrameBuffer::AlignForFile(const CUlFile& file)
{
    // Rounding 1 up gives the size of one sector.
    if (mRaster.AlignData(static_cast<uint32_t>(file.RoundUpToSector(1)), GetRowBytes()))
        UpdateRows();
}

bool CUlSimpleFrameBuffer::LegalizeNTSC()
{
    const int red = mChannelOrder == ChannelOrder::RGB ? 0 : 2;
    const std::array<int, 3> byteOfChannel{red, 1, 2 - red};
    bool allLegal = true;
    for (uint8_t* row : mRaster.rows)
        for (uint8_t* pixel = row; pixel != row + GetRowBytes(); pixel += mBytesPerPixel) {
            float rgba[4] = {0, 0, 0, 1};
            for (int c = 0; c < 3; ++c)
                rgba[c] = pixel[byteOfChannel[c]] / 255.0f;
            // Only pixels that had to change are written back, so legal ones keep their exact
            // bytes. Adding 0.5 below rounds to the nearest byte value, and alpha is left alone.
            if (LegalizeNTSCColor(rgba))
                continue;
            allLegal = false;
            for (int c = 0; c < 3; ++c)
                pixel[byteOfChannel[c]] = static_cast<uint8_t>(rgba[c] * 255 + 0.5f);
        }
    return allLegal;
}

void CUlSimpleFrameBuffer::Rotate(Rotation mode)
{
    const bool reversed = mode == Rotation::ColumnsFromBottomRight;
    const uint32_t width = mRaster.width;
    const uint32_t height = mRaster.height;
    CUlSimpleFrameBuffer rotated;
    // Width and height trade places, and the room of the old buffer is the minimum for the new
    // one. An unknown mode or a failed allocation leaves the frame unchanged.
    if ((!reversed && mode != Rotation::ColumnsFromTopLeft) ||
        !rotated.Allocate(height, width, mBytesPerPixel, true, GetBufferSize()))
        return;

    // Column i becomes memory row i. In a picture 3 wide and 2 high, the reversed mode fills row 0
    // from column 2, lower pixel first.
    for (uint32_t i = 0; i < width; ++i) {
        const size_t column = size_t{reversed ? width - 1 - i : i} * mBytesPerPixel;
        uint8_t* to = rotated.mRaster.rows[i];
        for (uint32_t j = 0; j < height; ++j, to += mBytesPerPixel)
            std::memcpy(to, mRaster.rows[reversed ? height - 1 - j : j] + column, mBytesPerPixel);
    }
    TakePixels(rotated);
}

// The frame keeps its own orientation, so the table that came with the raster has to be rebuilt.
// `other` is left with an empty raster.
void CUlSimpleFrameBuffer::TakePixels(CUlSimpleFrameBuffer& other)
{
    mRaster = std::exchange(other.mRaster, {});
    mBytesPerPixel = other.mBytesPerPixel;
    UpdateRows();
}

bool CUlSimpleFrameBuffer::CopyTo(CUlFrameBuffer& target, uint32_t bytesPerPixel) const
{
    // The target may be this frame, or another one over its memory.
    Raster source = mRaster;
    // Saved because `Allocate` overwrites the member when the target is this frame.
    const uint32_t sourceBytesPerPixel = mBytesPerPixel;
    // If the target lies on the same memory, the source pixels move to a buffer of their own
    // first, since filling the target would overwrite them.
    if (source.Holds(target.GetConstData()) && !source.MoveToNewBuffer(GetRowBytes()))
        return false;
    source.UpdateRows(mTopToBottom);

    const ChannelOrder order = mChannelOrder;
    if (!target.Allocate(source.width, source.height, bytesPerPixel, mTopToBottom, 0))
        return false;
    target.SetChannelOrder(order);

    const SConverterKernels& kernels = ConverterKernels();
    uint8_t* const* rows = target.GetRows();
    for (uint32_t y = 0; y < source.height && source.width != 0; ++y) {
        if (bytesPerPixel == sourceBytesPerPixel)
            std::memcpy(rows[y], source.rows[y], size_t{source.width} * bytesPerPixel);
        else if (bytesPerPixel == 3)
            kernels.ConvertRGBA8ToRGB8(rows[y], source.rows[y], source.width);
        else
            kernels.ConvertRGB8ToRGBA8(rows[y], source.rows[y], source.width);
    }
    return true;
}

bool CUlSimpleFrameBuffer::CopyToRGBA(CUlFrameBuffer& target, uint8_t alpha) const
{
    // Must be asked before the copy, which may turn this frame itself into a 4-byte one. With an
    // `alpha` of 255 nothing more is done, so the conversion kernel has to fill in opaque pixels.
    const bool hadAlpha = HasAlpha();
    if (!CopyTo(target, 4))
        return false;
    if (!hadAlpha && alpha != kOpaque)
        SetAlphaOfRows(target, alpha);
    return true;
}

bool CUlSimpleFrameBuffer::CopyToRGB(CUlFrameBuffer& target) const
{
    return CopyTo(target, 3);
}

void CUlSimpleFrameBuffer::SetAlpha(uint8_t alpha)
{
    if (HasAlpha())
        SetAlphaOfRows(*this, alpha);
}

void CUlSimpleFrameBuffer::Swap(CUlSimpleFrameBuffer& other)
{
    SwapBaseState(other);
    // The row tables travel with their rasters and go on pointing into the right buffers, so they
    // need no rebuilding.
    std::swap(mRaster, other.mRaster);
    std::swap(mBytesPerPixel, other.mBytesPerPixel);
    std::swap(mHighResolution, other.mHighResolution);
    std::swap(mUserData, other.mUserData);
}
