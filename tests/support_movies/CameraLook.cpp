/*
 * Builds the bytes of a camera's 3D look-up table and the keyed values that carry them.
 */
#include "tests/support_movies/CameraLook.h"

#include <bit>

namespace Testing {

std::array<uint16_t, 3> GetEntry(const CameraLut& lut, uint32_t r, uint32_t g, uint32_t b)
{
    // The default weights sum to at most 65535 per channel, so the far corner still fits 16 bits.
    // With size 3, the point (1, 0, 2) gives (50000 + 11070) / 2 = 30535 for the first. `size`
    // must be at least 2.
    if (lut.entry)
        return lut.entry(r, g, b);
    const auto mix = [&](uint32_t red, uint32_t green, uint32_t blue) {
        return uint16_t((red * r + green * g + blue * b) / (lut.size - 1));
    };
    return {mix(50000, 10000, 5535), mix(3000, 45000, 9000), mix(7000, 1000, 30000)};
}

std::string CameraLutBlock(const CameraLut& lut)
{
    std::string block = U32(lut.headerSize) + "ALOK" + Zeros(4) + U32(lut.divisor) +
                        U32(std::bit_cast<uint32_t>(lut.scale)) +
                        U32(std::bit_cast<uint32_t>(lut.offset)) + U16(lut.size);
    // The fields fill 26 bytes; zeros pad them to `headerSize`, and a smaller one would cut them
    // off.
    block.resize(lut.headerSize);
    // Blue runs fastest and red slowest. Size 3 gives 27 points of 6 bytes.
    for (uint32_t r = 0; r < lut.size; ++r)
        for (uint32_t g = 0; g < lut.size; ++g)
            for (uint32_t b = 0; b < lut.size; ++b)
                for (const uint16_t value : GetEntry(lut, r, g, b))
                    block += U16(value);
    return block;
}

std::vector<KeyedValue> CameraLookValues(const std::string& block, const std::string& burnedIn)
{
    return {{"com.arri.camera.LookFileBurnedIn", burnedIn},
            {"com.arri.camera.look.lut3d_with_cdl", block, 0}};
}

} // namespace Testing
