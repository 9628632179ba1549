// The cube that is baked into an exported look file.
#include "engine/foundation/xml/XMLReading.h"
#include "engine/look/lut/readers/LutLayouts.h"

namespace Kestrine::LutLayouts {
namespace {

constexpr size_t kRecognitionLength = 1024;
constexpr size_t kHexDigitsPerEntry = 2 * 3 * sizeof(float);

bool ReadData(CUl3DLUT& lut, uint32_t size, std::string_view text)
{
    std::string digits(text);
    std::erase_if(digits, [](char c) { return !IsAsciiDigit(c) && (c < 'A' || c > 'F'); });
    if (!CUl3DLUT::IsValidSize(size, true) ||
        digits.size() != CUl3DLUT::CountEntries(size, true) * kHexDigitsPerEntry)
        return false;
    std::vector<uint8_t> triples(digits.size() / 2);
    return CUlString(digits).DecodeBinaryText(triples.data(), triples.size()) &&
           lut.Resize(size, true) && lut.SetEntries(triples.data());
}

bool ReadLutElement(CUl3DLUT& lut, CUlXMLFile& xml, std::string* why)
{
    uint32_t size = 0;
    CUl3DLUT::Rgba min{0, 0, 0, 1};
    CUl3DLUT::Rgba max{1, 1, 1, 1};
    return ReadXMLChildren(xml, {{"size", [&] { return xml.GetValue().ToUInt(size); }},
                                 {"domainmin", [&] { return xml.GetValue().ParseFloatColor(min); }},
                                 {"domainmax", [&] { return xml.GetValue().ParseFloatColor(max); }},
                                 {"data", [&] { return ReadData(lut, size, xml.GetValue()); }}}) &&
           lut.GetTable() && SetDomainFromFile(lut, min, max, why);
}

/// Stops the reader at the start tag of the first "LUT" that is a child of a "look", at any depth.
bool FindLutElement(CUlXMLFile& xml)
{
    for (bool isEndTag = false; !xml.IsEndOfFile();) {
        xml.NextTag(isEndTag);
        if (!isEndTag && xml.IsTag("look") && !xml.IsEndOfFile() &&
            !ForEachXMLChild(xml, [&] { return !xml.IsTag("LUT"); }))
            return true;
    }
    return false;
}

} // namespace

Outcome ReadLookXml(CUl3DLUT& lut, std::string_view text, const Options& options)
{
    const CUlString head = TrimmedView(text.substr(0, kRecognitionLength));
    if (!head.StartsWith("<?xml", false) || !head.Contains("<look>"))
        return Outcome::OtherLayout;
    try {
        CUlXMLFile xml;
        return OutcomeOf(xml.Open(text, false) && FindLutElement(xml) &&
                         ReadLutElement(lut, xml, options.why));
    } catch (const CUlXMLParseError&) {
        return Outcome::Failed;
    }
}

} // namespace Kestrine::LutLayouts
