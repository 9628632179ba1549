// Where the rows and planes of a frame lie. Rows have no padding beyond what their format asks for,
// so an uncompressed sample can be read straight into a frame.
#pragma once

#include "platform/mediatypes/PixelFormat.h"

#include <array>
#include <cstddef>
#include <optional>

namespace zelmediatypes {

constexpr int32_t kLargestFrameSide = 16384;

struct PlaneLayout
{
    size_t offset = 0;
    int32_t rowBytes = 0;
    int32_t rowCount = 0;
};

struct FrameLayout
{
    size_t size = 0;
    int planeCount = 0; ///< 0 for DV, which has a size but no rows.
    std::array<PlaneLayout, 3> planes{};
};

/// Nothing for opaque bytes, and for a side below 1 or above kLargestFrameSide.
std::optional<FrameLayout> GetFrameLayout(PixelFormat format, int32_t width, int32_t height);

/// 0 where a pixel has no whole number of bytes: v210, planar and compressed formats.
int32_t GetBytesPerPixel(PixelFormat format);

} // namespace zelmediatypes
