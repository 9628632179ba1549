#include "engine/look/grading/xml/Cdl.h"

#include "engine/settings/storage/CUlStorageXMLFile.h"

namespace Kestrine {
namespace {

struct STriple
{
    const char* element;
    const char* parameter;
    const char* neutral;
};

constexpr STriple kTriples[] = {{"SOPNode.Slope", "slope", "1"},
                                {"SOPNode.Offset", "offset", "0"},
                                {"SOPNode.Power", "power", "1"}};

/// Empty when the document has none.
std::string_view FindFirstCorrection(std::string_view document)
{
    constexpr std::string_view kEndTag = "</ColorCorrection>";
    const size_t start =
        std::min(document.find("<ColorCorrection "), document.find("<ColorCorrection>"));
    const size_t end = document.find(kEndTag, start);
    return end == document.npos ? "" : document.substr(start, end + kEndTag.size() - start);
}

/// Takes the next number off the list; one that is missing or unreadable is neutral.
void StoreNextNumber(CUlShaderParamStorage& layer, const CUlString& name, CUlString& numbers,
                     const CUlString& neutral)
{
    double number = neutral.GetDoubleValue();
    if (CUlString word; numbers.ExtractToken(kWhiteSpace, word))
        word.ToDouble(number);
    layer.SetNumber(name, number, neutral);
}

} // namespace

bool IsCdlPath(const CUlString& text)
{
    return text.EndsWith(".cc", false) || text.EndsWith(".cdl", false);
}

std::unique_ptr<CUlShaderParamStorage> ReadCdl(const CUlString& textOrPath)
{
    CUlString document = textOrPath;
    if (IsCdlPath(textOrPath) && !document.LoadFromFile(textOrPath, false))
        return nullptr;
    const std::string_view correction = FindFirstCorrection(document);
    if (correction.empty())
        return nullptr;
    CUlString text = "<?xml version=\"1.0\" ?>\n" + CUlString(correction);
    CUlStorageXMLFile values(&text, "ColorCorrection", false);
    if (!values.Load())
        return nullptr;

    auto layer = std::make_unique<CUlShaderParamStorage>(ShaderName::kCdl);
    for (const STriple& triple : kTriples) {
        CUlString numbers = values.GetString(triple.element, {});
        for (const char* component : {".x", ".y", ".z"})
            StoreNextNumber(*layer, CUlString(triple.parameter) + component, numbers,
                            triple.neutral);
    }
    CUlString saturation = values.GetString("SatNode.Saturation", {});
    StoreNextNumber(*layer, "saturation", saturation, "1");
    return layer;
}

} // namespace Kestrine
