// The typed operations of every store, made from one table of value kinds.
#include "engine/settings/storage/CUlStorage.h"

#include <algorithm>

namespace {

using EEdit = CUlStorage::EEdit;

template <class T>
struct SValueKind
{
    using Write = void (*)(CUlValue& value, const T& from);

    T (*get)(const CUlValue& value, const T& fallback);
    Write set;
    /// For GetOrCreate: `result` comes in as the fallback; false asks for a repair with `result`.
    bool (*parse)(const CUlString& text, T& result);
    /// How GetOrCreate writes, where that differs from `set`.
    Write create = nullptr;
};

// These turn the members of CUlValue into entries of the table.

template <auto kGetter, class T>
T GetWith(const CUlValue& value, const T& fallback)
{
    return (value.*kGetter)(fallback);
}

template <auto kSetter, class T>
void SetWith(CUlValue& value, const T& from)
{
    (value.*kSetter)(from);
}

bool ParseTimeCode(const CUlString& text, CUlTimeCode& result)
{
    const CUlTimeCode parsed =
        CUlTimeCode::ParseTimeCodeFormat(text, result.GetFrameRate(), result.IsDropFrame());
    if (!parsed.HasError())
        result = parsed;
    return !parsed.HasError();
}

// A default colour is stored as one decimal number, unless that would read back as hexadecimal.
void CreateColor(CUlValue& value, const uint32_t& color)
{
    value.SetUInt(color);
    if (value.GetColor(~color) != color)
        value.SetColor(color);
}

constexpr SValueKind<uint32_t> kUInt{GetWith<&CUlValue::GetUInt>, SetWith<&CUlValue::SetUInt>,
                                     [](auto& text, auto& result) { return text.ToUInt(result); }};
constexpr SValueKind<int32_t> kInt{GetWith<&CUlValue::GetInt>, SetWith<&CUlValue::SetInt>,
                                   [](auto& text, auto& result) { return text.ToInt(result); }};
constexpr SValueKind<uint8_t> kByte{GetWith<&CUlValue::GetByte>, SetWith<&CUlValue::SetByte>,
                                    [](auto& text, auto& result) { return text.ToUInt8(result); }};
constexpr SValueKind<double> kDouble{
    GetWith<&CUlValue::GetDouble>, SetWith<&CUlValue::SetDouble>,
    [](auto& text, auto& result) { return text.ToDouble(result); }};
constexpr SValueKind<bool> kBool{GetWith<&CUlValue::GetBool>, SetWith<&CUlValue::SetBool>,
                                 [](auto& text, auto& result) { return text.ToBool(result); }};
constexpr SValueKind<uint64_t> kUInt64{
    GetWith<&CUlValue::GetUInt64>, SetWith<&CUlValue::SetUInt64>,
    [](auto& text, auto& result) { return text.ToUInt64(result); }};
constexpr SValueKind<uint32_t> kColor{
    GetWith<&CUlValue::GetColor>, SetWith<&CUlValue::SetColor>,
    [](auto& text, auto& result) { return text.ParseColor(result); }, CreateColor};
constexpr SValueKind<CUlString> kString{
    [](const CUlValue& value, const CUlString&) { return value.GetString(); },
    SetWith<&CUlValue::SetString>,
    [](const CUlString& text, CUlString& result) {
        result = text;
        return true;
    }};
constexpr SValueKind<IntPair> kIntPair{
    GetWith<&CUlValue::GetIntPair>, SetWith<&CUlValue::SetIntPair>,
    [](auto& text, auto& result) { return text.ToIntPair(result); }};
constexpr SValueKind<IntQuad> kIntQuad{
    GetWith<&CUlValue::GetIntQuad>, SetWith<&CUlValue::SetIntQuad>,
    [](auto& text, auto& result) { return text.ToIntQuad(result); }};
constexpr SValueKind<CUlTimeCode> kTimeCode{GetWith<&CUlValue::GetTimeCode>,
                                            SetWith<&CUlValue::SetTimeCode>, ParseTimeCode};

template <class T>
T Get(const CUlStorage& store, const CUlString& path, const SValueKind<T>& kind, T result)
{
    store.ReadValue(path, [&](const CUlValue* value) {
        if (value)
            result = kind.get(*value, result);
    });
    return result;
}

template <class T>
T GetOrCreate(CUlStorage& store, const CUlString& path, const SValueKind<T>& kind, T result)
{
    store.EditValue(path, [&](CUlValue& value, bool isNew) {
        if (!isNew && kind.parse(value.GetString(), result))
            return EEdit::None;
        (kind.create ? kind.create : kind.set)(value, result);
        return EEdit::Defaulted;
    });
    return result;
}

template <class Write>
void Overwrite(CUlStorage& store, const CUlString& path, Write write)
{
    store.EditValue(path, [&](CUlValue& value, bool) {
        write(value);
        return EEdit::Set;
    });
}

template <class T>
void Set(CUlStorage& store, const CUlString& path, const SValueKind<T>& kind, const T& from)
{
    Overwrite(store, path, [&](CUlValue& value) { kind.set(value, from); });
}

} // namespace

CUlStorage::CUlStorage()
{
    AddClassId(GetClassId());
}

uint32_t CUlStorage::GetUInt(const CUlString& path, uint32_t fallback) const
{
    return Get(*this, path, kUInt, fallback);
}

uint32_t CUlStorage::GetOrCreateUInt(const CUlString& path, uint32_t fallback)
{
    return GetOrCreate(*this, path, kUInt, fallback);
}

void CUlStorage::SetUInt(const CUlString& path, uint32_t value)
{
    Set(*this, path, kUInt, value);
}

