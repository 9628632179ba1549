// Mirroring a complex frame, and drawing one on another.
#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/samples/FloatPixelCodec.h"

#include <algorithm>
#include <cstring>

namespace Kestrine {
namespace {

/// One row's share of a drawing: `count` pixels from column `fromX` to column `toX`.
struct Run
{
    uint8_t* to;
    const uint8_t* from;
    uint32_t toX;
    uint32_t fromX;
    uint32_t count;
};

void CopyRun(const Run& run, size_t bytesPerPixel)
{
    // A column times the bytes per pixel finds a pixel only if each one fills whole bytes, so
    // DrawFrame keeps packed formats off this path.
    std::memmove(run.to + run.toX * bytesPerPixel, run.from + run.fromX * bytesPerPixel,
                 run.count * bytesPerPixel);
}

/// Both formats have 8 bits, and both or neither have colour.
void FadeByteRun(const Run& run, const SFrameBufferFormat& toFormat,
                 const SFrameBufferFormat& fromFormat, float opacity)
{
    constexpr int kLeastVisibleWeight = 2;
    // An opacity of 0.5 becomes 128 of 256, and 1.0 becomes 256, which lands exactly on the target
    // below. Under 2/256 the row stays as it is.
    const int weight = static_cast<int>(ClampToUnit(opacity) * 256);
    if (weight < kLeastVisibleWeight)
        return;

    const size_t toBytes = toFormat.GetBytesPerPixel();
    const size_t fromBytes = fromFormat.GetBytesPerPixel();
    const bool exchange = toFormat.HasColor() && toFormat.channelOrder != fromFormat.channelOrder;
    uint8_t* to = run.to + run.toX * toBytes;
    const uint8_t* from = run.from + run.fromX * fromBytes;
    for (uint32_t i = 0; i < run.count; ++i, to += toBytes, from += fromBytes)
        for (size_t c = 0; c < toBytes; ++c) {
            // `2 - c` exchanges red and blue and leaves green alone; alpha is not exchanged. A
            // destination alpha with no source alpha fades towards opaque, and a source alpha with
            // no destination alpha is left out.
            const int target = c < fromBytes ? from[exchange && c < 3 ? 2 - c : c] : 255;
            // From 100 towards 200 at weight 128 this gives 100 + (12800 >> 8) = 150. The shift
            // rounds down for negative differences too, and with a weight of at most 256 the
            // result stays between the old value and the target.
            to[c] = static_cast<uint8_t>(to[c] + ((target - to[c]) * weight >> 8));
        }
}

void FadeFloatRun(const Run& run, const FloatPixelCodec& toCodec, const FloatPixelCodec& fromCodec,
                  float opacity)
{
    constexpr uint32_t kBlockPixels = 128;
    alignas(64) float below[kBlockPixels * kFloatsPerPixel] = {};
    alignas(64) float above[kBlockPixels * kFloatsPerPixel] = {};
    for (uint32_t done = 0, count = 0; done < run.count; done += count) {
        count = std::min(kBlockPixels, run.count - done);
        // At full opacity the source goes straight into `below`, the block that is written, and
        // the destination is not read.
        fromCodec.Read(run.from, run.fromX + done, count, opacity == 1.0f ? below : above);
        if (opacity != 1.0f) {
            toCodec.Read(run.to, run.toX + done, count, below);
            MemoryKernels().LerpFloatRow(below, above, count * kFloatsPerPixel, opacity);
        }
        toCodec.Write(run.to, run.toX + done, count, below);
    }
}

} // namespace

bool CUlComplexFrameBuffer::MirrorHorizontal()
{
    const size_t bytes = GetBytesPerPixel();
    if (bytes == 0)
        return false;
    if (GetWidth() < 2)
        return true;
    if (!MakeUnique())
        return false;

    const size_t lastPixel = (GetWidth() - 1) * bytes;
    // With five pixels of 4 bytes the swaps pair offsets 0 and 16, then 4 and 12; both pointers
    // then meet at 8 and the middle pixel stays.
    for (uint8_t* row : mRaster.rows)
        for (uint8_t *left = row, *right = row + lastPixel; left < right; right -= bytes) {
            std::swap_ranges(left, left + bytes, right);
            left += bytes;
        }
    mPipeline.AppendText("Mirrored horizontally");
    return true;
}

void CUlComplexFrameBuffer::DrawFrame(const CUlComplexFrameBuffer& source, CUlPoint position,
                                      const CUlRect* clip, float opacity, const void* reserved)
{
    // Drawn on itself, a frame could read rows it has just overwritten, so a copy serves as the
    // source.
    if (&source == this)
        return DrawFrame(CUlComplexFrameBuffer(source), position, clip, opacity, reserved);

    CUlRect area = GetDrawableArea(clip);
    // MakeUnique comes before the loop takes any row pointers, so that frames sharing these pixels
    // do not see the drawing.
    if (reserved || !CutToPlacement(area, position, source.GetWidth(), source.GetHeight()) ||
        !MakeUnique() || opacity == 0.0f)
        return;

    const SFrameBufferFormat& from = source.mFormat;
    const bool copies = opacity == 1.0f && from == mFormat && !mFormat.IsPacked();
    const bool fadesBytes = from.precision == SamplePrecision::Int8 &&
                            mFormat.precision == SamplePrecision::Int8 &&
                            from.HasColor() == mFormat.HasColor();
    const FloatPixelCodec toCodec(mFormat);
    const FloatPixelCodec fromCodec(from);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // The area is in this frame's coordinates, and subtracting the position gives the
        // source's: at position -10, column 0 shows source column 10. The 64-bit step keeps the
        // subtraction from overflowing.
        const Run run{mRaster.rows[y], source.mRaster.rows[int64_t{y} - position.y],
                      static_cast<uint32_t>(area.left),
                      static_cast<uint32_t>(int64_t{area.left} - position.x),
                      static_cast<uint32_t>(area.right - area.left)};
        if (copies)
            CopyRun(run, GetBytesPerPixel());
        else if (fadesBytes)
            FadeByteRun(run, mFormat, from, opacity);
        else
            FadeFloatRun(run, toCodec, fromCodec, opacity);
    }
}

} // namespace Kestrine
