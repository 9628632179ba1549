// The curves that all formats start from, and the two formats that are tables.
#include "engine/look/lut/transformation/CurveFormats.h"

#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <algorithm>

namespace CurveFormats {
namespace {

using Kestrine::LineReader;

constexpr uint32_t kMaxTableEntries = 1024;
constexpr uint32_t kMaxValue = 65535;

using Columns = std::array<std::vector<uint32_t>, kColourChannels>;

void SetIdentity(CUlAnimation& curve)
{
    curve.SetAnimationKey(0.0, 0.0);
    curve.SetAnimationKey(1.0, 1.0);
}

/// Makes curves of whole numbers, taken for 8, 10 or 16 bits by the largest among them.
Curves Normalise(const Columns& columns, double lastInput)
{
    // Each column must hold a number, since std::ranges::max has no result for an empty one, and
    // lastInput must be above 0 to divide by. Both callers see to that.
    uint32_t largest = 0;
    for (const std::vector<uint32_t>& column : columns)
        largest = std::max(largest, std::ranges::max(column));
    // Neither format states its bit depth, so the numbers decide: a largest of 255 divides by 255,
    // 256 or 1023 by 1023, and 1024 by 65535. One divisor serves all three channels, which keeps
    // their balance.
    const double depth = largest > 1023 ? kMaxValue : largest > 255 ? 1023 : 255;

    Curves curves = CreateCurves();
    for (size_t c = 0; c < kColourChannels; ++c) {
        // With 256 entries lastInput is 255, so entry 51 lies at input 0.2.
        for (size_t k = 0; k < columns[c].size(); ++k)
            curves[c].SetAnimationKey(columns[c][k] / depth, static_cast<double>(k) / lastInput);
    }
    return curves;
}

// Takes the number off the line, so that calls in a row read neighbouring numbers.
bool TakeNumber(CUlString& line, std::string_view delimiters, uint32_t& value, uint32_t min,
                uint32_t max)
{
    CUlString token;
    return line.ExtractToken(delimiters, token) && token.ToUInt(value, min, max);
}

/// Fills `why`, when given, and fails.
bool Refuse(std::string* why, std::string_view text, std::string_view line, std::string_view cause)
{
    if (why)
        *why = fmt::format("a LUT: table, line {}: {}",
                           Kestrine::LutLayouts::LineNumber(text, line), cause);
    return false;
}

/// A text that is no table fails quietly, and one with a damaged header says why.
bool ReadTableHeader(std::string_view text, LineReader& lines, uint32_t& channels,
                     uint32_t& entries, std::string* why)
{
    constexpr std::string_view kDelimiters = " \t:";
    std::optional<std::string_view> line = lines.Next();
    while (line && line->starts_with('#'))
        line = lines.Next();
    CUlString header = line.value_or("");
    CUlString word;
    if (!header.ExtractToken(kDelimiters, word) || !word.EqualsNoCase("LUT"))
        return false;
    if (!TakeNumber(header, kDelimiters, channels, 1, kColourChannels))
        return Refuse(why, text, *line, "the channels must be 1 to 3");
    if (!TakeNumber(header, kDelimiters, entries, 1, kMaxTableEntries))
        return Refuse(why, text, *line, "the entries must be 1 to 1024");
    return true;
}

bool ReadTableValue(std::string_view text, LineReader& lines, uint32_t& value, std::string* why)
{
    while (const std::optional<std::string_view> line = lines.Next()) {
        if (CUlString token; CUlString(*line).ExtractToken("# \t", token))
            return token.ToUInt(value, 0, kMaxValue) ||
                   Refuse(why, text, *line,
                          fmt::format("\"{}\" is not a whole number 0 to 65535", token.View()));
    }
    // The text ended before a value. `why` stays untouched, by which ReadLutTable tells a short
    // table from a bad number.
    return false;
}

} // namespace

Curves CreateCurves()
{
    Curves curves;
    curves.fill({CUlAnimation::EInterpolation::FiniteDiff, CUlAnimation::EExtrapolation::Slope});
    SetIdentity(curves.back());
    return curves;
}

Curves MakeIdentity()
{
    Curves curves = CreateCurves();
    std::ranges::for_each(curves, SetIdentity);
    return curves;
}

std::optional<Curves> ReadLutTable(std::string_view text, std::string* why)
{
    LineReader lines(text);
    uint32_t channels = 0;
    uint32_t entries = 0;
    if (!ReadTableHeader(text, lines, channels, entries, why))
        return std::nullopt;

    // The entries span the inputs 0 to 1 whatever their count: an 8-bit table has 256.
    Columns columns;
    // Values stand channel after channel: "LUT: 3 256" is followed by 256 for red, then 256 for
    // green, then 256 for blue.
    for (size_t c = 0; c < channels; ++c) {
        columns[c].resize(entries);
        for (uint32_t& value : columns[c]) {
            if (!ReadTableValue(text, lines, value, why)) {
                // An empty `why` means that no bad number was reported, so the caller must pass in
                // an empty string to get this message.
                if (why && why->empty())
                    *why = fmt::format("a LUT: table of {} channels of {} entries, cut short",
                                       channels, entries);
                return std::nullopt;
            }
        }
        if (entries == 1)
            columns[c].push_back(columns[c].back()); // a constant curve needs two keys
    }
    // Missing channels repeat the last one read: a single channel serves all three colours, and
    // with two, blue follows green.
    std::fill(columns.begin() + channels, columns.end(), columns[channels - 1]);
    // The size is taken after the doubling above; entries - 1 would divide by 0 for a table of one
    // entry.
    return Normalise(columns, static_cast<double>(columns.front().size() - 1));
}

std::optional<Curves> ReadIntegerTable(std::string_view text)
{
    Columns columns;
    LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.Next()) {
        CUlString row = *line;
        for (std::vector<uint32_t>& column : columns) {
            // emplace_back adds a 0 that TakeNumber then fills, so the columns grow in step.
            if (!TakeNumber(row, " \t", column.emplace_back(), 0, kMaxValue))
                return std::nullopt;
        }
        // A fourth item on the line refuses the whole text.
        if (!row.IsEmpty())
            return std::nullopt;
    }
    const size_t rows = columns.front().size();
    // One row would make the last input 0, and no rows would leave Normalise without a largest
    // number.
    if (rows < 2)
        return std::nullopt;
    return Normalise(columns, static_cast<double>(rows - 1));
}

} // namespace CurveFormats
