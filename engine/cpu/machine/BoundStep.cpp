/*
 * Computes one row of a step by cutting it into a middle run, where sideways taps stay inside the
 * pictures, and blocks at the two ends, where they may not. Bind must come first: it stores the
 * kernel, its state and the pictures. ShadeRow then gives the kernel the middle in one call with
 * pointers straight into the pictures, while end blocks go through a padded copy on the stack.
 * Both paths clamp row numbers, so the top and bottom edges repeat too.
 */
#include "engine/cpu/machine/BoundStep.h"

#include "engine/cpu/machine/CUlCPUShaderVM.h"

#include <algorithm>
#include <cstring>

namespace Kestrine {
namespace {

constexpr uint32_t kBlock = kVMBlockPixels;

ptrdiff_t ClampedOffset(const SVMTextureAxis& axis, int64_t position)
{
    return std::clamp<int64_t>(position, 0, axis.count - 1) * axis.step;
}

bool IsPicture(const SVMTexture& texture, uint32_t channels)
{
    return texture.target == VMTextureTarget::Rectangle && texture.channels == channels;
}

template <uint32_t kChannels>
void CopyRepeatingEdges(const uint8_t* row, const SVMTextureAxis& axis, int64_t first,
                        uint32_t count, float* to)
{
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(to + i * kChannels, row + ClampedOffset(axis, first + i),
                    kChannels * sizeof(float));
}

} // namespace

bool BoundStep::Bind(CUlCPUShaderVM& vm, const SNativeKernel& kernel)
{
    mKernel = &kernel;
    // These are copies, so the units can be bound anew for the next step without changing this
    // one.
    mPictures[0] = vm.GetTexture(0);
    mPictures[1] = vm.GetTexture(1);
    NativeKernelBinder binder(vm);
    kernel.Bind(binder, mState);
    return binder.HasAllTables() && IsPicture(mPictures[0], kernel.info.channels) &&
           (!kernel.info.readsSecond || IsPicture(mPictures[1], kVMComponents));
}

void BoundStep::ShadeRow(uint32_t y, uint32_t width, float* output) const
{
    const uint32_t reach = GetReach();
    uint32_t narrowest = width;
    for (int unit = 0; unit < GetPictureCount(); ++unit)
        narrowest = std::min(narrowest, mPictures[unit].x.count);
    // Rounded down because the kernel takes whole blocks. With a width of 100 and a reach of 3, 97
    // becomes 96: x = 0 starts an edge block, 8 to 95 are the interior, and 96 to 99 an edge block
    // of four pixels. The inner min keeps the subtraction from wrapping when a picture is narrower
    // than the reach.
    const uint32_t interiorEnd = (narrowest - std::min(reach, narrowest)) / kBlock * kBlock;

    for (uint32_t x = 0; x < width;) {
        const bool interior = x >= reach && x < interiorEnd;
        const uint32_t count = interior ? interiorEnd - x : std::min(kBlock, width - x);
        float* pixels = output + size_t{x} * kVMComponents;
        if (interior)
            ShadeInterior(x, y, count, pixels);
        else
            ShadeEdgeBlock(x, y, count, pixels);
        x += count;
    }
}

void BoundStep::ShadeInterior(uint32_t x, uint32_t y, uint32_t pixelCount, float* output) const
{
    SStepSpan span{.output = output, .x = x, .y = y, .pixelCount = pixelCount};
    for (int unit = 0; unit < GetPictureCount(); ++unit) {
        const SVMTexture& picture = mPictures[unit];
        for (int dy = -GetReach(); dy <= GetReach(); ++dy)
            span.rows[unit][kMaxStepReach + dy] = reinterpret_cast<const float*>(
                picture.data + ClampedOffset(picture.y, int64_t{y} + dy) + x * picture.x.step);
    }
    mKernel->Shade(mState, span);
}

/// The block runs on a padded copy of its surroundings, so that no kernel has to know of edges.
void BoundStep::ShadeEdgeBlock(uint32_t x, uint32_t y, uint32_t pixelCount, float* output) const
{
    constexpr int kPatchRows = 2 * kMaxStepReach + 1;
    constexpr int kPatchColumns = 2 * kMaxStepReach + kBlock;
    float patch[2][kPatchRows][kPatchColumns * kVMComponents];
    float block[kVMRegisterFloats];

    const int reach = GetReach();
    // The kernel computes a whole block even if fewer pixels are wanted; the surplus stays in
    // `block` and never reaches the output.
    SStepSpan span{.output = block, .x = x, .y = y, .pixelCount = kBlock};
    for (int unit = 0; unit < GetPictureCount(); ++unit) {
        const SVMTexture& picture = mPictures[unit];
        const auto copy =
            picture.channels == 1 ? CopyRepeatingEdges<1> : CopyRepeatingEdges<kVMComponents>;
        for (int dy = -reach; dy <= reach; ++dy) {
            float* row = patch[unit][kMaxStepReach + dy];
            copy(picture.data + ClampedOffset(picture.y, int64_t{y} + dy), picture.x,
                 int64_t{x} - reach, kBlock + 2 * reach, row);
            // Skips the columns left of the block, so that a tap at -reach lands on the first
            // texel copied into this row.
            span.rows[unit][kMaxStepReach + dy] = row + reach * picture.channels;
        }
    }
    mKernel->Shade(mState, span);
    std::memcpy(output, block, pixelCount * kVMComponents * sizeof(float));
}

} // namespace Kestrine
