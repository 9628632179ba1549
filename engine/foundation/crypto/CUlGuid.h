// A universally unique identifier (RFC 4122) with its text. Gradings and looks are known by one.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <array>

class CUlGuid
{
public:
    /// As in a Windows GUID record: the first three fields are little-endian.
    using Bytes = std::array<uint8_t, 16>;

    /// All zero.
    CUlGuid() : CUlGuid(Bytes{}) {}
    explicit CUlGuid(const Bytes& bytes);

    /// Becomes a new time-based (version 1) identifier. Any thread may generate.
    void GenerateGuid();
    /// False, with nothing changed, unless the text starts with all eleven hexadecimal fields.
    bool ParseGuid(const CUlString& text);
    /// The canonical lower-case form, or the very text that was parsed.
    const CUlString& FormatGuid() const { return mText; }

    const Bytes& GetBytes() const { return mBytes; }
    bool operator==(const CUlGuid& other) const { return mBytes == other.mBytes; }

private:
    Bytes mBytes;
    CUlString mText;
};
