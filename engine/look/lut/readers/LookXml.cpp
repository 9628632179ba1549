// The cube that is baked into an exported look file.
#include "engine/foundation/xml/XMLReading.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <algorithm>

namespace Kestrine::LutLayouts {
namespace {

// Both the XML prolog and "<look>" are sought in this many leading bytes, so a long text of
// another layout is passed over cheaply.
constexpr size_t kRecognitionLength = 1024;
// Two digits for each byte of three floats: 24 digits for an entry, as alpha is not stored.
constexpr size_t kHexDigitsPerEntry = 2 * 3 * sizeof(float);

// Upper-case letters only. ReadData leaves out every other character, such as a line break, before
// it decodes.
bool IsHexDigit(char c)
{
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'F');
}

/// Says why, when given, and fails.
bool Refuse(std::string* why, std::string cause)
{
    if (why)
        *why = std::move(cause);
    return false;
}

// `size` is what ReadLutElement has read so far, and 0 stands for none yet; hence the size element
// has to come before the data. A 2-point cube has 8 entries and so needs exactly 192 digits.
bool ReadData(CUl3DLUT& lut, uint32_t size, std::string_view text, std::string* why)
{
    if (size == 0)
        return Refuse(why, "its data comes before its size");
    if (!CUl3DLUT::IsValidSize(size, true))
        return Refuse(why, SizeOutOfRange(size, true));
    // Counted before anything is copied: a long text of the wrong length costs no memory.
    const size_t wanted = CUl3DLUT::CountEntries(size, true) * kHexDigitsPerEntry;
    const auto count = static_cast<size_t>(std::ranges::count_if(text, IsHexDigit));
    if (count != wanted)
        return Refuse(why, fmt::format("a {}-point cube takes {} hexadecimal digits, but its data "
                                       "holds {}",
                                       size, wanted, count));
    std::string digits(text);
    std::erase_if(digits, [](char c) { return !IsHexDigit(c); });
    // Raw bytes of the floats, 12 for each entry: 192 digits give 96 bytes.
    std::vector<uint8_t> triples(digits.size() / 2);
    // A failure here gives no cause of its own; ReadAnyLayout then fills in "it cannot be read".
    return CUlString(digits).DecodeBinaryText(triples.data(), triples.size()) &&
           lut.Resize(size, true) && lut.SetEntries(triples.data());
}

bool ReadLutElement(CUl3DLUT& lut, CUlXMLFile& xml, std::string* why)
{
    // The callbacks below fill these as the elements turn up. A bound that the file leaves out
    // keeps its default, and as the domain is set only at the end, the bounds may stand before or
    // after the data.
    uint32_t size = 0;
    CUl3DLUT::Rgba min{0, 0, 0, 1};
    CUl3DLUT::Rgba max{1, 1, 1, 1};
    const auto number = [&](const char* name, auto read) {
        return read() || Refuse(why, fmt::format("its {} \"{}\" cannot be read", name,
                                                 xml.GetValue().View().substr(0, 40)));
    };
    return ReadXMLChildren(
               xml, {{"size",
                      [&] { return number("size", [&] { return xml.GetValue().ToUInt(size); }); }},
                     {"domainmin",
                      [&] {
                          return number("domainmin",
                                        [&] { return xml.GetValue().ParseFloatColor(min); });
                      }},
                     {"domainmax",
                      [&] {
                          return number("domainmax",
                                        [&] { return xml.GetValue().ParseFloatColor(max); });
                      }},
                     {"data", [&] { return ReadData(lut, size, xml.GetValue(), why); }}}) &&
           (lut.GetTable() || Refuse(why, "its LUT has no data")) &&
           SetDomainFromFile(lut, min, max, why);
}

/// Stops the reader at the start tag of the first "LUT" that is a child of a "look", at any depth.
bool FindLutElement(CUlXMLFile& xml)
{
    for (bool isEndTag = false; !xml.IsEndOfFile();) {
        xml.NextTag(isEndTag);
        // The callback answers false at a "LUT" on purpose: that ends the walk with the reader
        // still on the tag, where ReadLutElement takes over. A look without one lets the search go
        // on to the next.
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
    // From here on the file counts as a look file, so each later problem is Failed and no other
    // layout is tried.
    if (!head.StartsWith("<?xml", false) || !head.Contains("<look>"))
        return Outcome::OtherLayout;
    // The XML is parsed while it is walked, so malformed text may show up as late as in
    // ReadLutElement.
    try {
        CUlXMLFile xml;
        if (!xml.Open(text, false) || !FindLutElement(xml))
            return Refuse(options, "it holds no LUT inside its look");
        return OutcomeOf(ReadLutElement(lut, xml, options.why));
    } catch (const CUlXMLParseError&) {
        return Refuse(options, "it is not well-formed XML");
    }
}

} // namespace Kestrine::LutLayouts
