#include "engine/settings/values/CUlValue.h"

#include <algorithm>

namespace {

constexpr uint32_t kDoubleDecimals = 5;

} // namespace

CUlValue::CUlValue(const CUlString& name) : mName(name) {}

CUlValue::CUlValue(const CUlString& name, const CUlString& text) : mName(name)
{
    SetString(text);
}

CUlValue::CUlValue(const CUlString& name, const char* text) : mName(name)
{
    SetString(text);
}

CUlValue::CUlValue(const CUlString& name, const IntPair& pair) : mName(name)
{
    SetIntPair(pair);
}

CUlValue::CUlValue(const CUlString& name, const IntQuad& quad) : mName(name)
{
    SetIntQuad(quad);
}

CUlValue::CUlValue(const CUlString& name, const CUlTimeCode& timeCode) : mName(name)
{
    SetTimeCode(timeCode);
}

CUlValue::CUlValue(const CUlString& name, uint8_t number) : mName(name)
{
    SetByte(number);
}

CUlValue::CUlValue(const CUlString& name, int32_t number) : mName(name)
{
    SetInt(number);
}

CUlValue::CUlValue(const CUlString& name, uint32_t number) : mName(name)
{
    SetUInt(number);
}

CUlValue::CUlValue(const CUlString& name, uint64_t number) : mName(name)
{
    SetUInt64(number);
}

CUlValue::CUlValue(const CUlString& name, bool flag) : mName(name)
{
    SetBool(flag);
}

CUlValue::CUlValue(const CUlString& name, double number) : mName(name)
{
    SetDouble(number);
}

CUlValue::CUlValue(const CUlString& name, const uint8_t* bytes, uint32_t count) : mName(name)
{
    SetBinary(bytes, count);
}

CUlValue::CUlValue(const CUlString& name, const CUlValue& other) : CUlValue(other)
{
    mName = name;
}

void CUlValue::SetString(const CUlString& text)
{
    mText = text;
    mIsDouble = false;
}

void CUlValue::SetUInt(uint32_t number)
{
    SetString(CUlString::FromUInt(number));
}

void CUlValue::SetInt(int32_t number)
{
    SetString(CUlString::FromInt(number));
}

void CUlValue::SetByte(uint8_t number)
{
    SetString(CUlString::FromUInt8(number));
}

void CUlValue::SetUInt64(uint64_t number)
{
    SetString(CUlString::FromUInt64(number));
}

void CUlValue::SetBool(bool flag)
{
    SetString(CUlString::FromBool(flag));
}

void CUlValue::SetColor(uint32_t color)
{
    SetString(CUlString::FromColor(color));
}

void CUlValue::SetIntPair(const IntPair& pair)
{
    SetString(CUlString::FromIntPair(pair));
}

void CUlValue::SetIntQuad(const IntQuad& quad)
{
    SetString(CUlString::FromIntQuad(quad));
}

void CUlValue::SetTimeCode(const CUlTimeCode& timeCode)
{
    SetString(timeCode.FormatTimeCode(CUlTimeCode::Format::WithRate));
}

void CUlValue::SetBinary(const uint8_t* bytes, uint32_t count)
{
    mText.EncodeBinaryText(bytes, count, true);
    mIsDouble = false;
}

void CUlValue::SetDouble(double number)
{
    mText.SetDouble(number, kDoubleDecimals, false, true);
    mIsDouble = true;
    mDouble = number;
}

void CUlValue::SetValue(const CUlValue& other)
{
    mText = other.mText;
    mIsDouble = other.mIsDouble;
    mDouble = other.mDouble;
}

void CUlValue::SetDefault(const CUlString& text)
{
    mDefaultText = text;
    mIsDefaultDouble = text.ToDouble(mDefaultDouble);
}

// The text readers leave their output alone when they fail.

uint32_t CUlValue::GetUInt(uint32_t fallback) const
{
    mText.ToUInt(fallback);
    return fallback;
}

int32_t CUlValue::GetInt(int32_t fallback) const
{
    mText.ToInt(fallback);
    return fallback;
}

uint8_t CUlValue::GetByte(uint8_t fallback) const
{
    mText.ToUInt8(fallback);
    return fallback;
}

uint64_t CUlValue::GetUInt64(uint64_t fallback) const
{
    mText.ToUInt64(fallback);
    return fallback;
}

bool CUlValue::GetBool(bool fallback) const
{
    mText.ToBool(fallback);
    return fallback;
}

uint32_t CUlValue::GetColor(uint32_t fallback) const
{
    mText.ParseColor(fallback);
    return fallback;
}

IntPair CUlValue::GetIntPair(IntPair fallback) const
{
    mText.ToIntPair(fallback);
    return fallback;
}

IntQuad CUlValue::GetIntQuad(IntQuad fallback) const
{
    mText.ToIntQuad(fallback);
    return fallback;
}

double CUlValue::GetDouble(double fallback) const
{
    if (mIsDouble)
        return mDouble;
    mText.ToDouble(fallback);
    return fallback;
}

CUlTimeCode CUlValue::GetTimeCode(const CUlTimeCode& fallback) const
{
    const bool hasRate = fallback.HasFrameRate();
    const CUlTimeCode parsed = CUlTimeCode::ParseTimeCodeFormat(
        mText, hasRate ? fallback.GetFrameRate() : 0.0, hasRate && fallback.IsDropFrame());
    return parsed.HasError() ? fallback : parsed;
}

uint32_t CUlValue::GetBinarySize() const
{
    return mText.GetBinaryTextSize();
}

bool CUlValue::GetBinary(uint8_t* buffer, uint32_t size, uint8_t fill) const
{
    std::fill_n(buffer, size, fill);
    return mText.DecodeBinaryText(buffer, size);
}

CUlString CUlValue::Dump() const
{
    CUlString line;
    line.Format("Name=\"%s\" Value=\"%s\" IsDouble=%d dValue=%g | "
                "Default=\"%s\" IsDefaultDouble=%d dDefault=%g",
                mName.GetText(), mText.GetText(), mIsDouble, mDouble, mDefaultText.GetText(),
                mIsDefaultDouble, mDefaultDouble);
    return line;
}
