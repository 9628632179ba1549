/*
 * Holds the steps that the layout readers share: wording a refusal, counting rows against a stated
 * size, allocating the table, and setting the domain or shaper at the end. Text readers pass
 * around views into the one text they were given, and line numbers are worked out from where such
 * a view points, so a copied line will not do. The same row count serves twice, to refuse a table
 * before its memory is taken and to tell the user how many rows were found. Causes go through
 * SayWhy, which accepts a null target.
 */
#include "engine/look/lut/readers/LutLayouts.h"

#include "engine/foundation/text/TextScanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Kestrine::LutLayouts {
namespace {

/// Enough of a line to recognise it in a message.
constexpr size_t kQuotedLength = 40;

std::string Quoted(std::string_view line)
{
    return line.size() <= kQuotedLength ? fmt::format("\"{}\"", line)
                                        : fmt::format("\"{}...\"", line.substr(0, kQuotedLength));
}

} // namespace

bool SayWhy(std::string* why, std::string cause)
{
    if (why)
        *why = std::move(cause);
    return false;
}

Outcome Refuse(const Options& options, std::string why)
{
    SayWhy(options.why, std::move(why));
    return Outcome::Failed;
}

// Only a refusal pays for finding the line number; the readers keep no count as they go.
Outcome Refuse(const Options& options, std::string_view text, std::string_view line,
               std::string_view why)
{
    return Refuse(options, fmt::format("line {}: {}", LineNumber(text, line), why));
}

bool AreFinite(std::span<const float> values)
{
    return std::ranges::all_of(values, [](float value) { return std::isfinite(value); });
}

// Walks the table and then each sub-LUT behind it. The index counts from 0 within the table where
// the value was found, and does not tell which table that was.
std::optional<size_t> FindNonFinite(const CUl3DLUT& lut)
{
    for (const CUl3DLUT* table = &lut; table; table = table->GetSubLut()) {
        const std::span entries(table->GetTable(), table->GetEntryCount() * CUl3DLUT::kChannels);
        const auto found =
            std::ranges::find_if_not(entries, [](float v) { return std::isfinite(v); });
        // From a float's position to its entry: with four channels, float 9 belongs to entry 2.
        if (found != entries.end())
            return static_cast<size_t>(found - entries.begin()) / CUl3DLUT::kChannels;
    }
    return std::nullopt;
}

size_t LineNumber(std::string_view text, std::string_view line)
{
    // Pointer arithmetic, valid only while `line` points into `text`.
    const std::string_view before = text.substr(0, static_cast<size_t>(line.data() - text.data()));
    // A CR ends a line too, unless an LF follows it.
    size_t breaks = 0;
    for (size_t i = 0; i < before.size(); ++i)
        breaks += before[i] == '\n' || (before[i] == '\r' && text[i + 1] != '\n');
    return breaks + 1;
}

std::string NotARow(std::string_view line)
{
    float rgb[3];
    LineScanner scanner(line);
    // The hint about commas needs a line that fails to read as well as a comma in it. "0.5 0.5"
    // gets the plain message.
    if (!scanner.ReadTriple(rgb) && line.find(',') != line.npos)
        return fmt::format("{} is not three numbers: a decimal comma is not read, write 0.5 "
                           "for 0,5",
                           Quoted(line));
    return fmt::format("{} is not three numbers", Quoted(line));
}

std::string SizeOutOfRange(uint64_t size, bool is3D)
{
    return fmt::format("the size {} is out of range ({} to {})", size, CUl3DLUT::kMinSize,
                       is3D ? CUl3DLUT::kMaxSize3D : CUl3DLUT::kMaxSize1D);
}

size_t CountRows(std::string_view text, size_t atMost)
{
    size_t rows = 0;
    LineReader lines(text);
    // Stopping one past `atMost` lets a caller tell "exactly that many" from "more". With 0, as
    // ReadKeywordCube passes, the answer is 0 or 1: whether any row is left.
    while (rows <= atMost) {
        const std::optional<std::string_view> line = lines.Next();
        if (!line)
            break;
        float rgb[3];
        // Adds 1 for a row and 0 for any other line; remarks and keywords are skipped and do not
        // end the count.
        rows += LineScanner(*line).ReadTriple(rgb);
    }
    return rows;
}

