// One reader for each layout of LUT files, and the steps that they share. Every reader is given an
// empty LUT and may leave it half filled when it does not succeed.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

#include <optional>
#include <string>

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
    /// Where a reader that refuses its file says why, for a person to act on; may be null.
    std::string* why = nullptr;
};

/// Fills `why`, when given, with the cause, and answers false.
bool SayWhy(std::string* why, std::string cause);
/// Failed, with the cause.
Outcome Refuse(const Options& options, std::string why);
/// Failed, with the cause at the line: `line` is a view into `text`.
Outcome Refuse(const Options& options, std::string_view text, std::string_view line,
               std::string_view why);
bool AreFinite(std::span<const float> values);
/// The index of the first entry of the table, or of its shaper, that is not finite.
std::optional<size_t> FindNonFinite(const CUl3DLUT& lut);
/// Counts from 1; `line` is a view into `text`.
size_t LineNumber(std::string_view text, std::string_view line);
/// What is wrong with a line that should have held three numbers.
std::string NotARow(std::string_view line);
/// Why a size is refused: "the size 300 is out of range (2 to 256)".
std::string SizeOutOfRange(uint64_t size, bool is3D);
/// Rows beyond this are not counted: a file of 200 MiB may hold 35 million, which would take
/// seconds to count.
inline constexpr size_t kMostRowsCounted = size_t{1} << 20;
/// The rows that lines of `text` hold, those that begin with three numbers, up to `atMost` + 1.
size_t CountRows(std::string_view text, size_t atMost = kMostRowsCounted);
/// "LUT_3D_SIZE 9 gives 729 rows, but the file holds 4913", where `subject` is "LUT_3D_SIZE 9":
/// `held` rows were read or counted, and `rest` holds more that are counted, exactly up to the
/// rows wanted and beyond them up to kMostRowsCounted.
std::string RowsDisagree(std::string_view subject, size_t wanted, size_t held,
                         std::string_view rest = {});

Outcome ReadBinaryRecord(CUl3DLUT& lut, std::string_view bytes, const Options& options);
Outcome ReadTenBitCube(CUl3DLUT& lut, std::string_view bytes, const Options& options);
Outcome ReadLookXml(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadKeywordCube(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadCommentedCube(CUl3DLUT& lut, std::string_view text, const Options& options);
Outcome ReadIntegerMesh(CUl3DLUT& lut, std::string_view text, const Options& options);
bool ParseColorTransformation(CUl3DLUT& lut, std::string_view text);
/// The name of another program's format that no layout reads, such as "a cineSpace LUT (.csp)",
/// when the text is in one.
std::optional<std::string_view> RecogniseForeignFormat(std::string_view text);

inline constexpr uint32_t kMaxUpsampledTextCube = 128;
inline constexpr uint32_t kMaxShaperSize = 4096;
inline constexpr float kTenBitMax = 1023.0f;

inline Outcome OutcomeOf(bool success)
{
    return success ? Outcome::Read : Outcome::Failed;
}

/// Sizes the LUT for rows of three numbers, unless `textLeft` cannot hold them: a few bytes must
/// not claim a large table, nor a large file cut short take the memory of a whole one. When it
/// counted the rows, `rowsHeld` gets their number.
bool ResizeForRows(CUl3DLUT& lut, uint32_t size, bool is3D, std::string_view textLeft,
                   std::optional<size_t>* rowsHeld = nullptr);

/// The entry that comes `position`-th in a file where blue varies fastest and red slowest.
float* BlueFastestEntry(float* cube, size_t size, size_t position);

/// Refuses bounds that are not finite, or a domain of no width: every input would give one entry.
bool SetDomainFromFile(CUl3DLUT& lut, const CUl3DLUT::Rgba& min, const CUl3DLUT::Rgba& max,
                       std::string* why = nullptr);

/// Puts a shaper whose outputs run from 0 (the cube's first entry) to 1 (its last) in front of a
/// cube of its final size. Both are moved to texel centres, so that renderers can use the shaper's
/// output as the cube's texture coordinate.
void AttachShaper(CUl3DLUT& cube, CUl3DLUT shaper);

} // namespace Kestrine::LutLayouts
