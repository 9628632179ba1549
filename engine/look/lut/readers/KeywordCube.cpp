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

bool IsSizeWord(std::string_view word)
{
    return EqualIgnoringCase(word, "3D_SIZE") || EqualIgnoringCase(word, "1D_SIZE");
}

/// The size of a "LUT_3D_SIZE" or "LUT_1D_SIZE" line, once `scanner` has read the keyword: one
/// whole number and nothing after it. Null, with the cause, otherwise.
std::optional<uint32_t> ReadSize(LineScanner& scanner, std::string_view line, std::string& why)
{
    uint32_t size = 0;
    if (!scanner.Read(size)) {
        why = fmt::format("\"{}\" gives no size: a whole number is wanted", line);
        return std::nullopt;
    }
    if (!scanner.AtEnd()) {
        why = fmt::format("\"{}\" holds more than its size: one whole number is wanted", line);
        return std::nullopt;
    }
    return size;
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
    const auto wrongCount = [&](size_t held, std::string_view rest) {
        return Refuse(options, text, sizeLine,
                      RowsDisagree(sizeLine, lut.GetEntryCount(), held, rest));
    };

    LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.Next()) {
        std::string_view word;
        CUl3DLUT::Rgba row{0, 0, 0, 1};
        if (entry && LineScanner(*line).ReadTriple(row.data())) {
            if (!AreFinite(row))
                return Refuse(options, text, *line, "a value is not finite");
            entry = std::copy(row.begin(), row.end(), entry);
            if (--entriesLeft > 0)
                continue;
            // Rows beyond the count are those of a larger cube, whose size line is wrong.
            if (CountRows(lines.Rest(), 0) > 0)
                return wrongCount(lut.GetEntryCount(), lines.Rest());
            return OutcomeOf(SetDomainFromFile(lut, min, max, options.why));
        } else if (LineScanner domain(*line); domain.Expect("DOMAIN_") && domain.Read(word)) {
            // Three numbers and no more; a row, unlike it, may have text after its three.
            if (!domain.ReadTriple(row.data()) || !domain.AtEnd())
                return Refuse(options, text, *line, NotARow(*line));
            const bool isMin = EqualIgnoringCase(word, "MIN");
            if (!isMin && !EqualIgnoringCase(word, "MAX"))
                return Refuse(options, text, *line, fmt::format("DOMAIN_{} is not known", word));
            (isMin ? min : max) = row;
        } else if (LineScanner shape(*line); shape.Expect("LUT_") && shape.Read(word)) {
            // After a second size line the rows would be those of a shaper and then of a cube;
            // the other LUT_ lines give an input range.
            if (entry || !IsSizeWord(word))
                return RefuseSecondShape(options, text, *line);
            std::string why;
            const std::optional<uint32_t> size = ReadSize(shape, *line, why);
            if (!size)
                return Refuse(options, text, *line, why);
            const bool is3D = EqualIgnoringCase(word, "3D_SIZE");
            sizeLine = *line;
            if (!CUl3DLUT::IsValidSize(*size, is3D))
                return Refuse(options, text, *line, SizeOutOfRange(*size, is3D));
            if (std::optional<size_t> held; !ResizeForRows(lut, *size, is3D, lines.Rest(), &held))
                return Refuse(options, text, *line,
                              RowsDisagree(*line, CUl3DLUT::CountEntries(*size, is3D),
                                           held.value_or(0), held ? "" : lines.Rest()));
            entry = lut.EditTable();
            entriesLeft = lut.GetEntryCount();
        } else if (entry && !IsRemark(*line)) {
            return Refuse(options, text, *line, NotARow(*line));
        } else if (!IsRemark(*line))
            break;
    }
    return entry ? wrongCount(lut.GetEntryCount() - entriesLeft, {}) : Outcome::OtherLayout;
}

} // namespace Kestrine::LutLayouts
