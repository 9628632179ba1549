// One asymmetric cube, written in each of the file layouts, and small helpers around LUTs.
#pragma once

#include "engine/look/lut/readers/ParseLutFile.h"

#include <gmock/gmock.h>

namespace LutFixtures {

using Kestrine::CUl3DLUT;
using Kestrine::ELutKind;
using Rgb = std::array<float, 3>;

/// The cube's entries are 10-bit values, so that every layout holds them exactly.
inline constexpr uint32_t kCubeSize = 5;

std::string BinaryRecord(std::string_view magic = "ZQR3");
std::string TenBitCube(bool bigEndian);
std::string LookExport();
std::string KeywordCube(std::string_view domainLines = "");
/// `inputRows` are the five rows of the input LUT.
std::string CommentedCube(std::string_view inputRows);
/// The rows behind `header`, with 1023 scaled to `white`.
std::string IntegerMesh(std::string_view header, uint32_t white = 1023);

/// `bytes` with a little-endian word replaced.
std::string Patched(std::string bytes, size_t offset, uint32_t word);
/// `text` with the first `from` replaced; it must occur.
std::string Replaced(std::string text, std::string_view from, std::string_view to);

/// An empty LUT if the bytes are refused.
CUl3DLUT Parse(std::string_view bytes, bool upsample = false, ELutKind kind = ELutKind::Any);
Rgb Sampled(const CUl3DLUT& lut, Rgb input);
std::vector<float> Entries(const CUl3DLUT& lut);

inline auto IsNear(Rgb expected, float tolerance = 1e-6f)
{
    return testing::Pointwise(testing::FloatNear(tolerance), expected);
}

} // namespace LutFixtures
