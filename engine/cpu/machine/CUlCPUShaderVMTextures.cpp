// The shader machine's texture units.
#include "engine/cpu/machine/CUlCPUShaderVM.h"

#include <bit>
#include <cmath>

namespace {

/// Texels are numbered in single precision, which is exact up to here.
constexpr uint64_t kMaxTableTexels = 1 << 24;
constexpr float kNearestMargin = 0.501f;
/// Interpolation stops a hundredth short of the last texel. Graded pictures depend on it.
constexpr float kLinearMargin = 1.01f;

// Builds the lookup data for one axis. A count of 100 gives a nearest limit of 99.499 and a linear
// limit of 98.99. `step` is in bytes and may be negative; `texelStep` is the same distance in
// texels, so 2048 bytes of four-channel floats become 128.
SVMTextureAxis MakeAxis(uint32_t count, ptrdiff_t step, uint32_t channels)
{
    const auto size = static_cast<float>(count);
    // With a single texel there is nowhere to move, so the steps and limits keep their defaults.
    if (count == 1)
        return {.count = count, .size = size};
    // On a very long axis the margins are lost to rounding.
    return {.count = count,
            .size = size,
            .nearestLimit = std::min(size - kNearestMargin, std::nextafter(size, 0.0f)),
            .linearLimit = std::min(size - kLinearMargin, std::nextafter(size - 1, 0.0f)),
            .step = step,
            .texelStep =
                static_cast<float>(step / static_cast<ptrdiff_t>(channels * sizeof(float)))};
}

bool IsBindable(uint32_t unit, uint32_t channels, const void* data)
{
    return unit < CUlCPUShaderVM::kTextureUnitCount && (channels == 1 || channels == 4) && data;
}

} // namespace

bool CUlCPUShaderVM::BindTexture(uint32_t unit, uint32_t width, uint32_t height, uint32_t depth,
                                 uint32_t target, uint32_t channels, const float* data,
                                 bool bottomUp)
{
    // The number is cast unchecked; the overload called here turns away values that name no
    // target.
    return BindTexture(unit, width, height, depth, VMTextureTarget{target}, channels, data,
                       bottomUp);
}

bool CUlCPUShaderVM::BindTexture(uint32_t unit, uint32_t width, uint32_t height, uint32_t depth,
                                 VMTextureTarget target, uint32_t channels, const float* data,
                                 bool bottomUp)
{
    using enum VMTextureTarget;
    if (!IsBindable(unit, channels, data))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const ptrdiff_t texelBytes = channels * sizeof(float);

    if (target == Rectangle) {
        const ptrdiff_t rowBytes = width * texelBytes;
        // The data starts with the bottom row, so the picture starts at the last row in memory and
        // steps backward. With three rows of 64 bytes, the offsets are 128, 64 and 0. A height of
        // 0 skips this and is refused by `BindPicture`.
        if (bottomUp && height > 0)
            bytes += (height - 1) * rowBytes;
        return BindPicture(unit, width, height, channels, bytes, bottomUp ? -rowBytes : rowBytes);
    }

    if (unit == 0 || (target != Table1D && target != Table2D && target != Table3D))
        return false;
    // Sizes that the target does not use are ignored, even if they are 0.
    height = target == Table1D ? 1 : height;
    depth = target == Table3D ? depth : 1;
    // Rows of a 2D table are spaced by a power of two, so a width of 100 takes 128 texels a row
    // and the data must be laid out that way. The other tables are packed.
    const uint64_t pitch = target == Table2D ? std::bit_ceil(uint64_t{width}) : width;
    const uint64_t slice = pitch * height;
    // Dividing the limit avoids a product of three sizes that could overflow; `slice` itself fits
    // in 64 bits. Depth is tested for 0 before it divides.
    if (width == 0 || slice == 0 || depth == 0 || slice > kMaxTableTexels / depth)
        return false;

    mTextures[unit] = {.data = bytes,
                       .x = MakeAxis(width, texelBytes, channels),
                       .y = MakeAxis(height, pitch * texelBytes, channels),
                       .z = MakeAxis(depth, slice * texelBytes, channels),
                       .channels = channels,
                       .target = target};
    return true;
}

bool CUlCPUShaderVM::BindPicture(uint32_t unit, uint32_t width, uint32_t height, uint32_t channels,
                                 const void* topRow, ptrdiff_t rowStep)
{
    // The checks come before the assignment, so a refused picture leaves the unit as it was.
    if (!IsBindable(unit, channels, topRow) || width == 0 || height == 0)
        return false;
    mTextures[unit] = {.data = static_cast<const uint8_t*>(topRow),
                       .x = MakeAxis(width, channels * sizeof(float), channels),
                       .y = MakeAxis(height, rowStep, channels),
                       .z = MakeAxis(1, 0, channels),
                       .channels = channels,
                       .target = VMTextureTarget::Rectangle};
    return true;
}
