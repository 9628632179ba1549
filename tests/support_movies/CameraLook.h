// The metadata in which a camera records its look.
#pragma once

#include "tests/support_movies/TestMovie.h"

#include <functional>

namespace Testing {

struct CameraLut
{
    uint32_t size = 3;
    uint32_t divisor = 65535;
    float scale = 1;
    float offset = 0;
    uint32_t headerSize = 32;
    /// The stored values at a point of the lattice. By default no two axes or channels are alike.
    std::function<std::array<uint16_t, 3>(uint32_t r, uint32_t g, uint32_t b)> entry;
};

/// The types of a metadata item's data that the QuickTime file format names, and one that it
/// does not. Of them our parser takes only UTF-8 (1) as text.
inline constexpr uint32_t kMetadataTypes[] = {0,  1,  2,  3,  4,  5,  13, 14, 21,
                                              22, 23, 24, 27, 28, 65, 66, 67, 70,
                                              71, 72, 74, 75, 76, 77, 78, 79, 0xFFFF};

std::array<uint16_t, 3> GetEntry(const CameraLut& lut, uint32_t r, uint32_t g, uint32_t b);
std::string CameraLutBlock(const CameraLut& lut);
/// For TestMovie::keyedValues.
std::vector<KeyedValue> CameraLookValues(const std::string& block,
                                         const std::string& burnedIn = "No");

} // namespace Testing
