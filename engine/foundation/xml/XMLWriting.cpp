#include "engine/foundation/xml/XMLWriting.h"

#include "engine/foundation/time/CUlTimeCode.h"

CUlString ToXMLValue(const CUlString& text)
{
    return text;
}

CUlString ToXMLValue(const char* text)
{
    return text;
}

CUlString ToXMLValue(bool value)
{
    return CUlString::FromBool(value);
}

CUlString ToXMLValue(int32_t value)
{
    return CUlString::FromInt(value);
}

CUlString ToXMLValue(uint32_t value)
{
    return CUlString::FromUInt(value);
}

CUlString ToXMLValue(double value, uint32_t digits, bool stripLeadingZero)
{
    return CUlString::FromDouble(value, digits, stripLeadingZero, true);
}

CUlString ToXMLValue(std::span<const int32_t, 2> values)
{
    return CUlString::FromIntPair(values);
}

CUlString ToXMLValue(std::span<const double, 3> values)
{
    return CUlString::FromDoubleTriple(values);
}

CUlString ToXMLValue(std::span<const float, 4> values)
{
    return CUlString::FromFloatQuad(values);
}

CUlString ToXMLValue(SXMLColor color)
{
    return CUlString::FromColor(color.value);
}

CUlString ToXMLValue(const CUlTimeCode& timeCode)
{
    return timeCode.FormatTimeCode();
}
