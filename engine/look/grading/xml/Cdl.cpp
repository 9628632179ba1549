#include "engine/look/grading/xml/Cdl.h"

#include "engine/settings/storage/CUlStorageXMLFile.h"

#include <fmt/format.h>

#include <cfloat>

namespace Kestrine {
namespace {

/// A value of the correction, by its element in either of the node names that files use: the
/// ASC's schema has SOPNode and SatNode, its example files ASC_SOP and ASC_SAT.
struct SCdlValue
{
    const char* element;
    const char* nodes[2];
    const char* parameter;
    const char* neutral;
    size_t count;
    /// The smallest value that grades, and whether it may be that value itself. The largest is
    /// that of single precision, in which the engine grades.
    double least;
    bool leastIncluded;
    const char* range;
};

constexpr SCdlValue kValues[] = {
    {"Slope", {"SOPNode", "ASC_SOP"}, "slope", "1", 3, 0, true, "0 to 3.4e38"},
    {"Offset", {"SOPNode", "ASC_SOP"}, "offset", "0", 3, -FLT_MAX, true, "-3.4e38 to 3.4e38"},
    {"Power", {"SOPNode", "ASC_SOP"}, "power", "1", 3, 0, false, "above 0, up to 3.4e38"},
    {"Saturation", {"SatNode", "ASC_SAT"}, "saturation", "1", 1, 0, true, "0 to 3.4e38"},
};
constexpr const char* kComponents[] = {".x", ".y", ".z"};

/// Empty when the document has none.
std::string_view FindFirstCorrection(std::string_view document)
{
    constexpr std::string_view kEndTag = "</ColorCorrection>";
    const size_t start =
        std::min(document.find("<ColorCorrection "), document.find("<ColorCorrection>"));
    const size_t end = document.find(kEndTag, start);
    return end == document.npos ? "" : document.substr(start, end + kEndTag.size() - start);
}

/// Such as "<cdl:Slope>", which the XML reader does not take.
bool HasPrefixedElement(std::string_view text)
{
    for (size_t at = text.find('<'); at != text.npos; at = text.find('<', at + 1)) {
        const std::string_view name =
            text.substr(at + 1, text.find_first_of(" \t\r\n/>", at) - at - 1);
        if (name.find(':') != name.npos)
            return true;
    }
    return false;
}

/// The element's name without its path and namespace prefix.
std::string_view LocalName(std::string_view path)
{
    path.remove_prefix(path.find_last_of(".:") + 1);
    return path;
}

/// The text of the value's element, or empty. Fills `why` when the correction holds the value
/// where it is not read, which would apply half a correction.
CUlString FindValueText(const CUlStorageXMLFile& values, const SCdlValue& value, std::string& why)
{
    for (const char* node : value.nodes) {
        if (CUlString text = values.GetString(CUlString(node) + "." + value.element, {});
            !text.IsEmpty())
            return text;
    }
    for (uint32_t i = 0; i < values.GetValueCount(); ++i) {
        const std::string_view path = values.GetValueNameAt(i)->View();
        if (EqualIgnoringCase(LocalName(path), value.element))
            why = fmt::format("its {} stands in \"{}\", which is not read: write it inside {}",
                              value.element, path, value.nodes[0]);
    }
    return {};
}

/// Takes the next number off the list; one that is missing is neutral.
bool StoreNextNumber(CUlShaderParamStorage& layer, const SCdlValue& value, const char* component,
                     CUlString& numbers, std::string& why)
{
    double number = CUlString(value.neutral).GetDoubleValue();
    CUlString word;
    if (numbers.ExtractToken(kWhiteSpace, word) && !word.ToDouble(number)) {
        why = fmt::format(
            "its {} holds \"{}\", which is not a number{}", value.element, word.View(),
            word.Contains(',') ? ": a decimal comma is not read, write 0.5 for 0,5" : "");
        return false;
    }
    if (number > FLT_MAX || number < value.least ||
        (number == value.least && !value.leastIncluded)) {
        why =
            fmt::format("its {} {} is out of range ({})", value.element, word.View(), value.range);
        return false;
    }
    layer.SetNumber(CUlString(value.parameter) + component, number, value.neutral);
    return true;
}

std::unique_ptr<CUlShaderParamStorage> Refuse(std::string* why, std::string cause)
{
    if (why)
        *why = std::move(cause);
    return nullptr;
}

} // namespace

bool IsCdlPath(const CUlString& text)
{
    return text.EndsWith(".cc", false) || text.EndsWith(".cdl", false);
}

std::unique_ptr<CUlShaderParamStorage> ReadCdl(const CUlString& textOrPath, std::string* why)
{
    CUlString document = textOrPath;
    if (IsCdlPath(textOrPath) && !document.LoadFromFile(textOrPath, false))
        return Refuse(why, "cannot be read");
    const std::string_view correction = FindFirstCorrection(document);
    if (correction.empty())
        return Refuse(why, {});
    CUlString text = "<?xml version=\"1.0\" ?>\n" + CUlString(correction);
    CUlStorageXMLFile values(&text, "ColorCorrection", false);
    if (!values.Load())
        return Refuse(why, HasPrefixedElement(correction)
                               ? "a colour decision list whose elements carry namespace "
                                 "prefixes, which are not read"
                               : "a colour decision list whose ColorCorrection is not "
                                 "well-formed XML");

    auto layer = std::make_unique<CUlShaderParamStorage>(ShaderName::kCdl);
    std::string cause;
    for (const SCdlValue& value : kValues) {
        CUlString numbers = FindValueText(values, value, cause);
        for (size_t i = 0; i < value.count && cause.empty(); ++i) {
            StoreNextNumber(*layer, value, value.count > 1 ? kComponents[i] : "", numbers, cause);
        }
        if (!cause.empty())
            return Refuse(why, "a colour decision list, " + cause);
    }
    return layer;
}

} // namespace Kestrine