std::string RowsDisagree(std::string_view subject, size_t wanted, size_t held,
                         std::string_view rest)
{
    // With 729 rows wanted, none held and 4913 in `rest`, the limit is 729, the count stops at 730
    // and the message says "more than 729". With 729 already held, the limit is kMostRowsCounted
    // and the other 4184 are counted, which gives 4913.
    const size_t limit = held < wanted ? wanted - held : kMostRowsCounted;
    const size_t more = CountRows(rest, limit);
    return fmt::format("{} gives {} rows, but the file holds {}{}", subject, wanted,
                       more > limit ? "more than " : "", held + std::min(more, limit));
}

bool ResizeForRows(CUl3DLUT& lut, uint32_t size, bool is3D, std::string_view textLeft,
                   std::optional<size_t>* rowsHeld)
{
    constexpr size_t kShortestRow = std::string_view("0 0 0").size();
    // Tables from 64 MiB, cubes of 162 points and more, are counted before they are allocated.
    constexpr size_t kEntriesCountedFirst = size_t{1} << 22;
    if (!CUl3DLUT::IsValidSize(size, is3D))
        return false;
    const size_t entries = CUl3DLUT::CountEntries(size, is3D);
    // A cheap lower bound that leaves out line breaks: 8 entries need at least 40 characters, and
    // 39 are refused.
    if (entries > textLeft.size() / kShortestRow)
        return false;
    if (entries >= kEntriesCountedFirst) {
        // Smaller tables skip this count and leave `rowsHeld` unset, so success does not promise
        // enough rows: the reader still has to count them. Surplus rows pass here too.
        const size_t rows = CountRows(textLeft, entries);
        if (rowsHeld)
            *rowsHeld = rows;
        if (rows < entries)
            return false;
    }
    return lut.Resize(size, is3D);
}

// Turns the file's order into the table's, where red varies fastest. For size 3, position 5 is
// blue 2, green 1, red 0, which is entry 0 + (1 + 2 * 3) * 3 = 21. `position` must be below size
// cubed.
float* BlueFastestEntry(float* cube, size_t size, size_t position)
{
    const size_t blue = position % size;
    const size_t green = position / size % size;
    const size_t red = position / size / size;
    return cube + (red + (green + blue * size) * size) * CUl3DLUT::kChannels;
}

bool SetDomainFromFile(CUl3DLUT& lut, const CUl3DLUT::Rgba& min, const CUl3DLUT::Rgba& max,
                       std::string* why)
{
    std::string cause;
    if (!AreFinite(min) || !AreFinite(max))
        cause = "a bound of the domain is not finite";
    // Stops at the first channel at fault, and equal bounds are refused as well. Alpha is not
    // compared. The LUT's domain is untouched unless all the checks pass.
    for (size_t c = 0; c < 3 && cause.empty(); ++c) {
        if (!(min[c] < max[c]))
            cause =
                fmt::format("the domain's maximum {} is not above its minimum {}", max[c], min[c]);
    }
    if (!cause.empty())
        return SayWhy(why, std::move(cause));
    lut.SetDomain(min, max);
    return true;
}

void AttachShaper(CUl3DLUT& cube, CUl3DLUT shaper)
{
    // Taken from the cube's present size, so any resampling has to come before this call. For 32
    // points, an output of 0 becomes 1/64 and 1 becomes 63/64.
    const float texel = 1.0f / static_cast<float>(cube.GetSize());
    float* entry = shaper.EditTable();
    for (uint32_t i = 0; i < shaper.GetSize(); ++i, entry += CUl3DLUT::kChannels) {
        for (size_t c = 0; c < 3; ++c)
            entry[c] = (1.0f - texel) * entry[c] + 0.5f * texel;
    }
    cube.SetSubLut(std::move(shaper));
    // The same two bounds as the shaper's new range, so its lowest output still meets the cube's
    // first entry and its highest the last.
    cube.SetDomain(0.5f * texel, 1.0f - 0.5f * texel);
}

} // namespace Kestrine::LutLayouts
