// Track matrices that turn or mirror the picture, as phones and editors write them, put into
// movies that ffmpeg made.
#pragma once

#include "tests/support/Scratch.h"
#include "tests/support_movies/Atoms.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace Testing {

/// The entries a, b, c, d of a track's matrix, which shows the stored (x, y) at
/// (a x + c y + tx, b x + d y + ty).
using Turn = std::array<int, 4>;

constexpr Turn kUpright{1, 0, 0, 1};
/// A phone held upright: the stored top row is shown as the right column.
constexpr Turn kQuarter{0, 1, -1, 0};
constexpr Turn kHalf{-1, 0, 0, -1};
constexpr Turn kThreeQuarters{0, -1, 1, 0};
/// The stored rows are shown as columns, in their order.
constexpr Turn kTransposed{0, 1, 1, 0};
constexpr Turn kMirrored{-1, 0, 0, 1};
constexpr Turn kFlipped{1, 0, 0, -1};
/// The stored rows are shown as columns, from the right and upwards.
constexpr Turn kAntiTransposed{0, -1, -1, 0};

/// Writes the turn, and the translation, into the first track's header of the movie that ffmpeg
/// made (or into the movie's header), leaving every other byte as ffmpeg wrote it.
inline void WriteTurn(const std::filesystem::path& path, const Turn& turn,
                      std::array<int, 2> translation = {0, 0}, int shear = 0, bool ofMovie = false)
{
    std::string bytes = ReadFile(path);
    const size_t header = bytes.find(ofMovie ? "mvhd" : "tkhd");
    ASSERT_NE(header, std::string::npos);
    ASSERT_EQ(bytes.at(header + 4), 0) << "a header of 64-bit times";
    // For a track: after the version, the flags, two dates, the ID, a reserved word, the
    // duration, two more, the layer, the group, the volume and a reserved half-word. For the
    // movie: after the version, the flags, two dates, the time scale, the duration, the rate,
    // the volume and ten reserved bytes.
    const size_t matrix = header + 4 + (ofMovie ? 36 : 40);
    const auto fixed = [](int value) { return BigEndian(uint32_t(value) * 0x10000u, 4); };
    const std::string entries = fixed(turn[0]) + fixed(turn[1] + shear) + BigEndian(0, 4) +
                                fixed(turn[2]) + fixed(turn[3]) + BigEndian(0, 4) +
                                fixed(translation[0]) + fixed(translation[1]) +
                                BigEndian(1u << 30, 4);
    bytes.replace(matrix, entries.size(), entries);
    WriteFile(path, bytes);
}

} // namespace Testing
