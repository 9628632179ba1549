// The ".cube" text: keyword lines for size and domain, then a row of three numbers for each entry.
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <cmath>

namespace Kestrine::LutLayouts {
namespace {

bool IsRemark(std::string_view line)
{
    constexpr std::string_view kTitle = "TITLE";
    return line.starts_with('#') || EqualIgnoringCase(line.substr(0, kTitle.size()), kTitle);
}

bool AreFinite(std::span<const float> values)
{
    return std::ranges::all_of(values, [](float value) { return std::isfinite(value); });
}

/// What follows `line`, a view into `text`.
std::string_view After(std::string_view text, std::string_view line)
{
    return text.substr(static_cast<size_t>(line.data() + line.size() - text.data()));
}

Outcome RefuseSecondShape(const Options& options, std::string_view text, std::string_view line)
{
    return Refuse(options, text, line,
                  fmt::format("{} is not read: a second LUT_ line gives a shaper or an input range",
                              line.substr(0, line.find_first_of(" \t"))));
}

} // namespace

Outcome ReadKeywordCube(CUl3DLUT& lut, std::string_view text, const Options& options)
{
    CUl3DLUT::Rgba min{0, 0, 0, 0};
    CUl3DLUT::Rgba max{1, 1, 1, 1};
    float* entry = nullptr;
    uint32_t entriesLeft = 0;
    std::string_view sizeLine;
    const auto wrongCount = [&] {
        return Refuse(options, text, sizeLine,
                      fmt::format("{} gives {} rows, but the file holds {}", sizeLine,
                                  lut.GetEntryCount(), CountRows(After(text, sizeLine))));
    };

    LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.Next()) {
        std::string_view word;
        uint32_t size = 0;
        CUl3DLUT::Rgba row{0, 0, 0, 1};
        if (entry && LineScanner(*line).ReadTriple(row.data())) {
            if (!AreFinite(row))
                return Refuse(options, text, *line, "a value is not finite");
            entry = std::copy(row.begin(), row.end(), entry);
            if (--entriesLeft > 0)
                continue;
            // Rows beyond the count are those of a larger cube, whose size line is wrong.
            if (CountRows(lines.Rest()) > 0)
                return wrongCount();
            return OutcomeOf(SetDomainFromFile(lut, min, max, options.why));
        } else if (LineScanner domain(*line);
                   domain.Expect("DOMAIN_") && domain.Read(word) && domain.ReadTriple(row.data())) {
            const bool isMin = EqualIgnoringCase(word, "MIN");
            if (!isMin && !EqualIgnoringCase(word, "MAX"))
                return Refuse(options, text, *line, fmt::format("DOMAIN_{} is not known", word));
            (isMin ? min : max) = row;
        } else if (LineScanner shape(*line);
                   shape.Expect("LUT_") && shape.Read(word) && shape.Read(size)) {
            // After a second size line the rows would be those of a shaper and then of a cube.
            if (entry)
                return RefuseSecondShape(options, text, *line);
            const bool is3D = EqualIgnoringCase(word, "3D_SIZE");
            sizeLine = *line;
            if (!CUl3DLUT::IsValidSize(size, is3D))
                return Refuse(options, text, *line, SizeOutOfRange(size, is3D));
            if (!ResizeForRows(lut, size, is3D, lines.Rest()))
                return Refuse(options, text, *line,
                              fmt::format("{} gives {} rows, but the file holds {}", *line,
                                          CUl3DLUT::CountEntries(size, is3D),
                                          CountRows(lines.Rest())));
            entry = lut.EditTable();
            entriesLeft = lut.GetEntryCount();
        } else if (entry && line->starts_with("LUT_")) {
            return RefuseSecondShape(options, text, *line);
        } else if (entry && !IsRemark(*line)) {
            return Refuse(options, text, *line, NotARow(*line));
        } else if (!IsRemark(*line))
            break;
    }
    return entry ? wrongCount() : Outcome::OtherLayout;
}

} // namespace Kestrine::LutLayouts
