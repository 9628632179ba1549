// A signed integer of any size. Shading masks also use it as a growing set of bits.
#pragma once

#include "engine/foundation/errors/CUlError.h"

#include <compare>
#include <span>
#include <vector>

class CUlRandomNumberGenerator;

class CUlHugeInteger
{
public:
    class COutOfMemory : public CUlError
    {
    public:
        COutOfMemory() : CUlError("CUlHugeInteger: out of memory.", kError) {}
    };

    class CDivideByZero : public CUlError
    {
    public:
        CDivideByZero() : CUlError("CUlHugeInteger: division by zero.", kError) {}
    };

    enum class Encoding
    {
        Unsigned,
        TwosComplement,
    };

    CUlHugeInteger() : CUlHugeInteger(0) {}
    CUlHugeInteger(int32_t value);
    /// With room for at least `sizeHint` words.
    CUlHugeInteger(uint32_t value, uint32_t sizeHint);
    /// From big-endian bytes.
    CUlHugeInteger(std::span<const uint8_t> bytes, Encoding encoding);
    /// A random value of `bitCount` bits, rounded up to whole bytes.
    CUlHugeInteger(CUlRandomNumberGenerator& random, uint32_t bitCount);
    /// A random value from `min` to `max`, both included.
    CUlHugeInteger(CUlRandomNumberGenerator& random, const CUlHugeInteger& min,
                   const CUlHugeInteger& max);
    /// From the words of a magnitude, least significant first.
    static CUlHugeInteger FromWords(std::span<const uint32_t> words, bool negative = false);

    CUlHugeInteger(const CUlHugeInteger& other);
    CUlHugeInteger(CUlHugeInteger&&) noexcept = default;
    CUlHugeInteger& operator=(CUlHugeInteger other) noexcept;

    // Bits, bytes and words are those of the magnitude; those beyond it are zero.

    bool GetBit(uint32_t index) const { return GetBits(index, 1) != 0; }
    /// Up to 32 bits, from bit `first` upwards.
    uint32_t GetBits(uint32_t first, uint32_t count) const;
    uint8_t GetByte(uint32_t index) const;
    /// These two give false, with nothing changed, when the value cannot grow.
    bool SetBit(uint32_t index, bool value);
    bool SetByte(uint32_t index, uint8_t value);

    /// Without the leading zeros.
    std::span<const uint32_t> GetWords() const;
    uint32_t GetWordCount() const { return static_cast<uint32_t>(GetWords().size()); }
    uint32_t GetByteCount() const { return (GetBitCount() + 7) / 8; }
    uint32_t GetBitCount() const;
    /// The words allocated: a power of two, at least 2.
    uint32_t GetSize() const { return static_cast<uint32_t>(mWords.size()); }

    bool IsZero() const { return GetWords().empty(); }
    bool IsNegative() const { return mNegative; }
    bool IsPositive() const { return !mNegative && !IsZero(); }
    bool IsEven() const { return !GetBit(0); }
    /// The lowest word with the sign applied.
    int32_t GetLowWord() const;

    /// Fills `bytes` with the low bytes of the value, big-endian.
    void Encode(std::span<uint8_t> bytes, Encoding encoding) const;
    /// The fewest bytes that hold the value; at least 1.
    uint32_t GetMinEncodedSize(Encoding encoding) const;

    /// -1, 0 or 1.
    int Compare(const CUlHugeInteger& other) const;
    bool operator==(const CUlHugeInteger& other) const { return Compare(other) == 0; }
    std::strong_ordering operator<=>(const CUlHugeInteger& other) const
    {
        return Compare(other) <=> 0;
    }

    // Arithmetic (CUlHugeIntegerArithmetic.cpp). A zero divisor throws CDivideByZero.

    CUlHugeInteger operator-() const { return FromWords(GetWords(), !mNegative); }
    CUlHugeInteger Abs() const { return FromWords(GetWords()); }
    CUlHugeInteger operator+(const CUlHugeInteger& other) const;
    CUlHugeInteger operator-(const CUlHugeInteger& other) const { return *this + -other; }
    CUlHugeInteger operator*(const CUlHugeInteger& other) const;
    CUlHugeInteger operator/(const CUlHugeInteger& divisor) const;
    CUlHugeInteger operator%(const CUlHugeInteger& divisor) const;
    /// Shifts move the magnitude, so a right shift rounds toward zero.
    CUlHugeInteger operator<<(uint32_t bits) const;
    CUlHugeInteger operator>>(uint32_t bits) const;
    CUlHugeInteger& operator++() { return *this = *this + 1; }
    CUlHugeInteger& operator--() { return *this = *this - 1; }

    /// Here and in / and %, the remainder is never negative.
    void Divide(const CUlHugeInteger& divisor, CUlHugeInteger& quotient,
                CUlHugeInteger& remainder) const;
    uint32_t ModuloWord(uint32_t divisor) const;

    /// These two give 0 when there is no inverse.
    CUlHugeInteger InverseModulo(const CUlHugeInteger& modulus) const;
    uint32_t InverseModuloWord(uint32_t modulus) const;
    static CUlHugeInteger Gcd(CUlHugeInteger a, CUlHugeInteger b);
    /// Rounded down; 0 for a negative value.
    CUlHugeInteger SquareRoot() const;
    bool IsSquare() const;

private:
    uint32_t GetWord(size_t index) const { return index < mWords.size() ? mWords[index] : 0; }
    bool SetField(uint64_t firstBit, uint32_t mask, uint32_t value);

    std::vector<uint32_t> mWords;
    bool mNegative = false; ///< Never for zero.
};
