// One reader for each layout of LUT files, and the steps that they share. Every reader is given an
// empty LUT and may leave it half filled when it does not succeed.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

namespace Kestrine::LutLayouts {

enum class Outcome
{
    Read,
    Failed,
    OtherLayout
};

struct Options
{
    bool upsample;
    ELutKind kind;
};

Outcome ReadBinaryRecord(CUl3DLUT& lut, std::string_view bytes, const Options& options);
Outcome ReadTenBitCube(CUl3DLUT& lut, std::string_view bytes, const Options& options);
Outcome ReadLookXml(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadKeywordCube(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadCommentedCube(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadIntegerMesh(CUl3DLUT& lut, std::string_view text, const Options& options);
bool ParseColorTransformation(CUl3DLUT& lut, std::string_view text);

inline constexpr uint32_t kMaxUpsampledTextCube = 128;
inline constexpr uint32_t kMaxShaperSize = 4096;
inline constexpr float kTenBitMax = 1023.0f;

inline Outcome OutcomeOf(bool success)
{
    return success ? Outcome::Read : Outcome::Failed;
}

/// Sizes the LUT for rows of three numbers, unless `textLeft` is too short to hold them: a few
/// bytes must not claim a large table.
bool ResizeForRows(CUl3DLUT& lut, uint32_t size, bool is3D, std::string_view textLeft);

/// The entry that comes `position`-th in a file where blue varies fastest and red slowest.
float* BlueFastestEntry(float* cube, size_t size, size_t position);

/// False for bounds that are not finite.
bool SetDomainFromFile(CUl3DLUT& lut, const CUl3DLUT::Rgba& min, const CUl3DLUT::Rgba& max);

/// Puts a shaper whose outputs run from 0 (the cube's first entry) to 1 (its last) in front of a
/// cube of its final size. Both are moved to texel centres, so that renderers can use the shaper's
/// output as the cube's texture coordinate.
void AttachShaper(CUl3DLUT& cube, CUl3DLUT shaper);

} // namespace Kestrine::LutLayouts
