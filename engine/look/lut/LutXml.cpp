/*
 * Turns a LUT and its chain of sub-LUTs into value lines and back, with the table as hexadecimal
 * text of its raw bytes. Reading has two stages: ReadGroup gathers one element's values into a
 * Group, calling itself for a sub-LUT, and then takes the table from LutCache by its digest or has
 * Build check and decode it. Build registers what it made, so that a later load can share it.
 * Refusals travel up as a text cause, and parse errors as an exception that ReadLutXml turns into
 * null.
 */
#include "engine/look/lut/LutXml.h"

#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/lut/LutCache.h"
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Kestrine {
namespace {

/// Reading, sampling and destroying a chain of sub-LUTs all recurse.
constexpr uint32_t kMaxSubLutDepth = 8;
// Two digits a byte: an entry of four floats takes 32, so a 17-point cube (4913 entries) takes
// 157216.
constexpr uint32_t kHexDigitsPerEntry = 2 * sizeof(CUl3DLUT::Rgba);

using Triple = std::array<double, 3>;

Triple ToTriple(const CUl3DLUT::Rgba& bound)
{
    return {bound[0], bound[1], bound[2]};
}

// The document holds three numbers a bound; the fourth channel, which ToTriple drops, comes back
// as 1.
CUl3DLUT::Rgba ToBound(const Triple& rgb)
{
    return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1};
}

// The defaults stand for children that the element lacks: without "min" and "max" the domain is 0
// to 1.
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

// Tests the value as the float it will be stored as: 1e39 is finite as a double but infinite here.
bool IsFinite(double value)
{
    return std::isfinite(static_cast<float>(value));
}

/// Fills `why` and fails.
bool Refuse(std::string& why, std::string cause)
{
    why = std::move(cause);
    return false;
}

/// A table whose data is not its size's, or whose values are not finite, would show the look
/// otherwise than it was made: it is refused, and `why` says what is wrong.
bool Build(CUl3DLUT& lut, Group group, std::string& why)
{
    if (!CUl3DLUT::IsValidSize(group.size, group.is3D))
        return Refuse(why, LutLayouts::SizeOutOfRange(group.size, group.is3D));
    const size_t digits =
        size_t{CUl3DLUT::CountEntries(group.size, group.is3D)} * kHexDigitsPerEntry;
    // Compared before Resize, so that a short text with a large size is refused before any table
    // is allocated.
    if (group.data.size() != digits)
        return Refuse(why, fmt::format("a {}-{} takes {} hexadecimal digits, but its data holds {}",
                                       group.size, group.is3D ? "point cube" : "entry table",
                                       digits, group.data.size()));
    if (!lut.Resize(group.size, group.is3D))
        return Refuse(why, "there is not enough memory for its table");
    if (!CUlString::DecodeBinaryText(group.data, lut.EditTable(), lut.GetTableSize()))
        return Refuse(why, "its data is not hexadecimal");
    if (!std::ranges::all_of(group.min, IsFinite) || !std::ranges::all_of(group.max, IsFinite))
        return Refuse(why, "a bound of its domain is not finite");
    // Hexadecimal digits can spell any bit pattern, infinities and NaNs included, so this can only
    // be checked after decoding.
    if (const std::optional<size_t> entry = LutLayouts::FindNonFinite(lut))
        return Refuse(why, fmt::format("entry {} holds a value that is not finite", *entry));
    // Unlike a LUT file's, a domain of no width is kept: a look that holds one was read before.
    lut.SetDomain(ToBound(group.min), ToBound(group.max));
    lut.SetName(group.name);
    if (group.subLut)
        lut.SetSubLut(std::move(*group.subLut));
    // Comes after the last check, so that a refused table is not shared with later loads.
    LutCache::RegisterDigest(lut);
    return true;
}

std::unique_ptr<CUl3DLUT> ReadGroup(CUlXMLFile& xml, uint32_t depth, std::string& why)
{
    Group group;
    const auto readSubLut = [&] {
        if (group.subLut)
            return Refuse(why, "it holds a second sub-LUT");
        // The outermost LUT has depth 0, so eight nested sub-LUTs are read and a ninth is refused
        // before the recursion enters it.
        if (depth == kMaxSubLutDepth)
            return Refuse(why, fmt::format("its sub-LUTs nest more than {} deep", kMaxSubLutDepth));
        // The inner cause gets a prefix at each level on the way out, as in "its sub-LUT: its
        // sub-LUT: its data is not hexadecimal".
        std::string inner;
        group.subLut = ReadGroup(xml, depth + 1, inner);
        return group.subLut || Refuse(why, "its sub-LUT: " + inner);
    };
    const auto number = [&](const char* name, bool read, const char* wanted) {
        return read || Refuse(why, fmt::format("its {} \"{}\" is not {}", name,
                                               xml.GetValueView().substr(0, 40), wanted));
    };
    constexpr const char* kBound = "three finite numbers";
    const bool read = ReadXMLChildren(
        xml,
        {{"filename", [&] { group.name = UnescapeXMLQuotes(xml.GetValue()); }},
         {"hash", [&] { group.hash = xml.GetValue(); }},
         {"data", [&] { group.data = xml.GetValueView(); }},
         {"size",
          [&] { return number("size", xml.GetValue().ToUInt(group.size), "a whole number"); }},
         {"is3d", [&] { return number("is3d", xml.GetValue().ToBool(group.is3D), "0 or 1"); }},
         {"min", [&] { return number("min", xml.GetValue().ToDoubleTriple(group.min), kBound); }},
         {"max", [&] { return number("max", xml.GetValue().ToDoubleTriple(group.max), kBound); }},
         {"sublut", readSubLut}});

    auto lut = std::make_unique<CUl3DLUT>();
    // Copied because Build takes the group by move, and the message below still needs the name.
    const CUlString name = group.name;
    // The digest is looked up first because a hit saves decoding the text.
    if (read && (LutCache::LookUpDigest(group.hash, *lut) || Build(*lut, std::move(group), why)))
        return lut;
    if (depth == 0)
        why = name.IsEmpty() ? "its LUT: " + why
                             : fmt::format("its LUT \"{}\": {}", name.View(), why);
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
    // The floats' bytes go out as they lie in memory, with no rounding to decimal, which is what
    // makes the round trip exact.
    out.AppendHexText({reinterpret_cast<const uint8_t*>(lut.GetTable()), lut.GetTableSize()});
    out += "\"</data>\n";
    if (lut.GetSubLut())
        xml.Element("sublut", [&] { WriteLutXml(*lut.GetSubLut(), out, xml.GetIndent()); });
}

std::unique_ptr<CUl3DLUT> ReadLutXml(CUlXMLFile& xml, std::string* why)
{
    std::string cause;
    // Only parse errors become null here; other exceptions pass on to the caller.
    try {
        auto lut = ReadGroup(xml, 0, cause);
        if (!lut && why)
            *why = std::move(cause);
        return lut;
    } catch (const CUlXMLParseError& error) {
        if (why)
            *why = fmt::format("line {}: {}", error.GetLine(), error.GetMessage().View());
        return nullptr;
    }
}

} // namespace Kestrine
