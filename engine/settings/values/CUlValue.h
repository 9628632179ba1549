// A named piece of text with a typed face: the element of settings stores, property lists and
// grading parameters. Each setter writes one fixed text form and each getter parses it back.
#pragma once

#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/time/CUlTimeCode.h"

#include <array>
#include <cstdint>
#include <memory>

using IntPair = std::array<int32_t, 2>;
using IntQuad = std::array<int32_t, 4>;

/// Getters only read, so threads may share a value that nobody changes.
class CUlValue
{
public:
    CUlValue() = default;
    explicit CUlValue(const CUlString& name);
    CUlValue(const CUlString& name, const CUlString& text);
    CUlValue(const CUlString& name, const char* text);
    CUlValue(const CUlString& name, const IntPair& pair);
    CUlValue(const CUlString& name, const IntQuad& quad);
    CUlValue(const CUlString& name, const CUlTimeCode& timeCode);
    CUlValue(const CUlString& name, uint8_t number);
    CUlValue(const CUlString& name, int32_t number);
    CUlValue(const CUlString& name, uint32_t number);
    CUlValue(const CUlString& name, uint64_t number);
    CUlValue(const CUlString& name, bool flag);
    CUlValue(const CUlString& name, double number);
    CUlValue(const CUlString& name, const uint8_t* bytes, uint32_t count);
    /// A copy of everything but the name.
    CUlValue(const CUlString& name, const CUlValue& other);

    std::unique_ptr<CUlValue> Clone() const { return std::make_unique<CUlValue>(*this); }

    const CUlString& GetName() const { return mName; }

    void SetString(const CUlString& text);
    void SetUInt(uint32_t number);
    void SetInt(int32_t number);
    void SetByte(uint8_t number);
    void SetUInt64(uint64_t number);
    void SetBool(bool flag);
    /// RGBA with red in the lowest byte.
    void SetColor(uint32_t color);
    void SetIntPair(const IntPair& pair);
    void SetIntQuad(const IntQuad& quad);
    void SetTimeCode(const CUlTimeCode& timeCode);
    void SetBinary(const uint8_t* bytes, uint32_t count);
    /// The number is held exactly; its text has at most five decimals.
    void SetDouble(double number);
    /// Takes the other's text or number, but not its name, default or weak flag.
    void SetValue(const CUlValue& other);

    // A getter gives the fallback when the text does not read as its type.

    const CUlString& GetString() const { return mText; }
    uint32_t GetUInt(uint32_t fallback = 0) const;
    int32_t GetInt(int32_t fallback = 0) const;
    uint8_t GetByte(uint8_t fallback = 0) const;
    /// Every text reads: one without digits gives 0.
    uint64_t GetUInt64(uint64_t fallback = 0) const;
    double GetDouble(double fallback = 0.0) const;
    bool GetBool(bool fallback = false) const;
    uint32_t GetColor(uint32_t fallback = 0) const;
    /// The parts before the first unreadable one are taken; the others come from the fallback.
    IntPair GetIntPair(IntPair fallback = {}) const;
    IntQuad GetIntQuad(IntQuad fallback = {}) const;
    /// A text without a frame rate takes the fallback's.
    CUlTimeCode GetTimeCode(const CUlTimeCode& fallback) const;
    uint32_t GetBinarySize() const;
    /// Bytes that the text does not supply are set to `fill`.
    bool GetBinary(uint8_t* buffer, uint32_t size, uint8_t fill) const;

    bool IsDouble() const { return mIsDouble; }

    /// What a grading parameter is reset to. The getters above don't use it.
    void SetDefault(const CUlString& text);
    const CUlString& GetDefault() const { return mDefaultText; }
    bool IsDefaultDouble() const { return mIsDefaultDouble; }
    double GetDefaultDouble() const { return mDefaultDouble; }

    /// A weak value gives way to one that is not when property lists merge.
    bool IsWeak() const { return mIsWeak; }
    void SetWeak(bool weak = true) { mIsWeak = weak; }

    /// One line for debugging.
    CUlString Dump() const;

private:
    CUlString mName;
    CUlString mText;
    bool mIsDouble = false;
    double mDouble = 0.0;
    CUlString mDefaultText;
    bool mIsDefaultDouble = false;
    double mDefaultDouble = 0.0;
    bool mIsWeak = false;
};