int32_t CUlStorage::GetInt(const CUlString& path, int32_t fallback) const
{
    return Get(*this, path, kInt, fallback);
}

int32_t CUlStorage::GetOrCreateInt(const CUlString& path, int32_t fallback)
{
    return GetOrCreate(*this, path, kInt, fallback);
}

void CUlStorage::SetInt(const CUlString& path, int32_t value)
{
    Set(*this, path, kInt, value);
}

uint8_t CUlStorage::GetByte(const CUlString& path, uint8_t fallback) const
{
    return Get(*this, path, kByte, fallback);
}

uint8_t CUlStorage::GetOrCreateByte(const CUlString& path, uint8_t fallback)
{
    return GetOrCreate(*this, path, kByte, fallback);
}

void CUlStorage::SetByte(const CUlString& path, uint8_t value)
{
    Set(*this, path, kByte, value);
}

double CUlStorage::GetDouble(const CUlString& path, double fallback) const
{
    return Get(*this, path, kDouble, fallback);
}

double CUlStorage::GetOrCreateDouble(const CUlString& path, double fallback)
{
    return GetOrCreate(*this, path, kDouble, fallback);
}

void CUlStorage::SetDouble(const CUlString& path, double value)
{
    Set(*this, path, kDouble, value);
}

bool CUlStorage::GetBool(const CUlString& path, bool fallback) const
{
    return Get(*this, path, kBool, fallback);
}

bool CUlStorage::GetOrCreateBool(const CUlString& path, bool fallback)
{
    return GetOrCreate(*this, path, kBool, fallback);
}

void CUlStorage::SetBool(const CUlString& path, bool value)
{
    Set(*this, path, kBool, value);
}

uint64_t CUlStorage::GetUInt64(const CUlString& path, uint64_t fallback) const
{
    return Get(*this, path, kUInt64, fallback);
}

uint64_t CUlStorage::GetOrCreateUInt64(const CUlString& path, uint64_t fallback)
{
    return GetOrCreate(*this, path, kUInt64, fallback);
}

void CUlStorage::SetUInt64(const CUlString& path, uint64_t value)
{
    Set(*this, path, kUInt64, value);
}

uint32_t CUlStorage::GetColor(const CUlString& path, uint32_t fallback) const
{
    return Get(*this, path, kColor, fallback);
}

uint32_t CUlStorage::GetOrCreateColor(const CUlString& path, uint32_t fallback)
{
    return GetOrCreate(*this, path, kColor, fallback);
}

void CUlStorage::SetColor(const CUlString& path, uint32_t value)
{
    Set(*this, path, kColor, value);
}

CUlString CUlStorage::GetString(const CUlString& path, const CUlString& fallback) const
{
    return Get(*this, path, kString, fallback);
}

CUlString CUlStorage::GetOrCreateString(const CUlString& path, const CUlString& fallback)
{
    return GetOrCreate(*this, path, kString, fallback);
}

void CUlStorage::SetString(const CUlString& path, const CUlString& value)
{
    Set(*this, path, kString, value);
}

IntPair CUlStorage::GetIntPair(const CUlString& path, const IntPair& fallback) const
{
    return Get(*this, path, kIntPair, fallback);
}

IntPair CUlStorage::GetOrCreateIntPair(const CUlString& path, const IntPair& fallback)
{
    return GetOrCreate(*this, path, kIntPair, fallback);
}

void CUlStorage::SetIntPair(const CUlString& path, const IntPair& value)
{
    Set(*this, path, kIntPair, value);
}

IntQuad CUlStorage::GetIntQuad(const CUlString& path, const IntQuad& fallback) const
{
    return Get(*this, path, kIntQuad, fallback);
}

IntQuad CUlStorage::GetOrCreateIntQuad(const CUlString& path, const IntQuad& fallback)
{
    return GetOrCreate(*this, path, kIntQuad, fallback);
}

void CUlStorage::SetIntQuad(const CUlString& path, const IntQuad& value)
{
    Set(*this, path, kIntQuad, value);
}

CUlTimeCode CUlStorage::GetTimeCode(const CUlString& path, const CUlTimeCode& fallback) const
{
    return Get(*this, path, kTimeCode, fallback);
}

CUlTimeCode CUlStorage::GetOrCreateTimeCode(const CUlString& path, const CUlTimeCode& fallback)
{
    return GetOrCreate(*this, path, kTimeCode, fallback);
}

void CUlStorage::SetTimeCode(const CUlString& path, const CUlTimeCode& value)
{
    Set(*this, path, kTimeCode, value);
}

void CUlStorage::SetText(const CUlString& path, const char* text)
{
    SetString(path, text);
}

void CUlStorage::SetValue(const CUlString& path, const CUlValue& value)
{
    Overwrite(*this, path, [&](CUlValue& stored) { stored.SetValue(value); });
}

uint32_t CUlStorage::GetBinarySize(const CUlString& path) const
{
    uint32_t size = 0;
    ReadValue(path, [&](const CUlValue* value) { size = value ? value->GetBinarySize() : 0; });
    return size;
}

bool CUlStorage::GetBinary(const CUlString& path, uint8_t* buffer, uint32_t size,
                           uint8_t fill) const
{
    bool decoded = true;
    ReadValue(path, [&](const CUlValue* value) {
        if (value)
            decoded = value->GetBinary(buffer, size, fill);
        else
            std::fill_n(buffer, size, fill);
    });
    return decoded;
}

void CUlStorage::SetBinary(const CUlString& path, const uint8_t* bytes, uint32_t count)
{
    Overwrite(*this, path, [&](CUlValue& value) { value.SetBinary(bytes, count); });
}
