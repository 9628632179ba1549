#include "engine/look/lut/LutXml.h"

#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/lut/LutCache.h"

#include <algorithm>
#include <cmath>

namespace Kestrine {
namespace {

/// Reading, sampling and destroying a chain of sub-LUTs all recurse.
constexpr uint32_t kMaxSubLutDepth = 8;
constexpr uint32_t kHexDigitsPerEntry = 2 * sizeof(CUl3DLUT::Rgba);

using Triple = std::array<double, 3>;

Triple ToTriple(const CUl3DLUT::Rgba& bound)
{
    return {bound[0], bound[1], bound[2]};
}

CUl3DLUT::Rgba ToBound(const Triple& rgb)
{
    return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1};
}

struct Group
{
    CUlString name;
    CUlString hash;
    /// In the document, which outlives the group: a large table's text is hundreds of MiB.
    std::string_view data;
    uint32_t size = 0;
    bool is3D = false;
    Triple min{0, 0, 0};
    Triple max{1, 1, 1};
    std::unique_ptr<CUl3DLUT> subLut;
};

bool IsFinite(double value)
{
    return std::isfinite(static_cast<float>(value));
}

bool Build(CUl3DLUT& lut, Group group)
{
    if (!CUl3DLUT::IsValidSize(group.size, group.is3D) ||
        group.data.size() != CUl3DLUT::CountEntries(group.size, group.is3D) * kHexDigitsPerEntry ||
        !lut.Resize(group.size, group.is3D) ||
        !CUlString::DecodeBinaryText(group.data, lut.EditTable(), lut.GetTableSize()) ||
        !std::ranges::all_of(group.min, IsFinite) || !std::ranges::all_of(group.max, IsFinite))
        return false;
    // Unlike a LUT file's, a domain of no width is kept: a look that holds one was read before.
    lut.SetDomain(ToBound(group.min), ToBound(group.max));
    lut.SetName(group.name);
    if (group.subLut)
        lut.SetSubLut(std::move(*group.subLut));
    LutCache::RegisterDigest(lut);
    return true;
}

std::unique_ptr<CUl3DLUT> ReadGroup(CUlXMLFile& xml, uint32_t depth)
{
    Group group;
    const auto readSubLut = [&] {
        if (group.subLut || depth == kMaxSubLutDepth)
            return false;
        group.subLut = ReadGroup(xml, depth + 1);
        return group.subLut != nullptr;
    };
    if (!ReadXMLChildren(xml,
                         {{"filename", [&] { group.name = UnescapeXMLQuotes(xml.GetValue()); }},
                          {"hash", [&] { group.hash = xml.GetValue(); }},
                          {"data", [&] { group.data = xml.GetValueView(); }},
                          {"size", [&] { return xml.GetValue().ToUInt(group.size); }},
                          {"is3d", [&] { return xml.GetValue().ToBool(group.is3D); }},
                          {"min", [&] { return xml.GetValue().ToDoubleTriple(group.min); }},
                          {"max", [&] { return xml.GetValue().ToDoubleTriple(group.max); }},
                          {"sublut", readSubLut}}))
        return nullptr;

    auto lut = std::make_unique<CUl3DLUT>();
    if (LutCache::LookUpDigest(group.hash, *lut) || Build(*lut, std::move(group)))
        return lut;
    return nullptr;
}

} // namespace

void WriteLutXml(const CUl3DLUT& lut, CUlString& out, uint32_t indent)
{
    CUlXMLWriter xml(out, indent);
    if (!lut.GetName().IsEmpty())
        xml.Value("filename", EscapeXMLQuotes(lut.GetName()));
    xml.Value("is3d", lut.Is3D());
    xml.Value("size", lut.GetSize());
    xml.Value("min", ToTriple(lut.GetDomainMin()));
    xml.Value("max", ToTriple(lut.GetDomainMax()));
    // The line of MakeXMLValueLine, written in place: made apart, a large table's text would be
    // copied twice more.
    out += CUlString::Spaces(indent) + "<data>\"";
    out.AppendHexText({reinterpret_cast<const uint8_t*>(lut.GetTable()), lut.GetTableSize()});
    out += "\"</data>\n";
    if (lut.GetSubLut())
        xml.Element("sublut", [&] { WriteLutXml(*lut.GetSubLut(), out, xml.GetIndent()); });
}

std::unique_ptr<CUl3DLUT> ReadLutXml(CUlXMLFile& xml)
{
    try {
        return ReadGroup(xml, 0);
    } catch (const CUlXMLParseError&) {
        return nullptr;
    }
}

} // namespace Kestrine
