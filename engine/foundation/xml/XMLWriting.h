// Writing the engine's XML: one tag or one quoted value to a line, two more blanks for each level.
// Values are written as they are; a text that may hold a double quote needs EscapeXML first.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <concepts>

class CUlTimeCode;

inline constexpr uint32_t kXMLIndentStep = 2;

/// The decimals of a double, unless a writer asks for others. Trailing zeros are dropped.
inline constexpr uint32_t kXMLDoubleDigits = 15;

/// Marks a 32-bit value as a colour.
struct SXMLColor
{
    uint32_t value;
};

CUlString ToXMLValue(const CUlString& text);
CUlString ToXMLValue(const char* text);
CUlString ToXMLValue(bool value);
CUlString ToXMLValue(int32_t value);
CUlString ToXMLValue(uint32_t value);
CUlString ToXMLValue(double value, uint32_t digits = kXMLDoubleDigits,
                     bool stripLeadingZero = false);
CUlString ToXMLValue(std::span<const int32_t, 2> values);
CUlString ToXMLValue(std::span<const double, 3> values);
CUlString ToXMLValue(std::span<const float, 4> values);
CUlString ToXMLValue(SXMLColor color);
CUlString ToXMLValue(const CUlTimeCode& timeCode);

/// The line `<name>"value"</name>`. The value's arguments are those of ToXMLValue.
template <class... Value>
[[nodiscard]] CUlString MakeXMLValueLine(const CUlString& name, uint32_t indent,
                                         const Value&... value)
{
    return CUlString::Spaces(indent) + '<' + name + ">\"" + ToXMLValue(value...) + "\"</" + name +
           ">\n";
}

/// Appends elements to a text and keeps track of their indentation.
///
///     CUlXMLWriter xml(out, indent);
///     xml.Element("mask", [&] { xml.Value("name", mName); });
class CUlXMLWriter
{
public:
    CUlXMLWriter(CUlString& out, uint32_t indent) : mOut(out), mIndent(indent) {}

    /// For handing over to an object's WriteXML.
    CUlString& GetText() const { return mOut; }
    uint32_t GetIndent() const { return mIndent; }

    template <class... Arguments>
    void Value(const CUlString& name, const Arguments&... value)
    {
        mOut += MakeXMLValueLine(name, mIndent, value...);
    }

    /// Writes the start and end tags, and between them calls `writeChildren` one level deeper.
    template <std::invocable WriteChildren>
    void Element(const CUlString& name, WriteChildren writeChildren)
    {
        mOut += CUlString::Spaces(mIndent) + '<' + name + ">\n";
        mIndent += kXMLIndentStep;
        writeChildren();
        mIndent -= kXMLIndentStep;
        mOut += CUlString::Spaces(mIndent) + "</" + name + ">\n";
    }

private:
    CUlString& mOut;
    uint32_t mIndent;
};
