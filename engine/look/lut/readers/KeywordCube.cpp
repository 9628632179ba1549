// The ".cube" text: keyword lines for size and domain, then a row of three numbers for each entry.
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

namespace Kestrine::LutLayouts {
namespace {

bool IsRemark(std::string_view line)
{
    constexpr std::string_view kTitle = "TITLE";
    return line.starts_with('#') || EqualIgnoringCase(line.substr(0, kTitle.size()), kTitle);
}

} // namespace

Outcome ReadKeywordCube(CUl3DLUT& lut, std::string_view text, const Options&)
{
    CUl3DLUT::Rgba min{0, 0, 0, 0};
    CUl3DLUT::Rgba max{1, 1, 1, 1};
    float* entry = nullptr;
    uint32_t entriesLeft = 0;

    LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.Next()) {
        std::string_view word;
        uint32_t size = 0;
        CUl3DLUT::Rgba row{0, 0, 0, 1};
        if (entry && LineScanner(*line).ReadTriple(row.data())) {
            entry = std::copy(row.begin(), row.end(), entry);
            if (--entriesLeft == 0)
                return OutcomeOf(SetDomainFromFile(lut, min, max));
        } else if (LineScanner domain(*line);
                   domain.Expect("DOMAIN_") && domain.Read(word) && domain.ReadTriple(row.data())) {
            const bool isMin = EqualIgnoringCase(word, "MIN");
            if (!isMin && !EqualIgnoringCase(word, "MAX"))
                return Outcome::Failed;
            (isMin ? min : max) = row;
        } else if (LineScanner shape(*line);
                   shape.Expect("LUT_") && shape.Read(word) && shape.Read(size)) {
            // After a second size line the rows would be those of a shaper and then of a cube.
            if (entry ||
                !ResizeForRows(lut, size, EqualIgnoringCase(word, "3D_SIZE"), lines.Rest()))
                return Outcome::Failed;
            entry = lut.EditTable();
            entriesLeft = lut.GetEntryCount();
        } else if (!IsRemark(*line))
            break;
    }
    return entry ? Outcome::Failed : Outcome::OtherLayout;
}

} // namespace Kestrine::LutLayouts
