// Reads big-endian fields from a block of bytes and never leaves it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace QT {

using Bytes = std::span<const uint8_t>;
using ByteBlock = std::vector<uint8_t>;

/// A read past the end gives zeros and marks the reader, so that a record is read field by field
/// and checked once.
class ByteReader
{
public:
    explicit ByteReader(Bytes bytes) : mRest(bytes) {}

    bool Ok() const { return mOk; }
    size_t Left() const { return mRest.size(); }
    Bytes Rest() const { return mRest; }

    /// Empty when fewer bytes are left.
    Bytes Take(uint64_t count)
    {
        if (count > mRest.size()) {
            mOk = false;
            mRest = {};
            return {};
        }
        const Bytes taken = mRest.first(count);
        mRest = mRest.subspan(count);
        return taken;
    }

    void Skip(uint64_t count) { Take(count); }

    uint64_t Unsigned(size_t byteCount)
    {
        uint64_t value = 0;
        for (const uint8_t byte : Take(byteCount))
            value = value << 8 | byte;
        return value;
    }

    uint8_t U8() { return static_cast<uint8_t>(Unsigned(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Unsigned(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Unsigned(4)); }
    uint64_t U64() { return Unsigned(8); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }

    /// Either reads the word that opens a versioned atom.
    uint8_t Version() { return static_cast<uint8_t>(U32() >> 24); }
    uint32_t Flags() { return U32() & 0xFFFFFF; }

    /// A time or duration: 64 bits wide in atoms of version 1.
    uint64_t Time(uint8_t version) { return Unsigned(version == 1 ? 8 : 4); }

    /// Reads the number of entries of a table, cut to as many as the bytes left can hold.
    uint32_t Count(size_t entrySize)
    {
        const uint32_t claimed = U32();
        return static_cast<uint32_t>(std::min<uint64_t>(claimed, Left() / entrySize));
    }

    /// A length byte and the text, in a field of fixed size.
    Bytes PascalText(size_t fieldSize)
    {
        const Bytes field = Take(fieldSize);
        return field.empty() ? field : field.subspan(1, std::min<size_t>(field[0], fieldSize - 1));
    }

private:
    Bytes mRest;
    bool mOk = true;
};

} // namespace QT
