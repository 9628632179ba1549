// The LUT formats of other programs that no layout reads, recognised so that a refusal can name
// them: taken for no format at all, they would leave a person to guess why a good file fails.
#include "engine/foundation/text/Ascii.h"
#include "engine/foundation/text/TextScanner.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Kestrine::LutLayouts {
namespace {

/// Each format shows itself in its first few lines.
constexpr size_t kHeadLines = 8;
/// A CLF's process list may follow an XML declaration and a long comment.
constexpr size_t kXmlHeadBytes = 4096;

using Head = std::vector<std::string_view>;

bool StartsWithWord(std::string_view line, std::string_view word)
{
    return line.size() >= word.size() && EqualIgnoringCase(line.substr(0, word.size()), word) &&
           (line.size() == word.size() || IsOneOf(line[word.size()], kWhiteSpace));
}

bool AnyStartsWithWord(const Head& head, std::string_view word)
{
    return std::ranges::any_of(head,
                               [&](std::string_view line) { return StartsWithWord(line, word); });
}

struct SForeignFormat
{
    const char* name;
    bool (*recognise)(const Head& head, std::string_view text);
};

constexpr std::array kFormats = {
    SForeignFormat{"a cineSpace LUT (.csp)",
                   [](const Head& head, std::string_view) { return head[0] == "CSPLUTV100"; }},
    SForeignFormat{"an spi1d LUT (.spi1d)",
                   [](const Head& head, std::string_view) {
                       return StartsWithWord(head[0], "Version") &&
                              AnyStartsWithWord(head, "Length") &&
                              AnyStartsWithWord(head, "Components");
                   }},
    SForeignFormat{
        "an spi3d LUT (.spi3d)",
        [](const Head& head, std::string_view) { return StartsWithWord(head[0], "SPILUT"); }},
    SForeignFormat{"a Pandora LUT (.m3d)",
                   [](const Head& head, std::string_view) {
                       return AnyStartsWithWord(head, "channels") &&
                              AnyStartsWithWord(head, "values");
                   }},
    SForeignFormat{
        "a vector field LUT (.vf)",
        [](const Head& head, std::string_view) { return head[0].starts_with("#Inventor"); }},
    SForeignFormat{"a Common LUT Format file (.clf)",
                   [](const Head&, std::string_view text) {
                       return text.substr(0, kXmlHeadBytes).find("<ProcessList") !=
                              std::string_view::npos;
                   }},
};

} // namespace

std::optional<std::string_view> RecogniseForeignFormat(std::string_view text)
{
    Head head;
    LineReader lines(text);
    while (head.size() < kHeadLines)
        if (const std::optional<std::string_view> line = lines.Next())
            head.push_back(*line);
        else
            break;
    if (head.empty())
        return std::nullopt;
    for (const SForeignFormat& format : kFormats)
        if (format.recognise(head, text))
            return format.name;
    return std::nullopt;
}

} // namespace Kestrine::LutLayouts
